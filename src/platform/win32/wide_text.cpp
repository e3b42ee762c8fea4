#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace orlant::win32 {
namespace {

// The length of the UTF-8 sequence that starts at `text[at]` when it is
// one the system takes (no overlong form, no surrogate, nothing past
// U+10FFFF); 0 when it is not.
size_t sequenceLength(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Valid UTF-8, converted whole; false when the system refuses a byte of it.
bool convert(const char* bytes, size_t n, std::wstring& out) {
    if (n == 0) return true;
    if (n > INT_MAX) return false;
    const int size = static_cast<int>(n);
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (wide <= 0) return false;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(wide));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, size, out.data() + start,
                               wide) == wide;
}

// `utf8` with each byte that is no UTF-8 as `stand_in`.
std::wstring widen(const std::string& utf8, wchar_t standIn) {
    std::wstring out;
    if (convert(utf8.data(), utf8.size(), out)) return out;
    // Only now, for a text that holds a stray byte: the valid runs between
    // the stray bytes are converted as they are.
    out.clear();
    size_t run = 0, at = 0;
    while (at < utf8.size()) {
        const size_t length = sequenceLength(utf8, at);
        if (length != 0) {
            at += length;
            continue;
        }
        convert(utf8.data() + run, at - run, out);
        out += standIn;
        run = ++at;
    }
    convert(utf8.data() + run, at - run, out);
    return out;
}

}  // namespace

std::wstring Widen(const std::string& utf8) { return widen(utf8, L'\xFFFD'); }

std::wstring WidenPath(const std::string& utf8) { return widen(utf8, L'?'); }

std::string Narrow(const std::wstring& utf16) {
    if (utf16.empty() || utf16.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf16.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string Narrow(const wchar_t* utf16) {
    return utf16 == nullptr ? std::string() : Narrow(std::wstring(utf16));
}

}  // namespace orlant::win32
