#include "transfers/bitmap_text.h"

namespace orlant {
namespace {

constexpr size_t PIECE_MAX = BITMAP_PIECE_MAX;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<uint8_t> ConvertBitmapText(const std::string& text) {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    while (at < text.size()) {
        // One piece: up to and with the next LF, at most PIECE_MAX characters.
        size_t end = at;
        while (end < text.size() && end - at < PIECE_MAX) {
            if (text[end++] == '\n') break;
        }
        int state = 0;
        int high = 0;
        for (size_t i = at; i < end; ++i) {
            const char c = text[i];
            if (state == 0) {
                if (c == 'x') state = 1;
            } else {
                const int digit = hexDigit(c);
                if (digit < 0) continue;
                if (state == 1) {
                    high = digit;
                    state = 2;
                } else {
                    bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
                    state = 0;
                }
            }
        }
        at = end;
    }
    return bytes;
}

}  // namespace orlant
