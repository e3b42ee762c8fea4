// The Win32 window's life: the dialog and its panel, the message loop,
// painting, window events, threads and the end. Controls, the log list, the
// strip and the dialogs are in win32_window_controls.cpp and
// win32_window_dialogs.cpp.
#include "platform/win32/win32_window.h"

#include "platform/ids.h"
#include "platform/main_dialog.h"
#include "platform/service_panel_layout.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_window_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace orlant::win32 {

static_assert(IDC_LOG_LIST == ID_LOG_LIST && IDC_STATUS_LINE == ID_STATUS_LINE);
static_assert(IDC_COM1 == ID_COM1 && IDC_COM2 == ID_COM2 && IDC_COM3 == ID_COM3 &&
              IDC_COM4 == ID_COM4);
static_assert(IDC_NEXT == ID_NEXT && IDC_BACK == ID_BACK && IDC_CLOSE == ID_CLOSE);
static_assert(IDC_PROMPT == ID_PROMPT && IDC_HEADING == ID_HEADING && IDC_TEXT1 == ID_TEXT1 &&
              IDC_TEXT2 == ID_TEXT2);
static_assert(IDCANCEL == ID_CANCEL && IDOK == ID_OK);
// The private messages of the window's own, above the core's MSG_BASE range.
static_assert(kWakeMessage > MSG_PORT_LOST && kPaintMessage > MSG_PORT_LOST);

namespace {

// The "Service" toggle sits in the free space between Next and Close.
constexpr int kToggleDu[4] = {115, 147, 50, 10};

// Picture slots of the guide pages, in pixels: fixed places whatever the
// font.

Win32Window* windowOf(HWND hwnd) {
    return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, DWLP_USER));
}

INT_PTR CALLBACK mainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        // The program's icon in the title bar, the taskbar and Alt+Tab: a
        // dialog has none of its own. The shared icons need no freeing.
        const HINSTANCE module = GetModuleHandleW(nullptr);
        const auto icon = [module](int cx, int cy) {
            return reinterpret_cast<LPARAM>(LoadImageW(module, MAKEINTRESOURCEW(IDI_ORLANT),
                                                       IMAGE_ICON, GetSystemMetrics(cx),
                                                       GetSystemMetrics(cy), LR_SHARED));
        };
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, icon(SM_CXICON, SM_CYICON));
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, icon(SM_CXSMICON, SM_CYSMICON));
        return FALSE;  // no default focus, as the shipped dialog
    }
    Win32Window* window = windowOf(hwnd);
    if (window == nullptr) return FALSE;
    return window->handleMessage(message, wParam, lParam);
}

// The panel's buttons, list and status line report to the main window.
INT_PTR CALLBACK panelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return FALSE;
    }
    Win32Window* window = windowOf(hwnd);
    if (window != nullptr && message == WM_COMMAND) {
        window->command(LOWORD(wParam));
        return TRUE;
    }
    if (window != nullptr && message == WM_CONTEXTMENU) {
        window->contextMenu(reinterpret_cast<HWND>(wParam));
        return TRUE;
    }
    return FALSE;
}

// A copy of a dialog template with WS_VISIBLE taken out of its style.
std::vector<unsigned char> hiddenTemplate(HINSTANCE instance, int id) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5) /*RT_DIALOG*/);
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    DWORD size = found != nullptr ? SizeofResource(instance, found) : 0;
    if (bytes == nullptr || size < sizeof(DLGTEMPLATE)) return {};
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(bytes),
                                    static_cast<const unsigned char*>(bytes) + size);
    // DLGTEMPLATEEX starts with version 1 and signature 0xFFFF and keeps its
    // style at offset 12; DLGTEMPLATE keeps it at offset 0.
    WORD head[2];
    std::memcpy(head, copy.data(), sizeof head);
    size_t at = (head[0] == 1 && head[1] == 0xFFFF) ? 12 : 0;
    if (copy.size() < at + sizeof(DWORD)) return {};
    DWORD style;
    std::memcpy(&style, copy.data() + at, sizeof style);
    style &= ~static_cast<DWORD>(WS_VISIBLE);
    std::memcpy(copy.data() + at, &style, sizeof style);
    return copy;
}

