/*
 * Turns hexadecimal bitmap text into bytes with a small state machine. Its state survives between
 * convert() calls, so a value split across pieces is still completed.
 */
#include "transfers/bitmap_text.h"

namespace orlant {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A newline resets the state to waiting for "x" and drops any half-read value. Non-digits are
// skipped without changing state. For example, "x1F" gives 0x1F, while "x1\nF" gives nothing.
void BitmapTextConverter::convert(const std::string& piece, std::vector<uint8_t>& bytes) {
    for (const char c : piece) {
        if (c == '\n') {
            want_ = Want::X;
            continue;
        }
        if (want_ == Want::X) {
            if (c == 'x') want_ = Want::High;
            continue;
        }
        const int digit = hexDigit(c);
        if (digit < 0) continue;
        if (want_ == Want::High) {
            high_ = digit;
            want_ = Want::Low;
        } else {
            bytes.push_back(static_cast<uint8_t>(high_ * 16 + digit));
            want_ = Want::X;
        }
    }
}

std::vector<uint8_t> ConvertBitmapText(const std::string& text) {
    std::vector<uint8_t> bytes;
    BitmapTextConverter converter;
    converter.convert(text, bytes);
    return bytes;
}

}  // namespace orlant
