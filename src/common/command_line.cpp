#include "common/command_line.h"

#include <charconv>
#include <cstdlib>

#include "common/option_table.h"

namespace orlant {

namespace {

using Row = OptionRow<CommandLine>;

const Row kOptions[] = {
    {"--help", nullptr, "show this help and exit",
     [](CommandLine& o, const std::string&) {
         o.help = true;
         return std::string();
     }},
    {"--version", nullptr, "show the program's version and exit",
     [](CommandLine& o, const std::string&) {
         o.version = true;
         return std::string();
     }},
    {"--log-file", "PATH", "also append every event log line to PATH",
     [](CommandLine& o, const std::string& v) {
         if (v.empty()) return std::string("--log-file needs a file name");
         o.logFile = v;
         return std::string();
     }},
    {"--port", "N=PATH", "open device PATH for COM port N (may be given for each port)",
     [](CommandLine& o, const std::string& v) {
         if (!parsePortOption(v, o.ports)) {
             return "--port takes N=PATH, N a COM port number from 1 and PATH its device (for "
                    "example 1=/dev/ttyUSB0), not '" + v + "'";
         }
         return std::string();
     }},
    {"--simulate", nullptr, "attach a simulated readout to the COM ports (no hardware needed)",
     [](CommandLine& o, const std::string&) {
         o.simulate = true;
         return std::string();
     }},
    {"--simulate-on", nullptr,
     "with --simulate: the unit starts switched on, in normal operation, answering frames",
     [](CommandLine& o, const std::string&) {
         o.simulate = true;
         o.simulateOn = true;
         return std::string();
     }},
    {"--simulate-auto", "SPEED",
     "with --simulate: the unit powers on into its menu and picks SPEED (115200 or 57600) by itself",
     [](CommandLine& o, const std::string& v) {
         if (v != "115200" && v != "57600") return std::string("--simulate-auto takes 115200 or 57600");
         o.simulate = true;
         o.simulateAuto = static_cast<uint32_t>(std::stoul(v));
         return std::string();
     }},
    {"--simulate-time-scale", "F",
     "with --simulate: run the unit and its line F times faster than real time",
     [](CommandLine& o, const std::string& v) {
         char* end = nullptr;
         double f = std::strtod(v.c_str(), &end);
         if (end == v.c_str() || *end != '\0' || !(f >= 0.01 && f <= 10000)) {
             return std::string("--simulate-time-scale takes a number from 0.01 to 10000");
         }
         o.simulateTimeScale = f;
         return std::string();
     }},
};

}  // namespace

bool parsePortOption(const std::string& text, std::map<int, std::string>& paths) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
    int n = 0;
    const char* first = text.data();
    const char* last = first + equals;
    auto [end, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || end != last || n < 1) return false;
    paths[n] = text.substr(equals + 1);
    return true;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    parsed.error = ReadOptions(kOptions, args, parsed.options);
    return parsed;
}

std::string UsageText() {
    return std::string("Usage: ") + ProgramName + " [OPTION]...\n" +
           "Loads software into an Orlant readout over a serial cable.\n\nOptions:\n" +
           OptionLines(kOptions);
}

std::string VersionText() { return std::string(ProgramName) + " " + ProgramVersion; }

}  // namespace orlant
