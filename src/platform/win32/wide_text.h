// The one place where the program's text meets the system's: inside, every
// text and every file name is UTF-8; the system's wide ("W") functions take
// and give UTF-16. Each text is converted once, where it is handed over.
#pragma once

#include <string>

namespace orlant::win32 {

// A text to show (a window's caption, a control's text, a box, a menu, a
// tooltip, a log line) as the system takes it. Bytes that are no UTF-8 (a
// unit's text, say) are shown as U+FFFD, one for each such byte.
std::wstring Widen(const std::string& utf8);

// A file or folder name as the system's file functions take it. Bytes that
// are no UTF-8 become '?', which no Windows file name may hold: the system
// refuses the name (ERROR_INVALID_NAME) instead of the program opening,
// replacing or deleting a file of another name.
std::wstring WidenPath(const std::string& utf8);

// What the system gave back, as UTF-8. A lone surrogate (a file name may
// hold one) becomes U+FFFD.
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16);

}  // namespace orlant::win32
