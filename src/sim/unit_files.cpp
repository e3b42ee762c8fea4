/*
 * Fills the simulated unit's default storage and supplies stateless helpers. They split the NLEC
 * text into lines, name a program by its first line, and sum bytes for transfer checks.
 */
#include "sim/unit_files.h"

#include <algorithm>

namespace orlant::sim {

namespace {

FileBytes bytesOf(const std::string& text) { return FileBytes(text.begin(), text.end()); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

UnitFiles DefaultUnitFiles() {
    UnitFiles files;
    // Deviation of the sensor from linear, in millimetres, every 250 counts.
    files.nlec =
        "; NLEC table, channel 1\n"
        "0 0.0000\n"
        "250 0.0011\n"
        "500 0.0018\n"
        "750 0.0012\n"
        "1000 -0.0004\n"
        "1250 -0.0015\n"
        "1500 -0.0009\n";
    files.settings = bytesOf(
        "UNITS=MM\r\n"
        "RESOLUTION=0.001\r\n"
        "BACKLIGHT=3\r\n"
        "BEEP=ON\r\n");
    // The maker's logo, 16 × 8 pixels, one bit a pixel, a row in two bytes.
    files.bitmap = {0x00, 0x00, 0x3C, 0x3C, 0x42, 0x42, 0x81, 0x81,
                    0x81, 0x81, 0x42, 0x42, 0x3C, 0x3C, 0x00, 0x00};
    files.programs["PART7"] = bytesOf(
        "PART7\r\n"
        "MEASURE 3\r\n"
        "LIMIT 0.125 0.250\r\n"
        "END\r\n");
    files.programs["DEMO"] = bytesOf(
        "DEMO\r\n"
        "MEASURE 1\r\n"
        "END\r\n");
    return files;
}

// Splits at each LF, then cuts each line into chunks of maxLine characters. An empty line yields
// one empty entry, and a final LF adds none because start then equals the size. For example,
// "ab\n\ncde" with maxLine 2 gives "ab", "", "cd", "e".
std::vector<std::string> NlecLines(const std::string& table, size_t maxLine) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < table.size()) {
        const size_t end = std::min(table.find('\n', start), table.size());
        std::string line = table.substr(start, end - start);
        if (line.empty()) lines.emplace_back();
        for (size_t at = 0; at < line.size(); at += std::max<size_t>(maxLine, 1)) {
            lines.push_back(line.substr(at, maxLine));
        }
        start = end + 1;
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::string ProgramName(const FileBytes& program) {
    const auto lineEnd = std::find_if(program.begin(), program.end(),
                                      [](uint8_t b) { return b == '\n' || b == '\r'; });
    std::string name(program.begin(), lineEnd);
    const auto first = std::find_if_not(name.begin(), name.end(), isBlank);
    const auto last = std::find_if_not(name.rbegin(), name.rend(), isBlank).base();
    // For an all-blank or empty line, first is not before last, so the name comes out empty.
    name = first < last ? std::string(first, last) : std::string();
    if (name.size() > PROGRAM_NAME_MAX) name.resize(PROGRAM_NAME_MAX);
    return name;
}

uint16_t ByteSum(const uint8_t* bytes, size_t n) {
    uint32_t sum = 0;
    // Unsigned wrap of the 32-bit sum still leaves the low 16 bits right. For example, bytes 0xFF,
    // 0xFF, 0x02 give 0x0200.
    for (size_t i = 0; i < n; ++i) sum += bytes[i];
    return static_cast<uint16_t>(sum & 0xFFFFu);
}

}  // namespace orlant::sim
