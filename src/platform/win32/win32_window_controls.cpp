// The Win32 window's controls as the core names them: texts, states, hints,
// the log list, the status line and the progress strip. The window's life
// is in win32_window.cpp, its dialogs in win32_window_dialogs.cpp.
#include "platform/win32/win32_window.h"

#include "platform/ids.h"
#include "platform/win32/win32_window_internal.h"

#include <algorithm>
#include <utility>

namespace orlant::win32 {

namespace {

// Subclass procedure of the progress strip: it finds its Win32Window through the pointer that make
// stores in GWLP_USERDATA, and falls back to DefWindowProcW while that pointer is null (before
// make stores it, or after remove clears it).
LRESULT CALLBACK stripProc(HWND strip, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(strip, GWLP_USERDATA));
    if (window == nullptr) return DefWindowProcW(strip, message, wParam, lParam);
    return window->handleStripPaint(strip, message, wParam, lParam);
}

}  // namespace

// --- controls ----------------------------------------------------------------

void Win32Window::setTitle(const std::string& text) {
    // Before the main window exists the title is dropped, not kept for later.
    if (hwnd_ != nullptr) SetWindowTextW(hwnd_, Widen(text).c_str());
}

// When control(id) gives null (no such control in the layout), this and the next few setters do
// nothing.
void Win32Window::setText(int id, const std::string& text) {
    if (HWND item = control(id)) SetWindowTextW(item, Widen(text).c_str());
}

void Win32Window::setEnabled(int id, bool enabled) {
    if (HWND item = control(id)) EnableWindow(item, enabled ? TRUE : FALSE);
}

void Win32Window::setShown(int id, bool shown) {
    if (HWND item = control(id)) ShowWindow(item, shown ? SW_SHOWNORMAL : SW_HIDE);
}

void Win32Window::checkRadio(int id) {
    // Checks one of the port buttons and clears the others; an id outside
    // them is not a button of the group.
    if (hwnd_ != nullptr && id >= ID_COM1 && id <= ID_COM4) {
        // CheckRadioButton checks `id` and clears every other button from ID_COM1 to ID_COM4
        // inclusive.
        CheckRadioButton(hwnd_, ID_COM1, ID_COM4, id);
    }
}

void Win32Window::setToolTip(int id, const std::string& text) {
    HWND item = control(id);
    if (item == nullptr) return;
    // The tooltip window is created on the first hint and owned by the main window; if creation
    // fails the call gives up, and the next call tries again.
    if (tooltip_ == nullptr) {
        tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   hwnd_, nullptr, instance_, nullptr);
        if (tooltip_ == nullptr) return;
    }
    TOOLINFOW tool{};
    // The size every version of the common controls takes.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch that
    // control's mouse messages itself, so nothing has to relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(item);
    tool.hinst = instance_;
    std::wstring copy = Widen(text);  // the control copies it; the field is not const
    tool.lpszText = copy.data();
    // tipped_ remembers which ids are registered, so a control is updated rather than added twice:
    // setToolTip(5, "a") adds, setToolTip(5, "b") updates, setToolTip(5, "") deletes and forgets
    // it.
    const bool known = tipped_.count(id) != 0;
    if (text.empty()) {
        if (known) SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        tipped_.erase(id);
    } else if (known) {
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else if (SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0) {
        tipped_.insert(id);
    }
}

// The height leaves out the panel below the dialog area: a 400-pixel client with a 30-pixel panel
// gives bottom 370, and a panel taller than the client gives 0.
Rect Win32Window::clientRect() const {
    RECT client{};
    if (hwnd_ != nullptr) GetClientRect(hwnd_, &client);
    return Rect{0, 0, static_cast<int>(client.right),
                std::max(0, static_cast<int>(client.bottom) - panelHeight())};
}

