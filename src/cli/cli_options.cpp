#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "common/command_line.h"
#include "common/option_table.h"

namespace orlant::cli {

namespace {

using Row = OptionRow<CliOptions>;

std::string flag(bool& field) {
    field = true;
    return {};
}

const Row kOptions[] = {
    {"--help", nullptr, "show this help and exit",
     [](CliOptions& o, const std::string&) { return flag(o.help); }},
    {"--version", nullptr, "show the program's version and exit",
     [](CliOptions& o, const std::string&) { return flag(o.version); }},
    {"--port", "N=PATH", "open device PATH for COM port N (may be given for each port)",
     [](CliOptions& o, const std::string& v) {
         if (!parsePortOption(v, o.portOptions.ports)) {
             return std::string("--port needs N=PATH, for example 1=/dev/ttyUSB0");
         }
         return std::string();
     }},
    {"--com", "N", "use COM port N (default: the one remembered by the window program, else 1)",
     [](CliOptions& o, const std::string& v) {
         int n = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
         if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > 255) {
             return std::string("--com takes a port number from 1 to 255");
         }
         o.com = n;
         return std::string();
     }},
    {"--simulate", nullptr, "a simulated readout on the COM ports (no hardware needed)",
     [](CliOptions& o, const std::string&) { return flag(o.portOptions.simulate); }},
    {"--simulate-on", nullptr,
     "the simulated unit starts switched on, in normal operation, answering frames (for code19 "
     "and monitor)",
     [](CliOptions& o, const std::string&) {
         o.portOptions.simulate = true;
         return flag(o.portOptions.simulateOn);
     }},
    {"--simulate-auto", "SPEED",
     "the simulated unit powers on into its menu and picks SPEED (115200 or 57600) by itself, "
     "or with \"menu\" picks none (ready for an erase)",
     [](CliOptions& o, const std::string& v) {
         if (v != "115200" && v != "57600" && v != "menu") {
             return std::string("--simulate-auto takes 115200, 57600 or menu");
         }
         o.portOptions.simulate = true;
         o.portOptions.simulateAuto = true;
         o.portOptions.simulateSpeed = v == "menu" ? 0 : static_cast<uint32_t>(std::stoul(v));
         return std::string();
     }},
    {"--simulate-time-scale", "F", "run the simulated unit and its line F times faster",
     [](CliOptions& o, const std::string& v) {
         char* end = nullptr;
         double f = std::strtod(v.c_str(), &end);
         if (end == v.c_str() || *end != '\0' || !(f >= 0.01 && f <= 10000)) {
             return std::string("--simulate-time-scale takes a number from 0.01 to 10000");
         }
         o.portOptions.simulateTimeScale = f;
         return std::string();
     }},
    {"--log-file", "PATH", "also append every event log line to PATH",
     [](CliOptions& o, const std::string& v) {
         if (v.empty()) return std::string("--log-file needs a file name");
         o.logFile = v;
         return std::string();
     }},
    {"--trace", nullptr,
     "log every frame sent and received (FRAME OUT, FRAME IN) and the raw bytes the unit sends",
     [](CliOptions& o, const std::string&) { return flag(o.trace); }},
    {"--yes", nullptr, "answer yes to the confirmation questions",
     [](CliOptions& o, const std::string&) { return flag(o.yes); }},
    {"--json", nullptr, "end with one line: a JSON record of the operation",
     [](CliOptions& o, const std::string&) { return flag(o.json); }},
    {"--quiet", nullptr, "print only errors and the final result",
     [](CliOptions& o, const std::string&) { return flag(o.quiet); }},
    {"--baud", "SPEED", "download: the speed picked on the unit, 115200, 57600 or 38400",
     [](CliOptions& o, const std::string& v) {
         if (v != "115200" && v != "57600" && v != "38400") {
             return std::string("--baud takes 115200, 57600 or 38400");
         }
         o.baud = static_cast<uint32_t>(std::stoul(v));
         o.baudGiven = true;
         return std::string();
     }},
    {"--no-wait", nullptr,
     "do not wait for the unit's CTS signals (for lines without modem lines)",
     [](CliOptions& o, const std::string&) { return flag(o.noWait); }},
    {"--seconds", "N", "monitor: stop after N seconds (default: at Ctrl-C)",
     [](CliOptions& o, const std::string& v) {
         int n = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
         if (ec != std::errc() || end != v.data() + v.size() || n < 1 ||
             n > MONITOR_SECONDS_MAX) {
             return "--seconds takes a whole number of seconds from 1 to " +
                    std::to_string(MONITOR_SECONDS_MAX);
         }
         o.seconds = n;
         return std::string();
     }},
};

struct CommandRow {
    const char* name;
    const char* args;
    const char* help;
    Command command;
};

const CommandRow kCommands[] = {
    {"ports", "", "COM1 to COM4: the device each names and whether it opens now", Command::Ports},
    {"download", " software|bootloader [--baud SPEED] [--no-wait]",
     "wait for the unit's menu (CTS), stream the image, wait until the unit has taken it in",
     Command::Download},
    {"erase", " [--no-wait]", "erase the unit's user storage (asks first; --yes answers)",
     Command::Erase},
    {"code19", "",
     "send the unit the frame of code 19 (\"100000\") and show its answer, if one\n"
     "      comes within a second",
     Command::Code19},
    {"monitor", " [--seconds N]",
     "show what the unit sends (its log texts, erase results, resend requests,\n"
     "      unknown frames) until Ctrl-C, or for N seconds",
     Command::Monitor},
};

// The positional words: the command and, for download, the image.
std::string takeWord(CliOptions& o, const std::string& word, int& words) {
    ++words;
    if (words == 1) {
        for (const CommandRow& row : kCommands) {
            if (word == row.name) {
                o.command = row.command;
                return {};
            }
        }
        return "unknown command '" + word + "'";
    }
    if (words == 2 && o.command == Command::Download) {
        if (word != "software" && word != "bootloader") {
            return "download takes software or bootloader, not '" + word + "'";
        }
        o.bootloader = word == "bootloader";
        return {};
    }
    return "unexpected argument '" + word + "'";
}

}  // namespace

