// A bitmap as the unit's tools write it: a text of hexadecimal byte values,
// each after a lower-case "x" (0x1F, 0xa0, ...), turned into the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orlant {

// The conversion, fed the text piece by piece as it is read (LF line ends,
// nothing after a Ctrl-Z): the pieces may cut a line anywhere, and give the
// same bytes as the whole text. Each line is read on its own: a value whose
// two digits are not both on its line is dropped. Characters that are no
// "x" or digit where one is wanted are skipped, so the conversion never
// fails; it may give no bytes at all.
class BitmapTextConverter {
public:
    // Appends the bytes of the values that end in `piece`.
    void convert(const std::string& piece, std::vector<uint8_t>& bytes);

private:
    enum class Want { X, High, Low } want_ = Want::X;
    int high_ = 0;
};

// The whole text at once.
std::vector<uint8_t> ConvertBitmapText(const std::string& text);

}  // namespace orlant
