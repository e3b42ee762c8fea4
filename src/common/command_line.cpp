/*
 * Holds the options every front end shares as one table. Each row gives the option's name, its
 * value placeholder, its help text and a handler that sets a SharedOptions field. A handler
 * returns an error message, or an empty string when the value is accepted. ParseCommandLine passes
 * the table to ReadOptions, and UsageText builds the help from the same rows, so what is parsed
 * and what is listed cannot drift apart.
 */
#include "common/command_line.h"

#include <charconv>
#include <cstdlib>

namespace orlant {

const std::vector<OptionRow<SharedOptions>>& SharedOptionRows() {
    // The table is built once, on the first call, and every later call returns the same vector.
    static const std::vector<OptionRow<SharedOptions>> rows = {
        {"--help", nullptr, "show this help and exit",
         [](SharedOptions& o, const std::string&) {
             o.help = true;
             return std::string();
         }},
        {"--version", nullptr, "show the program's version and exit",
         [](SharedOptions& o, const std::string&) {
             o.version = true;
             return std::string();
         }},
        {"--port", "N=PATH",
         "open device PATH for COM port N (may be given for each port); PATH may be "
         "auto (the one USB serial adapter plugged in) or serial:NUMBER (the USB adapter "
         "with that serial number, whatever its device is called today)",
         [](SharedOptions& o, const std::string& v) {
             // A repeated --port for the same N replaces the path given earlier.
             if (!parsePortOption(v, o.portOptions.ports)) {
                 return "--port takes N=PATH, N a COM port number from 1 and PATH its device (for "
                        "example 1=/dev/ttyUSB0), not '" + v + "'";
             }
             return std::string();
         }},
        {"--log-file", "PATH", "also append every event log line to PATH",
         [](SharedOptions& o, const std::string& v) {
             // An empty value is refused here, so a set logFile always names something.
             if (v.empty()) return std::string("--log-file needs a file name");
             o.logFile = v;
             return std::string();
         }},
        {"--no-history", nullptr,
         "keep no record of this run's operations in the service history (see also the "
         "settings value History=0)",
         [](SharedOptions& o, const std::string&) {
             o.noHistory = true;
             return std::string();
         }},
        {"--simulate", nullptr, "a simulated readout on the COM ports (no hardware needed)",
         [](SharedOptions& o, const std::string&) {
             o.portOptions.simulate = true;
             return std::string();
         }},
        {"--simulate-on", nullptr,
         "the simulated unit starts switched on, in normal operation, answering frames",
         [](SharedOptions& o, const std::string&) {
             // Like --simulate-auto, this option turns on the plain simulation as well.
             o.portOptions.simulate = true;
             o.portOptions.simulateOn = true;
             return std::string();
         }},
        {"--simulate-auto", "SPEED",
         "the simulated unit powers on into its menu and picks SPEED (115200 or 57600) by "
         "itself, or with \"menu\" picks none (ready for an erase)",
         [](SharedOptions& o, const std::string& v) {
             // Only these three words are accepted, so std::stoul below always sees 115200 or
             // 57600 and never throws.
             if (v != "115200" && v != "57600" && v != "menu") {
                 return std::string("--simulate-auto takes 115200, 57600 or menu");
             }
             o.portOptions.simulate = true;
             o.portOptions.simulateAuto = true;
             // "menu" is stored as speed 0, so the simulated unit picks no speed.
             o.portOptions.simulateSpeed = v == "menu" ? 0 : static_cast<uint32_t>(std::stoul(v));
             return std::string();
         }},
        {"--simulate-time-scale", "F",
         "with --simulate: run the unit and its line F times faster than real time",
         [](SharedOptions& o, const std::string& v) {
             char* end = nullptr;
             double f = std::strtod(v.c_str(), &end);
             // Rejects a value with no number ("x"), one with trailing text ("2x"), and any value
             // outside the range; the negated test also rejects NaN, so "0.5" passes but "nan"
             // does not.
             if (end == v.c_str() || *end != '\0' || !(f >= 0.01 && f <= 10000)) {
                 return std::string("--simulate-time-scale takes a number from 0.01 to 10000");
             }
             o.portOptions.simulateTimeScale = f;
             return std::string();
         }},
    };
    return rows;
}

bool parsePortOption(const std::string& text, std::map<int, std::string>& paths) {
    const size_t equals = text.find('=');
    // Rejects a value with no "=", an empty N ("=x") and an empty PATH ("1=").
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
    int n = 0;
    const char* first = text.data();
    const char* last = first + equals;
    // Only the text before "=" is read. The check on end rejects "1a=x", n < 1 rejects 0 and
    // negative numbers, and a number too large for an int fails through ec.
    auto [end, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || end != last || n < 1) return false;
    // "2=/dev/ttyUSB1" sets paths[2] to "/dev/ttyUSB1"; the path is kept as given, so words such
    // as auto are stored unchanged.
    paths[n] = text.substr(equals + 1);
    return true;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    // Whatever ReadOptions returns becomes the error, and the options it filled in are kept
    // alongside it.
    parsed.error = ReadOptions(SharedOptionRows(), args, parsed.options);
    return parsed;
}

// The option lines come from the same table that the parser reads.
std::string UsageText() {
    return std::string("Usage: ") + ProgramName + " [OPTION]...\n" +
           "Loads software into an Orlant readout over a serial cable.\n\nOptions:\n" +
           OptionLines(SharedOptionRows());
}

std::string VersionText() { return std::string(ProgramName) + " " + ProgramVersion; }

}  // namespace orlant
