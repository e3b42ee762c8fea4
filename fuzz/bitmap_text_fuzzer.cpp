// The bitmap conversion over any text, and over the text the maker's tools
// write for any bytes.
//
// Checked: a byte takes at least three characters ("x" and two digits);
// lines are converted each on its own, so a text cut after any line end
// converts to the bytes of its two parts, one after the other; and the
// input's bytes, written as "0x1F, " values sixteen to a line, convert back
// to themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "transfers/bitmap_text.h"

namespace {

std::string AsTheToolsWriteIt(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 6 + 2);
    for (size_t i = 0; i < count; ++i) {
        text += "0x";
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
        text += (i + 1 == count) ? "\r\n" : (i % 16 == 15) ? ",\r\n" : ", ";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint8_t> bytes = orlant::ConvertBitmapText(text);
    FUZZ_CHECK(bytes.size() * 3 <= text.size());

    // Cut after the line end nearest the middle.
    const size_t cut = text.find('\n', text.size() / 2);
    if (cut != std::string::npos) {
        std::vector<uint8_t> parts = orlant::ConvertBitmapText(text.substr(0, cut + 1));
        const std::vector<uint8_t> rest = orlant::ConvertBitmapText(text.substr(cut + 1));
        parts.insert(parts.end(), rest.begin(), rest.end());
        FUZZ_CHECK(parts == bytes);
    }

    FUZZ_CHECK(orlant::ConvertBitmapText(AsTheToolsWriteIt(data, size)) ==
          std::vector<uint8_t>(data, data + size));
    return 0;
}