ParsedCli ParseCli(const std::vector<std::string>& args) {
    ParsedCli parsed;
    CliOptions& o = parsed.options;
    int words = 0;
    parsed.error = ReadOptions(kOptions, args, o,
                               [&](const std::string& word) { return takeWord(o, word, words); });
    if (!parsed.ok()) return parsed;
    const bool baudGiven = o.baudGiven;
    if (o.help || o.version) return parsed;
    if (o.command == Command::None) {
        parsed.error = "no command given";
    } else if (o.command == Command::Download && words < 2) {
        parsed.error = "download needs software or bootloader";
    } else if (baudGiven && o.command != Command::Download) {
        parsed.error = "--baud belongs to download";
    } else if (o.noWait && o.command != Command::Download && o.command != Command::Erase) {
        parsed.error = "--no-wait belongs to download and erase";
    } else if (o.seconds && o.command != Command::Monitor) {
        parsed.error = "--seconds belongs to monitor";
    }
    return parsed;
}

std::string CliUsage() {
    std::string text = std::string("Usage: ") + CliName + " [OPTION]... COMMAND [ARGS]\n" +
                       "Loads software into an Orlant readout over a serial cable.\n\nCommands:\n";
    for (const CommandRow& row : kCommands) {
        text += std::string("  ") + row.name + row.args + "\n      " + row.help + "\n";
    }
    text += "\nOptions:\n" + OptionLines(kOptions);
    text += "\nExit status:\n"
            "  0    done; for monitor also when Ctrl-C ends it\n"
            "  1    the operation failed; for monitor, the port went away\n"
            "  2    the command line was wrong\n"
            "  3    the port could not be opened\n"
            "  130  stopped by Ctrl-C\n";
    return text;
}

std::string CliVersionText() { return std::string(CliName) + " " + CliVersion; }

}  // namespace orlant::cli