RECT dialogRect(HWND dialog, int x, int y, int w, int h) {
    // Each edge converted on its own, so neighbours that touch in units
    // touch in pixels.
    RECT r{x, y, x + w, y + h};
    MapDialogRect(dialog, &r);
    return r;
}

}  // namespace

Win32Window::Win32Window(HINSTANCE instance)
    : QueuedLoop([this] { wake(); }),
      BatchedLogList(logListControl(this)),
      ScaledStrip(stripControl(this)),
      instance_(instance) {
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    createDialog();
    if (hwnd_ == nullptr) return;
    createServicePanel();
    createToggle();
}

Win32Window::~Win32Window() {
    queue().close();
    wakeTarget_ = nullptr;
    procedure_ = nullptr;
    if (hwnd_ != nullptr) {
        // No message reaches this object while it goes.
        if (panel_ != nullptr) SetWindowLongPtrW(panel_, DWLP_USER, 0);
        SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
    if (stripFont_ != nullptr) DeleteObject(stripFont_);
    for (auto& [colour, pen] : pens_) DeleteObject(pen);
    for (auto& [colour, brush] : brushes_) DeleteObject(brush);
    for (auto& [id, bitmap] : pictures_) {
        if (bitmap != nullptr) DeleteObject(bitmap);
    }
}

void Win32Window::createDialog() {
    std::vector<unsigned char> layout = hiddenTemplate(instance_, IDD_MAIN);
    if (layout.empty()) {
        creationProblem_ = "the program holds no dialog template for it";
        return;
    }
    hwnd_ = CreateDialogIndirectParamW(instance_,
                                       reinterpret_cast<const DLGTEMPLATE*>(layout.data()),
                                       nullptr, mainProc, reinterpret_cast<LPARAM>(this));
    if (hwnd_ == nullptr) {
        const DWORD code = GetLastError();
        const std::string text = win32ErrorText(code);
        creationProblem_ = text.empty() ? "error " + std::to_string(code) : text;
        return;
    }
    wakeTarget_ = hwnd_;
    RECT client{};
    GetClientRect(hwnd_, &client);
    dialogWidth_ = client.right - client.left;
    dialogHeight_ = client.bottom - client.top;
    // Wrapped text stops short of a picture beside it rather than run under
    // it (a font wider than Arial can stretch the texts that far).
    for (int id : {ID_TEXT1, ID_TEXT2}) {
        HWND text = GetDlgItem(hwnd_, id);
        RECT area{};
        if (text == nullptr || !GetWindowRect(text, &area)) continue;
        MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&area), 2);
        for (int slot = 1; slot <= 2; ++slot) {
            const Rect place = PictureSlot(slot);
            if (place.left < area.right && place.top < area.bottom && place.bottom > area.top) {
                area.right = std::max<LONG>(area.left, place.left - 4);
            }
        }
        SetWindowPos(text, nullptr, 0, 0, area.right - area.left, area.bottom - area.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32Window::createServicePanel() {
    panel_ = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_SERVICE_PANEL), hwnd_, panelProc,
                                reinterpret_cast<LPARAM>(this));
    if (panel_ == nullptr) return;
    // The buttons come from the command table, on the grid the Qt window
    // uses too; the panel is as tall as their rows.
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(panel_, WM_GETFONT, 0, 0));
    const std::vector<Command> buttons = panel::Buttons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        const panel::DuRect du = panel::ButtonPlace(i);
        const RECT place = dialogRect(panel_, du.x, du.y, du.w, du.h);
        const DWORD style = buttons[i].style == ButtonStyle::Toggle
                                ? BS_AUTOCHECKBOX | BS_PUSHLIKE
                                : BS_PUSHBUTTON;
        HWND button = CreateWindowExW(
            0, L"BUTTON", Widen(buttons[i].caption).c_str(),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, place.left,
            place.top, place.right - place.left, place.bottom - place.top, panel_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttons[i].id)), instance_, nullptr);
        if (button != nullptr) SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    const RECT nominal = dialogRect(panel_, 0, 0, kDialogWidthDu, panel::HeightDu(buttons.size()));
    panelNominalHeight_ = nominal.bottom - nominal.top;
    // The controls under the log list (the status line and the buttons) keep
    // their distance from the panel's bottom edge when the list grows.
    RECT list{};
    HWND listWindow = GetDlgItem(panel_, IDC_LOG_LIST);
    if (listWindow != nullptr && GetWindowRect(listWindow, &list)) {
        MapWindowPoints(HWND_DESKTOP, panel_, reinterpret_cast<POINT*>(&list), 2);
    }
    for (HWND child = GetWindow(panel_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        if (!GetWindowRect(child, &place)) continue;
        MapWindowPoints(HWND_DESKTOP, panel_, reinterpret_cast<POINT*>(&place), 2);
        if (place.top >= list.bottom) belowList_.push_back({child, place.left, place.top});
    }
    SetWindowPos(panel_, nullptr, 0, dialogHeight_, dialogWidth_, panelNominalHeight_,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    placePanel();
}

void Win32Window::createToggle() {
    RECT place = dialogRect(hwnd_, kToggleDu[0], kToggleDu[1], kToggleDu[2], kToggleDu[3]);
    toggle_ = CreateWindowExW(0, L"BUTTON", L"Service",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE,
                              place.left, place.top, place.right - place.left,
                              place.bottom - place.top, hwnd_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_SERVICE_TOGGLE)),
                              instance_, nullptr);
    if (toggle_ == nullptr) return;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
    SendMessageW(toggle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    setToolTip(IDC_SERVICE_TOGGLE, "Event log and service commands (F12)");
}

