// The text of the settings file: sections named by a key path, each with
// "name=value" lines.
//
//   [SOFTWARE\Kestrum\DalvoCommPort]
//   PortId=1
//   [SOFTWARE\Kestrum\DalvoCommPort\Devices]
//   Com1=/dev/ttyUSB0
//
// Blank lines and lines starting with '#' or ';' are kept as they are.
// Values are numbers (decimal, 32 bits, a minus sign allowed), except in the
// devices section, where they are device paths. Names and keys match
// exactly, case included. Editing keeps every other line untouched, so a
// file a person wrote keeps its comments and order.
//
// A fault in one line spoils that line only: the line is kept as written (a
// rewrite keeps it, unless the program sets that very value), it is never
// used, and a read that meets it fails with "<file>:<line>: <what is
// wrong>". So a person's typo in one value costs that value, not the
// device paths beside it.
//   - A value that is not a number, a devices line that is not ComN=PATH or
//     names no device, a name given again in its section (the first counts).
//   - A line in a section that is not NAME=VALUE: a value missing from that
//     section may be written in it, so reading one fails with this line's
//     complaint rather than as missing.
//   - A value before any [KEY] line, and a [KEY] line that is not written
//     so, with the lines under it: they are in a section nobody can name.
//     A section or value not found elsewhere may be there, so it fails with
//     the first such complaint rather than as missing; the program then
//     never adds a second copy of a section the user wrote.
// A section written twice is read as one: its name says where each line
// belongs. Only a text with control characters, which is no settings text
// at all, fails whole.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

namespace orlant {

// The key whose values are device paths by COM number ("Com1", "Com2", ...).
inline const std::string kDevicesKey = "SOFTWARE\\Kestrum\\DalvoCommPort\\Devices";

class IniDocument {
public:
    // Parses `text`, keeping faulty lines as described above. Fails, leaving
    // the document empty, only for a text that is not a settings text; the
    // reason reads "<where>:<line>: <what is wrong>". `where` names the file.
    SysError parse(const std::string& text, const std::string& where);
    std::string text() const;

    // Nothing when the section is there; NotFound when it surely is not;
    // else the complaint of a line that may hold it (Invalid).
    SysError findSection(const std::string& key) const;
    // The text of `name` in `key`. Fails with the complaint of its line when
    // that line is faulty; when it is not found, with the complaint of a
    // line that may hold it, else with NotFound.
    SysError value(const std::string& key, const std::string& name, std::string& text) const;
    void addSection(const std::string& key);
    // Replaces the value (its first line, faulty or not) or adds it at the
    // end of the section, which must exist.
    void setValue(const std::string& key, const std::string& name, const std::string& value);

    // The device paths of the good lines in the devices section. Adds to
    // `problems` the complaint of each faulty line that may name a device:
    // those of the section, and the first line in no known section.
    std::map<int, std::string> devicePaths(std::vector<std::string>& problems) const;

private:
    struct Line {
        std::string text;
        std::string section;  // the section the line is in (or opens); empty when unknown
        std::string name;     // empty unless the line holds a value
        std::string value;
        bool header = false;  // the line is the section's [KEY]
        std::string problem;  // why the line cannot be used; empty when it can
    };
    // Why a value not found in `key` is missing: the complaint of a line
    // that may hold it, or NotFound.
    SysError missing(const std::string& key) const;

    std::vector<Line> lines_;
    // The complaint of the first line in no known section, if any.
    std::string unplaced_;
};

// Whether `key` and `name` can be written so that the file reads back the
// same: no line breaks or control characters, no ']' in a key, no '=' in a
// name, neither empty nor padded with blanks. The devices section is
// written only through isWritableDevice(): its values are paths.
bool isWritableKey(const std::string& key);
bool isWritableName(const std::string& name);
// Whether `path` can be a devices line's value and read back the same.
bool isWritableDevice(const std::string& path);

// A stored number as 32 bits: "-5" is 0xFFFFFFFB. Nothing when `text` is not
// a decimal number from -2147483648 to 4294967295.
std::optional<uint32_t> parseNumber(const std::string& text);
// How a number is written: as a signed 32-bit decimal.
std::string formatNumber(uint32_t value);

}  // namespace orlant