void Win32Window::resizeControl(int id, int width, int height) {
    if (HWND item = control(id)) {
        // Negative sizes become zero; the position and Z order stay as they are.
        SetWindowPos(item, nullptr, 0, 0, std::max(0, width), std::max(0, height),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

Rect Win32Window::controlRect(int id) const {
    HWND item = control(id);
    // An unknown id gives an all-zero Rect; right and bottom are coordinates, not a width and
    // height.
    if (item == nullptr) return Rect{};
    RECT r{};
    GetWindowRect(item, &r);
    // From the screen to the main window's client area (a panel control
    // lies below the dialog area).
    MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    return Rect{r.left, r.top, r.right, r.bottom};
}

// --- the log list and the status line -----------------------------------------

BatchedLogList::ListControl Win32Window::logListControl(Win32Window* window) {
    // Builds the callbacks through which BatchedLogList drives the list box; each captures the raw
    // window pointer.
    ListControl control;
    control.append = [window](const std::vector<std::string>& lines) {
        HWND list = window->control(ID_LOG_LIST);
        if (list == nullptr) return;
        // One redraw for them all.
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        // The list's own font goes into the DC so that measured widths match what the list draws;
        // without a DC, lines are still added but the width is not measured.
        HDC dc = GetDC(list);
        HGDIOBJ old = dc != nullptr ? SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(
                                                           list, WM_GETFONT, 0, 0)))
                                    : nullptr;
        // logWidest_ lasts across batches and only grows; dropping lines does not shrink it, only
        // clear resets it.
        int& widest = window->logWidest_;
        for (const std::string& line : lines) {
            const std::wstring wide = Widen(line);
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
            // Long lines can be scrolled to sideways.
            SIZE extent{};
            if (dc != nullptr &&
                GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent)) {
                // Eight pixels of margin: a line measuring 300 pixels makes the extent at least
                // 308.
                widest = std::max(widest, static_cast<int>(extent.cx) + 8);
            }
        }
        if (dc != nullptr) {
            // The previous font goes back into the DC before the DC is released.
            SelectObject(dc, old);
            ReleaseDC(list, dc);
        }
        SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest), 0);
        // Turning redraw back on does not repaint by itself, hence the invalidate that follows.
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    };
    control.scrollTo = [window](int index) {
        if (HWND list = window->control(ID_LOG_LIST)) {
            SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
        }
    };
    control.dropFront = [window](int count) {
        HWND list = window->control(ID_LOG_LIST);
        if (list == nullptr) return;
        // A list box keeps each line's selection with the line, so the
        // selected lines that stay move up selected.
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        // Deleting index 0 repeatedly drops the oldest lines, since each deletion shifts the rest
        // up; deletions past the end return LB_ERR and change nothing.
        for (int i = 0; i < count; ++i) SendMessageW(list, LB_DELETESTRING, 0, 0);
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    };
    control.clear = [window] {
        window->logWidest_ = 0;
        if (HWND list = window->control(ID_LOG_LIST)) {
            SendMessageW(list, LB_RESETCONTENT, 0, 0);
            SendMessageW(list, LB_SETHORIZONTALEXTENT, 0, 0);
        }
    };
    // Passing false always kills the timer; passing true starts it only while the window is not
    // ending, and SetTimer on the same id restarts the period.
    control.batchTimer = [window](bool run) {
        if (window->hwnd_ == nullptr) return;
        if (!run) {
            KillTimer(window->hwnd_, kLogBatchTimer);
        } else if (!window->ending_) {
            SetTimer(window->hwnd_, kLogBatchTimer, static_cast<UINT>(LOG_BATCH_MS), nullptr);
        }
    };
    return control;
}

std::vector<int> Win32Window::logSelection() const {
    HWND list = control(ID_LOG_LIST);
    if (list == nullptr) return {};
    // A single-selection list box answers LB_ERR here, so it yields an empty selection.
    LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    if (count <= 0) return {};
    std::vector<int> rows(static_cast<size_t>(count));
    LRESULT got = SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count),
                               reinterpret_cast<LPARAM>(rows.data()));
    // The clamp turns an LB_ERR answer into an empty result and never lets the vector grow past
    // count.
    rows.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, count)));
    return rows;
}

void Win32Window::setStatus(const std::string& text) { setText(ID_STATUS_LINE, text); }

// --- the progress strip ----------------------------------------------------------

