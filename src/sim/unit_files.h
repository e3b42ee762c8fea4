// What the simulated readout keeps in its storage: the NLEC table, the
// settings file, the bitmap and the programs by name. The utility sends
// these to the unit and fetches them back; tests and the simulator window
// read and set them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orlant::sim {

// The kinds of file the utility names when it sends or fetches one.
constexpr uint16_t FILE_KIND_BITMAP = 24;
constexpr uint16_t FILE_KIND_SETTINGS = 25;
constexpr uint16_t FILE_KIND_PROGRAM = 26;

// The unit keeps a program name of at most this many characters.
constexpr size_t PROGRAM_NAME_MAX = 254;

using FileBytes = std::vector<uint8_t>;

struct UnitFiles {
    // The NLEC table as the utility sends it: text with LF line ends.
    std::string nlec;
    FileBytes settings;
    FileBytes bitmap;
    // Programs by the name the operator types to fetch one.
    std::map<std::string, FileBytes> programs;

    bool operator==(const UnitFiles&) const = default;
};

// A small believable unit: an eight-line NLEC table, a settings file, a
// 16 × 8 logo and the programs "PART7" and "DEMO".
UnitFiles DefaultUnitFiles();

// The NLEC table as the unit hands it out line by line: split at LF, each
// line without its line end; a last line without LF still counts. An empty
// table is one empty line. A line longer than `maxLine` goes out as several.
std::vector<std::string> NlecLines(const std::string& table, size_t maxLine);

// The name a program file gives itself: its first line, blanks around it
// trimmed, at most PROGRAM_NAME_MAX characters; empty when it has none.
std::string ProgramName(const FileBytes& program);

// The 16-bit byte sum the unit and the utility compare after a transfer.
uint16_t ByteSum(const uint8_t* bytes, size_t n);
inline uint16_t ByteSum(const FileBytes& bytes) { return ByteSum(bytes.data(), bytes.size()); }
inline uint16_t ByteSum(const std::string& text) {
    return ByteSum(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace orlant::sim
