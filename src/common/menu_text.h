// A menu item's text as the toolkits take it. Both Qt and Win32 read "&" in
// a menu item as the mark of its keyboard mnemonic ("&File" underlines F),
// so a device or adapter name holding one (an adapter sold by "A&B") would
// lose it and gain a stray shortcut; "&&" stands for one "&" shown as it is.
#pragma once

#include <string>

namespace orlant {

inline std::string LiteralMenuText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') out += '&';
        out += c;
    }
    return out;
}

}  // namespace orlant