ScaledStrip::StripControl Win32Window::stripControl(Win32Window* window) {
    StripControl control;
    control.make = [window](const Rect& rect) {
        // make reports false when there is no main window or when the strip cannot be created.
        if (window->hwnd_ == nullptr) return false;
        HWND strip = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, rect.left,
                                     rect.top, rect.width(), rect.height(), window->hwnd_, nullptr,
                                     window->instance_, nullptr);
        if (strip == nullptr) return false;
        window->strip_ = strip;
        // Above any control it may overlap.
        SetWindowPos(strip, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Words on the strip: drawn over the bar after it paints.
        SetWindowLongPtrW(strip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        // The old procedure is kept so that handleStripPaint can forward to it and remove can put
        // it back.
        window->stripDefaultProc_ =
            SetWindowLongPtrW(strip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&stripProc));
        // The font is built once per strip at a negative (character) height one pixel less than
        // the strip's: a strip 10 high gives -9, and the minimum is 6.
        if (window->stripFont_ == nullptr) {
            // The strip is a few pixels high: its words in a font that fits it.
            window->stripFont_ = CreateFontW(
                -std::max(6, rect.height() - 1), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                DEFAULT_PITCH | FF_SWISS, L"Arial");
        }
        // The strip starts at position 0 of 0..STRIP_STEPS, moving one step at a time, with no
        // words.
        SendMessageW(strip, PBM_SETRANGE32, 0, STRIP_STEPS);
        SendMessageW(strip, PBM_SETSTEP, 1, 0);
        window->stripText_.clear();
        SendMessageW(strip, PBM_SETPOS, 0, 0);
        return true;
    };
    control.remove = [window] {
        if (window->strip_ != nullptr) {
            // The procedure and the pointer are restored and cleared before DestroyWindow, so
            // destruction messages no longer reach stripProc; strip_ is already null, so showStep
            // and stripSetText ignore the dying strip.
            HWND going = std::exchange(window->strip_, nullptr);
            SetWindowLongPtrW(going, GWLP_WNDPROC, window->stripDefaultProc_);
            SetWindowLongPtrW(going, GWLP_USERDATA, 0);
            DestroyWindow(going);
        }
        window->stripDefaultProc_ = 0;
        window->stripText_.clear();
        // The font goes with the strip, so the next make sizes a new one to the new height.
        if (window->stripFont_ != nullptr) {
            DeleteObject(window->stripFont_);
            window->stripFont_ = nullptr;
        }
    };
    control.showStep = [window](int step) {
        if (window->strip_ != nullptr) {
            SendMessageW(window->strip_, PBM_SETPOS, static_cast<WPARAM>(step), 0);
        }
    };
    return control;
}

void Win32Window::stripSetText(const std::string& text) {
    // An unchanged text, or a missing strip, causes no repaint.
    if (strip_ == nullptr || text == stripText_) return;
    stripText_ = text;
    InvalidateRect(strip_, nullptr, TRUE);
}

intptr_t Win32Window::handleStripPaint(HWND strip, unsigned message, uintptr_t wParam,
                                       intptr_t lParam) {
    auto base = reinterpret_cast<WNDPROC>(stripDefaultProc_);
    if (base == nullptr) return DefWindowProcW(strip, message, wParam, lParam);
    // The bar paints first through the saved procedure, and the words are then drawn over it on a
    // separate DC.
    LRESULT result = CallWindowProcW(base, strip, message, wParam, lParam);
    if (message == WM_PAINT && !stripText_.empty()) {
        if (HDC dc = GetDC(strip)) {
            RECT area{};
            GetClientRect(strip, &area);
            // old stays null when there is no font, so nothing is selected back afterwards.
            HGDIOBJ old = stripFont_ != nullptr ? SelectObject(dc, stripFont_) : nullptr;
            // A transparent background lets the bar show through the letters.
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            const std::wstring wide = Widen(stripText_);
            DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &area,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (old != nullptr) SelectObject(dc, old);
            ReleaseDC(strip, dc);
        }
    }
    return result;
}

}  // namespace orlant::win32
