// The program's command line, read before any window exists, and the
// options every program of the utility shares (the window programs and
// orlant-cli): --help, --version, --port, --log-file, --no-history and
// --simulate*.
//
// Every option is one row of a table (command_line.cpp): its name, the name
// of its value if it takes one, a line of help, and what it sets. The usage
// text is made from the same table, so an option cannot be accepted without
// being documented, or documented without being accepted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/option_table.h"
#include "version.h"

namespace orlant {

constexpr const char* ProgramName = "orlant-download";
constexpr const char* ProgramVersion = ORLANT_VERSION;

// The ports a command line asks for: devices named for COM numbers, or the
// simulated readout on every COM port.
struct PortOptions {
    std::map<int, std::string> ports;  // COM number -> device, from --port N=PATH
    bool simulate = false;             // the simulated readout on every COM port
    bool simulateOn = false;           // the simulated unit starts switched on, in normal operation
    bool simulateAuto = false;         // the simulated unit acts by itself ...
    uint32_t simulateSpeed = 0;        // ... and picks this speed (0: none, stays in its menu)
    double simulateTimeScale = 1.0;    // how much faster than real time it runs
};

// What the shared options set. A program's own options derive from it.
struct SharedOptions {
    bool help = false;
    bool version = false;
    std::optional<std::string> logFile;  // mirror of the event log
    bool noHistory = false;              // no line in the service history for this run
    PortOptions portOptions;
};

// The shared options' rows, in the order the usage lists them.
const std::vector<OptionRow<SharedOptions>>& SharedOptionRows();

// A program's table: the shared rows, then `own`. `Options` derives from
// SharedOptions.
template <typename Options>
std::vector<OptionRow<Options>> WithSharedRows(const std::vector<OptionRow<Options>>& own) {
    std::vector<OptionRow<Options>> rows;
    for (const OptionRow<SharedOptions>& shared : SharedOptionRows()) {
        rows.push_back({shared.name, shared.value, shared.help,
                        [apply = shared.apply](Options& options, const std::string& value) {
                            return apply(options, value);
                        }});
    }
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

// The window programs' command line: the shared options alone.
struct ParsedCommandLine {
    SharedOptions options;
    std::string error;  // empty when the line was understood
    bool ok() const { return error.empty(); }
};

// Reads the value of a --port option, "N=PATH" with N from 1 up and a
// non-empty PATH, into `paths`. False, leaving `paths` alone, otherwise.
bool parsePortOption(const std::string& text, std::map<int, std::string>& paths);

// `args` excludes the program name. Values follow their option as the next
// argument or after '=' ("--log-file=x.log").
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// "Usage: ..." and one line per option.
std::string UsageText();
// "orlant-download 1.1.0".
std::string VersionText();

// What the program's exit code is for each way a command line can end it.
constexpr int EXIT_USAGE = 2;

}  // namespace orlant
