// orlant-cli's command line: global options, one command, its arguments.
//
// Every option is one row of a table: the rows every program shares
// (common/command_line.h), then orlant-cli's own (cli_options.cpp). The
// usage text is made from the same table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "platform/console.h"
#include "services/front_end_services.h"

namespace orlant::cli {

constexpr const char* CliName = "orlant-cli";

enum class Command { None, Ports, Download, Erase, Code19, Monitor, Transfer, History };

// A service transfer as the command line names it: "nlec send", "send
// settings", "get program", ... and the service command it starts.
struct TransferCommand {
    const char* verb;  // nlec, send, get
    const char* what;  // send or get (nlec); bitmap, settings or program
    int command;       // the service command (ID_SEND_BITMAP, ...)
    bool nlec;         // the NLEC table, a text; else a file
    bool sends;        // to the unit; else from it
    bool named;        // the unit's program is fetched by name
};

// The shared options (help, version, log file, ports), then orlant-cli's own.
struct CliOptions : SharedOptions {
    std::optional<int> com;              // the COM number; the remembered one when empty
    bool trace = false;                  // the trace: frames both ways, raw bytes received
    bool yes = false;                    // answers the confirmation boxes with yes
    bool json = false;                   // a final JSON record of the operation
    bool quiet = false;                  // only errors and the final result
    std::string unit;                    // the operator's name for the unit, for the history
    Command command = Command::None;
    bool bootloader = false;  // download: the bootloader image, else the software
    uint32_t baud = 115200;   // download: the speed the unit was set to (--no-wait
                              // with the software image: 38400 unless given)
    bool baudGiven = false;   // --baud was given (it belongs to download)
    bool noWait = false;      // download, erase: do not wait for CTS
    std::optional<int> seconds;  // monitor: how long to listen; until Ctrl-C when empty
    const TransferCommand* transfer = nullptr;  // nlec, send, get: which one
    std::string programName;                    // get program: the name on the unit
    std::string file;                           // nlec, send, get: the file sent or written
    std::optional<int> last;  // history: the newest N lines; 0: all of them
    bool foundOnly = false;   // ports: the devices present only, no port opened
};

struct ParsedCli {
    CliOptions options;
    std::string error;  // empty when the line was understood
    bool ok() const { return error.empty(); }
};

// `args` excludes the program name.
ParsedCli ParseCli(const std::vector<std::string>& args);

// The COM number the command uses in place of the one the window program
// remembered: --com N, else the N of --port N=PATH when that is given once
// (a technician who names one device means that device); none otherwise.
std::optional<int> ChosenCom(const CliOptions& options);
// download loads the bootloader as "Load bootloader" does (with --no-wait at
// 115200), which asks first, as the erase does.
bool LoadsBootloaderAlone(const CliOptions& options);
bool AsksFirst(const CliOptions& options);
std::string CliUsage();
std::string CliVersionText();  // "orlant-cli 1.1.0"

// monitor --seconds takes 1 to this; longer runs end with Ctrl-C.
constexpr int MONITOR_SECONDS_MAX = 1000000;
// history shows this many of the newest lines unless --last says.
constexpr int HISTORY_LAST_DEFAULT = 20;
// The longest name --unit takes.
constexpr size_t UNIT_NAME_MAX = 200;

// The program's exit codes.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_BAD_USAGE = 2;
constexpr int EXIT_NO_PORT = 3;
// Stopped from outside: 128 and the signal's number, as a shell reports it.
constexpr int EXIT_HANGUP = 129;       // SIGHUP: the terminal went away
constexpr int EXIT_INTERRUPTED = 130;  // SIGINT: Ctrl-C
constexpr int EXIT_TERMINATED = 143;   // SIGTERM

// The exit code of a command stopped by `interrupt` (not None).
int InterruptExitCode(Interrupt interrupt);

}  // namespace orlant::cli
