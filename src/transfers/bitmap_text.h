// A bitmap as the unit's tools write it: a text of hexadecimal byte values,
// each after a lower-case "x" (0x1F, 0xa0, ...), turned into the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orlant {

// Each line (or each 1022 characters of a longer one) is read on its own:
// a value whose two digits are not both in it is dropped. Characters that
// are no "x" or digit where one is wanted are skipped, so the conversion
// never fails; it may give no bytes at all. `text` is the text as read (LF
// line ends, nothing after a Ctrl-Z).
std::vector<uint8_t> ConvertBitmapText(const std::string& text);

// The conversion reads with a line buffer of 1023 characters: a piece is a
// line with its LF, or this many characters of a longer one.
constexpr size_t BITMAP_PIECE_MAX = 1022;

}  // namespace orlant
