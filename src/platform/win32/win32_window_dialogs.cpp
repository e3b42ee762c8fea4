// The Win32 window's modal dialogs: message boxes, the common open and save
// dialogs, and the program-name dialog (template 103). Each runs the
// system's modal loop, which goes on dispatching the window's private
// messages and timer ticks, so the core keeps receiving frames while one is
// open.
#include "platform/win32/win32_window.h"

#include "common/menu_text.h"
#include "platform/win32/win32_window_internal.h"

namespace orlant::win32 {

namespace {

UINT boxStyle(BoxButtons buttons, BoxIcon icon) {
    UINT style = MB_OK;
    if (buttons == BoxButtons::OkCancel) style = MB_OKCANCEL;
    if (buttons == BoxButtons::YesNo) style = MB_YESNO;
    if (icon == BoxIcon::Question) style |= MB_ICONQUESTION;
    if (icon == BoxIcon::Error) style |= MB_ICONERROR;
    return style;
}

// The common dialogs' file-name buffer: the longest path the system takes.
constexpr DWORD kPathChars = 32768;

// A filter as pairs of description and pattern, each ended by a NUL, with
// the empty string that ends the list (so a double NUL at its end), in
// UTF-16; a filter without '\0' is one pattern shown as itself.
std::wstring nativeFilter(const std::string& filter) {
    if (filter.empty()) return std::wstring();
    std::string pairs = filter;
    if (pairs.find('\0') == std::string::npos) pairs = filter + '\0' + filter + '\0';
    if (pairs.back() != '\0') pairs += '\0';
    pairs += '\0';
    return Widen(pairs);
}

std::optional<std::string> askFileName(HWND owner, bool save, const std::string& title,
                                       const std::string& filter) {
    std::wstring path(kPathChars, L'\0');
    const std::wstring filters = nativeFilter(filter);
    const std::wstring caption = Widen(title);
    OPENFILENAMEW dialog{};
    // The structure's size before Windows 2000 added its last three fields
    // (76 bytes in a 32-bit program): the dialog without the places bar.
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.empty() ? nullptr : filters.c_str();
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = kPathChars;
    dialog.lpstrTitle = caption.empty() ? nullptr : caption.c_str();
    BOOL chosen;
    if (save) {
        dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
        chosen = GetSaveFileNameW(&dialog);
    } else {
        dialog.lpstrInitialDir = L".\\";
        dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
        chosen = GetOpenFileNameW(&dialog);
    }
    if (!chosen || path[0] == L'\0') return std::nullopt;
    return Narrow(path.c_str());
}

// --- the program-name dialog ---------------------------------------------------

struct PromptState {
    HWND main = nullptr;  // centred on it
    const std::string* title = nullptr;
    const std::string* label = nullptr;
    std::string text;
};

// The longest name the edit control gives back.
constexpr int kPromptChars = 255;

INT_PTR CALLBACK promptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        state = reinterpret_cast<PromptState*>(lParam);
        if (!state->title->empty()) SetWindowTextW(dialog, Widen(*state->title).c_str());
        if (!state->label->empty()) {
            SetDlgItemTextW(dialog, IDC_PROGRAM_NAME_LABEL, Widen(*state->label).c_str());
        }
        RECT main{}, own{};
        if (state->main != nullptr && GetWindowRect(state->main, &main) &&
            GetWindowRect(dialog, &own)) {
            int x = main.left + (main.right - main.left) / 2 - (own.right - own.left) / 2;
            int y = main.top + (main.bottom - main.top) / 2 - (own.bottom - own.top) / 2;
            SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        SetFocus(GetDlgItem(dialog, IDC_PROGRAM_NAME));
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && state != nullptr) {
            wchar_t text[kPromptChars] = {};
            GetDlgItemTextW(dialog, IDC_PROGRAM_NAME, text, kPromptChars);
            state->text = Narrow(text);
            EndDialog(dialog, state->text.empty() ? 0 : 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

BoxAnswer Win32Window::messageBox(const std::string& text, const std::string& caption,
                                  BoxButtons buttons, BoxIcon icon, bool owned) {
    if (ending_) return EscapeAnswer(buttons);
    int answer = MessageBoxW(owned ? hwnd_ : nullptr, Widen(text).c_str(), Widen(caption).c_str(),
                             boxStyle(buttons, icon));
    switch (answer) {
    case IDOK:
        return BoxAnswer::Ok;
    case IDCANCEL:
        return BoxAnswer::Cancel;
    case IDYES:
        return BoxAnswer::Yes;
    case IDNO:
        return BoxAnswer::No;
    default:
        break;
    }
    return EscapeAnswer(buttons);
}

void Win32Window::beep() { MessageBeep(MB_OK); }

std::optional<std::string> Win32Window::openFileDialog(const std::string& title,
                                                       const std::string& filter) {
    if (ending_) return std::nullopt;
    return askFileName(hwnd_, false, title, filter);
}

std::optional<std::string> Win32Window::saveFileDialog(const std::string& title,
                                                       const std::string& filter) {
    if (ending_) return std::nullopt;
    return askFileName(hwnd_, true, title, filter);
}

std::optional<int> Win32Window::popupMenu(int anchorId, const std::vector<std::string>& items,
                                          int checked) {
    if (ending_ || hwnd_ == nullptr || items.empty()) return std::nullopt;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return std::nullopt;
    // Item i is command i + 1: TrackPopupMenu answers 0 for "none picked".
    for (size_t i = 0; i < items.size(); ++i) {
        const UINT flags = MF_STRING | (static_cast<int>(i) == checked ? MF_CHECKED : MF_UNCHECKED);
        AppendMenuW(menu, flags, static_cast<UINT_PTR>(i + 1), Widen(LiteralMenuText(items[i])).c_str());
    }
    // At the control's bottom-left corner, as the Qt window shows it; at the
    // window's top-left when there is no such control.
    POINT at{0, 0};
    RECT place{};
    if (HWND anchor = control(anchorId); anchor != nullptr && GetWindowRect(anchor, &place)) {
        at = {place.left, place.bottom};
    } else {
        ClientToScreen(hwnd_, &at);
    }
    // The menu runs its own modal loop, which goes on dispatching the
    // window's messages; it ends with the window too.
    const UINT picked = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x,
        at.y, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    if (picked == 0 || picked > items.size() || ending_) return std::nullopt;
    return static_cast<int>(picked - 1);
}

std::optional<std::string> Win32Window::textPrompt(const std::string& title,
                                                   const std::string& label) {
    if (ending_) return std::nullopt;
    PromptState state;
    state.main = hwnd_;
    state.title = &title;
    state.label = &label;
    // A dialog of its own, with no owner window, centred on the main window.
    INT_PTR result = DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_PROGRAM_NAME), nullptr,
                                     promptProc, reinterpret_cast<LPARAM>(&state));
    if (result != 1 || state.text.empty()) return std::nullopt;
    return state.text;
}

}  // namespace orlant::win32