void Win32Window::attach(WindowProcedure* procedure, std::function<void()> teardown) {
    procedure_ = procedure;
    teardown_ = std::move(teardown);
}

void Win32Window::show() {
    if (hwnd_ == nullptr || ending_) return;
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    // Showing a window asks it to paint, and the page is the core's to apply.
    invalidate(false);
    UpdateWindow(hwnd_);
}

int Win32Window::run() {
    MSG msg{};
    while (!ending_) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // The loop was stopped by someone else: end the way endProgram does.
            if (!ending_) closeAndTeardown(got == 0 ? static_cast<int>(msg.wParam) : 0);
            break;
        }
        if (hwnd_ != nullptr && msg.message == WM_KEYDOWN && msg.wParam == VK_F12 &&
            (msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd))) {
            setServicePanelShown(!panelShown_);
            continue;
        }
        if (hwnd_ != nullptr && IsDialogMessageW(hwnd_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return exitCode_;
}

void Win32Window::command(int id) {
    if (id == IDC_SERVICE_TOGGLE) {
        setServicePanelShown(!panelShown_);
        return;
    }
    if (procedure_ != nullptr && !ending_) procedure_->onCommand(id);
}

void Win32Window::contextMenu(HWND target) {
    if (procedure_ == nullptr || ending_ || hwnd_ == nullptr || target == nullptr) return;
    // A right-click between the controls (or on a disabled one) names the
    // window or the panel itself, which has no menu; so has the window's
    // own Service toggle.
    if (target == hwnd_ || target == panel_ || !IsChild(hwnd_, target)) return;
    const int id = GetDlgCtrlID(target);
    if (id == 0 || id == IDC_SERVICE_TOGGLE || control(id) != target) return;
    procedure_->onContextMenu(id);
}

HWND Win32Window::control(int id) const {
    if (hwnd_ == nullptr) return nullptr;
    if (HWND found = GetDlgItem(hwnd_, id)) return found;
    return panel_ != nullptr ? GetDlgItem(panel_, id) : nullptr;
}

// --- the window's messages --------------------------------------------------------

intptr_t Win32Window::handleMessage(unsigned message, uintptr_t wParam, intptr_t /*lParam*/) {
    switch (message) {
    case WM_COMMAND:
        command(LOWORD(wParam));
        return TRUE;
    case WM_CONTEXTMENU:
        // wParam is the control, whether a right-click or the menu key
        // (lParam -1) asked; the menu is shown at the control either way.
        contextMenu(reinterpret_cast<HWND>(wParam));
        return TRUE;
    case WM_CLOSE:
        // The close box ends the program as Esc does: through the core.
        if (ending_) return TRUE;
        if (procedure_ != nullptr) {
            command(ID_CANCEL);
        } else {
            endProgram(0);
        }
        return TRUE;
    case WM_TIMER:
        if (wParam == kTickTimer) {
            if (procedure_ != nullptr && !ending_) procedure_->onTimer();
        } else if (wParam == kLogBatchTimer) {
            logShowBatch();
        }
        return TRUE;
    case WM_PAINT:
        paintWindow();
        return TRUE;
    case WM_SIZE:
        placePanel();
        reportSize();
        return TRUE;
    case WM_ENDSESSION:
        // Windows ends the process when this returns: end in order first.
        if (wParam != 0) closeAndTeardown(0);
        return TRUE;
    case kWakeMessage:
        runQueued();
        return TRUE;
    case kPaintMessage:
        paintNow();
        return TRUE;
    case kEndMessage:
        closeAndTeardown(static_cast<int>(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

// --- the service panel -------------------------------------------------------------

int Win32Window::panelHeight() const { return panelShown_ ? panelNominalHeight_ : 0; }

void Win32Window::setServicePanelShown(bool shown) {
    if (toggle_ != nullptr) SendMessageW(toggle_, BM_SETCHECK, shown ? BST_CHECKED : BST_UNCHECKED, 0);
    if (panel_ == nullptr || shown == panelShown_) return;
    panelShown_ = shown;
    if (!IsZoomed(hwnd_) && !IsIconic(hwnd_)) {
        // The window grows downward by the panel; the dialog area stays.
        RECT frame{0, 0, dialogWidth_, dialogHeight_ + panelHeight()};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
        SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        reportSize();
    }
    placePanel();
    ShowWindow(panel_, shown ? SW_SHOWNA : SW_HIDE);
}

void Win32Window::placePanel() {
    if (panel_ == nullptr || hwnd_ == nullptr) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    int height = std::max(panelNominalHeight_, static_cast<int>(client.bottom) - dialogHeight_);
    int width = std::max(dialogWidth_, static_cast<int>(client.right));
    SetWindowPos(panel_, nullptr, 0, dialogHeight_, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Everything under the list keeps its distance from the bottom edge.
    int shift = height - panelNominalHeight_;
    if (HWND rule = GetDlgItem(panel_, IDC_PANEL_RULE)) {
        SetWindowPos(rule, nullptr, 0, 0, width, 2, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const PanelControl& below : belowList_) {
        SetWindowPos(below.control, nullptr, below.x, below.y + shift, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32Window::reportSize() {
    if (procedure_ == nullptr || ending_ || hwnd_ == nullptr) return;
    if (IsIconic(hwnd_)) {
        procedure_->onSize(SIZE_KIND_MINIMIZED, 0, 0);
        return;
    }
    Rect client = clientRect();
    procedure_->onSize(IsZoomed(hwnd_) ? SIZE_KIND_MAXIMIZED : SIZE_KIND_RESTORED, client.width(),
                       client.height());
}

// --- painting ------------------------------------------------------------------------

void Win32Window::invalidate(bool erase) {
    if (hwnd_ == nullptr || ending_) return;
    if (!paintScheduled_ && PostMessageW(hwnd_, kPaintMessage, 0, 0)) paintScheduled_ = true;
    InvalidateRect(hwnd_, nullptr, erase ? TRUE : FALSE);
}

void Win32Window::paintNow() {
    paintScheduled_ = false;
    if (procedure_ != nullptr && !ending_) procedure_->onPaint();
}

void Win32Window::drawBar(Color color, const Rect& rect) {
    // The bar is asked for on every tick; what the screen already shows
    // needs no new paint (an idle program should cost nothing).
    if (color == barColor_ && rect.left == barRect_.left && rect.top == barRect_.top &&
        rect.right == barRect_.right && rect.bottom == barRect_.bottom) {
        return;
    }
    RECT old{barRect_.left, barRect_.top, barRect_.right, barRect_.bottom};
    barColor_ = color;
    barRect_ = rect;
    if (hwnd_ == nullptr) return;
    RECT next{rect.left, rect.top, rect.right, rect.bottom};
    InvalidateRect(hwnd_, &old, TRUE);
    InvalidateRect(hwnd_, &next, FALSE);
}

void Win32Window::showPicture(int slot, int pictureId) {
    if (slot != 1 && slot != 2) return;
    if (slotPicture_[slot] == pictureId) return;
    slotPicture_[slot] = pictureId;
    // An emptied slot shows the background again.
    if (hwnd_ == nullptr) return;
    const Rect place = PictureSlot(slot);
    const RECT area{place.left, place.top, place.right, place.bottom};
    InvalidateRect(hwnd_, &area, TRUE);
}

HBITMAP Win32Window::picture(int pictureId) {
    auto it = pictures_.find(pictureId);
    if (it != pictures_.end()) return it->second;
    // A picture not built into the program is remembered as missing, so the
    // slot simply stays empty.
    HBITMAP bitmap = LoadBitmapW(instance_, MAKEINTRESOURCEW(pictureId));
    pictures_[pictureId] = bitmap;
    return bitmap;
}

HPEN Win32Window::pen(Color color) {
    auto value = static_cast<uint32_t>(color);  // a COLORREF: 0x00BBGGRR
    auto it = pens_.find(value);
    if (it != pens_.end()) return it->second;
    HPEN made = CreatePen(PS_SOLID, 1, value);
    pens_[value] = made;
    return made;
}

HBRUSH Win32Window::brush(Color color) {
    auto value = static_cast<uint32_t>(color);
    auto it = brushes_.find(value);
    if (it != brushes_.end()) return it->second;
    HBRUSH made = CreateSolidBrush(value);
    brushes_[value] = made;
    return made;
}

void Win32Window::paintWindow() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd_, &paint);
    if (dc == nullptr) return;
    if (barRect_.width() > 0 && barRect_.height() > 0) {
        // A pen and brush of one colour: Rectangle fills the rectangle less
        // its right and bottom edges, as the core's rectangle means.
        HGDIOBJ oldPen = SelectObject(dc, pen(barColor_));
        HGDIOBJ oldBrush = SelectObject(dc, brush(barColor_));
        Rectangle(dc, barRect_.left, barRect_.top, barRect_.right, barRect_.bottom);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    }
    for (int slot = 1; slot <= 2; ++slot) {
        if (slotPicture_[slot] == 0) continue;
        HBITMAP bitmap = picture(slotPicture_[slot]);
        if (bitmap == nullptr) continue;
        HDC memory = CreateCompatibleDC(dc);
        if (memory == nullptr) continue;
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (old != nullptr) {
            const Rect place = PictureSlot(slot);
            BitBlt(dc, place.left, place.top, place.right - place.left, place.bottom - place.top,
                   memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
        }
        DeleteDC(memory);
    }
    EndPaint(hwnd_, &paint);
}

// --- threads and the end ----------------------------------------------------------------

void Win32Window::wake() {
    // One wake-up message at a time: a flood of posts cannot fill the
    // thread's message queue, which Windows limits.
    if (wakePosted_.exchange(true)) return;
    HWND target = wakeTarget_.load();
    if (target == nullptr || !PostMessageW(target, kWakeMessage, 0, 0)) wakePosted_ = false;
}

void Win32Window::runQueued() {
    wakePosted_ = false;
    // Whatever waits behind this job gets its own wake-up now: the job may
    // open a modal box, whose loop must go on delivering.
    if (queue().pending() > 1) wake();
    queue().runOne([this](const PostedMessage& message) {
        if (procedure_ != nullptr && !ending_) procedure_->onMessage(message);
    });
}

void Win32Window::startTimer(int periodMs) {
    if (hwnd_ != nullptr && !ending_) SetTimer(hwnd_, kTickTimer, static_cast<UINT>(periodMs), nullptr);
}

void Win32Window::endProgram(int exitCode) {
    if (ending_) return;
    if (hwnd_ == nullptr || !PostMessageW(hwnd_, kEndMessage, static_cast<WPARAM>(exitCode), 0)) {
        closeAndTeardown(exitCode);
    }
}

void Win32Window::closeAndTeardown(int exitCode) {
    if (ending_) return;
    ending_ = true;
    exitCode_ = exitCode;
    // Release every thread waiting in send() before the core joins them.
    wakeTarget_ = nullptr;
    queue().close();
    if (hwnd_ != nullptr) {
        KillTimer(hwnd_, kTickTimer);
        KillTimer(hwnd_, kLogBatchTimer);
    }
    if (teardown_) teardown_();
    ended_ = true;
    // Destroying the window also ends the boxes it owns; the quit message
    // ends the main loop and any modal loop running under it.
    if (hwnd_ != nullptr) {
        HWND going = hwnd_;
        hwnd_ = nullptr;
        panel_ = nullptr;
        toggle_ = nullptr;
        strip_ = nullptr;
        tooltip_ = nullptr;
        DestroyWindow(going);
    }
    PostQuitMessage(exitCode);
}

}  // namespace orlant::win32
