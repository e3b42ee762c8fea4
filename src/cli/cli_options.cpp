/*
 * Turns orlant-cli's argument list into a CliOptions and writes its usage text. ReadOptions walks
 * the arguments; each option goes to its row in optionRows(), and every other word goes to
 * takeWord. takeWord picks the command from kCommands and, for nlec, send and get, passes the rest
 * to takeTransferWord, which picks from kTransfers. Each row and each word handler returns an
 * error text, and an empty text means the item was taken. ParseCli then applies the defaults that
 * depend on more than one option and checks which options fit the chosen command. The same tables
 * feed CliUsage, so the help text lists exactly what the parser accepts.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "cli/record.h"
#include "common/command_line.h"
#include "platform/ids.h"
#include "platform/timing.h"
#include "transfers/service_transfers.h"

namespace orlant::cli {

namespace {

using Row = OptionRow<CliOptions>;

// Sets a boolean option. The empty string it returns tells ReadOptions the option was accepted, as
// every row's handler does.
std::string flag(bool& field) {
    field = true;
    return {};
}

// orlant-cli's table: the shared rows, then its own.
const std::vector<Row>& optionRows() {
    // Each row holds the option's name, its argument's placeholder (null for a bare flag), its
    // help line and a handler that stores the value or returns the complaint.
    static const std::vector<Row> rows = WithSharedRows<CliOptions>({
    {"--com", "N",
     "use COM port N (default: the N of --port N=PATH when that is given once, else the port "
     "remembered by the window program, else 1)",
     [](CliOptions& o, const std::string& v) {
         int n = 0;
         // from_chars must use up the whole text, so "3x" or " 3" is refused. A value too big for
         // int sets ec and is refused as well, and 0 or 256 fail the range check.
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
         if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > 255) {
             return std::string("--com takes a port number from 1 to 255");
         }
         o.com = n;
         return std::string();
     }},
    {"--trace", nullptr,
     "log every frame sent and received (FRAME OUT, FRAME IN) and the raw bytes the unit sends",
     [](CliOptions& o, const std::string&) { return flag(o.trace); }},
    {"--yes", nullptr, "answer yes to the confirmation questions",
     [](CliOptions& o, const std::string&) { return flag(o.yes); }},
    {"--json", nullptr,
     "end with one line: a JSON record of the operation (its result: see JSON results "
     "below)",
     [](CliOptions& o, const std::string&) { return flag(o.json); }},
    {"--quiet", nullptr, "print only errors and the final result",
     [](CliOptions& o, const std::string&) { return flag(o.quiet); }},
    {"--unit", "TEXT",
     "the unit's name or serial number, as the operator knows it: written with the "
     "operation in the service history",
     [](CliOptions& o, const std::string& v) {
         // The limit is counted in bytes of the string, not in displayed characters.
         if (v.empty() || v.size() > UNIT_NAME_MAX) {
             return "--unit takes a name of 1 to " + std::to_string(UNIT_NAME_MAX) + " characters";
         }
         o.unit = v;
         return std::string();
     }},
    {"--baud", "SPEED",
     "download: the speed picked on the unit, 115200, 57600 or 38400 (default: 115200; "
     "with --no-wait the software image goes at 38400)",
     [](CliOptions& o, const std::string& v) {
         // Only these three exact spellings pass, so "0115200" is refused. That is why the stoul
         // below cannot throw.
         if (v != "115200" && v != "57600" && v != "38400") {
             return std::string("--baud takes 115200, 57600 or 38400");
         }
         o.baud = static_cast<uint32_t>(std::stoul(v));
         // Kept apart from baud because baud already holds 115200 by default, so the value alone
         // cannot show whether --baud was typed.
         o.baudGiven = true;
         return std::string();
     }},
    {"--no-wait", nullptr,
     "do not wait for the unit's CTS signals (for lines without modem lines): the software "
     "image is streamed at 38400, the bootloader at 115200",
     [](CliOptions& o, const std::string&) { return flag(o.noWait); }},
    {"--seconds", "N", "monitor: stop after N seconds (default: at Ctrl-C)",
     [](CliOptions& o, const std::string& v) {
         int n = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
         // Parsed like --com: the whole text must be digits, and too large a value is refused
         // rather than wrapped.
         if (ec != std::errc() || end != v.data() + v.size() || n < 1 ||
             n > MONITOR_SECONDS_MAX) {
             return "--seconds takes a whole number of seconds from 1 to " +
                    std::to_string(MONITOR_SECONDS_MAX);
         }
         o.seconds = n;
         return std::string();
     }},
    {"--found", nullptr,
     "ports: list only the serial devices present, opening none (for scripts and "
     "completion)",
     [](CliOptions& o, const std::string&) {
         o.foundOnly = true;
         return std::string();
     }},
    {"--last", "N",
     // The default is HISTORY_LAST_DEFAULT.
     "history: show the newest N lines, or all of them with \"all\" (default: 20)",
     [](CliOptions& o, const std::string& v) {
         if (v == "all") {
             // 0 stands for every line. Because last is an optional, "--last all" still counts as
             // given when ParseCli checks that --last belongs to history.
             o.last = 0;
             return std::string();
         }
         int n = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
         if (ec != std::errc() || end != v.data() + v.size() || n < 1) {
             return std::string("--last takes a number of lines from 1, or all");
         }
         o.last = n;
         return std::string();
     }},
    });
    return rows;
}

// One command of the command line: the word that selects it, its argument summary and help for the
// usage text, and the Command it sets. The help texts put six spaces after each newline to line up
// with the indent CliUsage gives the first line.
struct CommandRow {
    const char* name;
    const char* args;
    const char* help;
    Command command;
};

// nlec, send and get all map to Command::Transfer. They are told apart later by the verb that
// takeWord keeps, matched against kTransfers.
const CommandRow kCommands[] = {
    {"ports", " [--found]",
     "the serial devices present (device, by-id name, description, USB ids,\n"
     "      serial number, driver, the Com buttons that lead to each), then COM1\n"
     "      to COM4: the device each names and whether it opens now",
     Command::Ports},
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
    {"nlec", " send|get FILE",
     "send the NLEC table in text FILE to the unit, or fetch the unit's table\n"
     "      into FILE (written with CR LF line ends)",
     Command::Transfer},
    {"send", " bitmap|settings|program FILE",
     "send FILE to the unit; a bitmap FILE is a text of hexadecimal byte values,\n"
     "      each with a lower-case x before it (0x1F, 0xa0, ...)",
     Command::Transfer},
    {"get", " settings FILE | program NAME FILE",
     "fetch the unit's settings, or its program NAME, into FILE", Command::Transfer},
    {"history", " [--last N] [--json]",
     "show the service history, newest last: each operation on a unit, by this\n"
     "      program or the window, with its time, unit, command, image or file and\n"
     "      result; with --json its lines as a JSON array",
     Command::History},
};

// The service transfers, by the words that name them.
constexpr TransferCommand kTransfers[] = {
    // verb, what, command, nlec, sends, named
    {"nlec", "send", ID_NLEC_SEND_OR_HALT, true, true, false},
    {"nlec", "get", ID_NLEC_RECEIVE, true, false, false},
    {"send", "bitmap", ID_SEND_BITMAP, false, true, false},
    {"send", "settings", ID_SEND_SETTINGS, false, true, false},
    {"send", "program", ID_SEND_PROGRAM, false, true, false},
    {"get", "settings", ID_RECEIVE_SETTINGS, false, false, false},
    {"get", "program", ID_RECEIVE_PROGRAM, false, false, true},
};

// "send or get" for nlec, "bitmap, settings or program" for send, ...
std::string transferChoices(const std::string& verb) {
    // Keeps the table's order. For "send" this gathers bitmap, settings, program, and the loop
    // below joins them as "bitmap, settings or program". For "nlec" the two words give "send or
    // get".
    std::vector<std::string> whats;
    for (const TransferCommand& t : kTransfers) {
        if (verb == t.verb) whats.push_back(t.what);
    }
    std::string text;
    for (size_t i = 0; i < whats.size(); ++i) {
        // Puts " or " before the last word and ", " before the others. With three words: i=1 gives
        // ", " (2 is not 3), and i=2 gives " or " (3 equals 3).
        if (i > 0) text += i + 1 == whats.size() ? " or " : ", ";
        text += whats[i];
    }
    return text;
}

// The words after "nlec", "send" or "get": what, then [NAME] FILE.
std::string takeTransferWord(CliOptions& o, const std::string& verb, const std::string& word,
                             int words) {
    // The second positional word chooses the transfer. The pointer is into the static kTransfers
    // array, so it stays valid after parsing.
    if (words == 2) {
        for (const TransferCommand& t : kTransfers) {
            if (verb == t.verb && word == t.what) {
                o.transfer = &t;
                return {};
            }
        }
        return verb + " takes " + transferChoices(verb) + ", not '" + word + "'";
    }
    // Positions counted from the command word. "get program NAME FILE" has the name at 3 and the
    // file at 4. An unnamed transfer has its file at 3, and nameAt 0 can never match because words
    // is at least 3 here. Later words assume word 2 set o.transfer.
    const int nameAt = o.transfer->named ? 3 : 0;
    const int fileAt = o.transfer->named ? 4 : 3;
    if (words == nameAt) {
        if (word.empty()) return "the program's NAME is empty";
        if (word.size() > PROGRAM_NAME_MAX) {
            return "the unit's program names have at most " + std::to_string(PROGRAM_NAME_MAX) +
                   " characters";
        }
        o.programName = word;
        return {};
    }
    if (words == fileAt) {
        if (word.empty()) return "the FILE name is empty";
        o.file = word;
        return {};
    }
    // For example, a fourth word after "send bitmap FILE", or a fifth after "get program NAME
    // FILE".
    return "unexpected argument '" + word + "'";
}

// What a transfer's command line still lacks; empty when it is whole.
std::string transferMissing(const CliOptions& o, const std::string& verb, int words) {
    // Called once all words are read. "get program" alone (words=2) gives "get program needs the
    // program's NAME and a FILE", and "send settings" alone gives "send settings needs a FILE".
    if (o.transfer == nullptr) return verb + " needs " + transferChoices(verb);
    const std::string what = verb + " " + o.transfer->what;
    if (o.transfer->named && words < 3) return what + " needs the program's NAME and a FILE";
    if (words < (o.transfer->named ? 4 : 3)) return what + " needs a FILE";
    return {};
}

// The positional words: the command and, for download, the image; for a
// transfer, what is sent or fetched, the program's name and the file.
std::string takeWord(CliOptions& o, const std::string& word, int& words, std::string& verb) {
    // Counts the command word as 1, so later positions line up with the indices used in
    // takeTransferWord.
    ++words;
    if (words == 1) {
        for (const CommandRow& row : kCommands) {
            if (word == row.name) {
                o.command = row.command;
                // The verb is kept so that the transfer words can be matched against kTransfers
                // and named in messages.
                verb = word;
                return {};
            }
        }
        return "unknown command '" + word + "'";
    }
    if (o.command == Command::Transfer) return takeTransferWord(o, verb, word, words);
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
    std::string verb;
    // Options go to their rows. Every other word goes through takeWord, which shares words and
    // verb across calls.
    parsed.error = ReadOptions(optionRows(), args, o, [&](const std::string& word) {
        return takeWord(o, word, words, verb);
    });
    // A word or option that was refused ends parsing; the checks below assume a well-formed line.
    if (!parsed.ok()) return parsed;
    const bool baudGiven = o.baudGiven;
    // --help and --version need no command, so the command checks below are skipped for them.
    if (o.help || o.version) return parsed;
    // Without the unit's CTS the guide's 115 200 and 57 600 buttons cannot
    // be used: the image is streamed at 38 400, the bootloader loaded at
    // 115 200.
    if (o.command == Command::Download && o.noWait && !baudGiven && !o.bootloader) {
        // Done before the checks so that "download software --no-wait" passes the 38400 test
        // below. A bootloader download keeps the default speed, which is the one the bootloader is
        // loaded at with --no-wait.
        o.baud = FRAME_BAUD;
    }
    // An else-if chain, so only the first problem found is reported.
    if (o.command == Command::None) {
        parsed.error = "no command given";
    } else if (o.command == Command::Download && words < 2) {
        parsed.error = "download needs software or bootloader";
    } else if (o.command == Command::Transfer && !transferMissing(o, verb, words).empty()) {
        parsed.error = transferMissing(o, verb, words);
    } else if (baudGiven && o.command != Command::Download) {
        parsed.error = "--baud belongs to download";
    } else if (o.noWait && o.command != Command::Download && o.command != Command::Erase) {
        parsed.error = "--no-wait belongs to download and erase";
    } else if (o.seconds && o.command != Command::Monitor) {
        parsed.error = "--seconds belongs to monitor";
    } else if (o.foundOnly && o.command != Command::Ports) {
        parsed.error = "--found belongs to ports";
    } else if (o.last && o.command != Command::History) {
        parsed.error = "--last belongs to history";
    } else if (o.command == Command::Download && o.noWait && o.baud != FRAME_BAUD &&
               !LoadsBootloaderAlone(o)) {
        parsed.error =
            "with --no-wait the image goes at 38400, or the bootloader at 115200: the guide's "
            "115 200 and 57 600 buttons wait for the unit's CTS";
    }
    return parsed;
}

std::optional<int> ChosenCom(const CliOptions& options) {
    // --com takes precedence over --port. Only a single --port entry names the COM number it maps.
    if (options.com) return options.com;
    if (options.portOptions.ports.size() == 1) return options.portOptions.ports.begin()->first;
    return std::nullopt;
}

bool LoadsBootloaderAlone(const CliOptions& options) {
    // Only the bootloader image streamed without CTS at the fast speed counts; a bootloader
    // download that waits for CTS does not ask first.
    return options.command == Command::Download && options.bootloader && options.noWait &&
           options.baud == DOWNLOAD_BAUD_FAST;
}

bool AsksFirst(const CliOptions& options) {
    // The erase always asks. A download asks only when it loads the bootloader on its own.
    return options.command == Command::Erase || LoadsBootloaderAlone(options);
}

int InterruptExitCode(Interrupt interrupt) {
    switch (interrupt) {
    case Interrupt::HangUp: return EXIT_HANGUP;
    case Interrupt::Terminate: return EXIT_TERMINATED;
    // SIGINT and any other interrupt value both give 130.
    default: return EXIT_INTERRUPTED;
    }
}

std::string CliUsage() {
    std::string text = std::string("Usage: ") + CliName + " [OPTION]... COMMAND [ARGS]\n" +
                       "Loads software into an Orlant readout over a serial cable.\n\nCommands:\n";
    for (const CommandRow& row : kCommands) {
        // Each command is printed as "  name args", then its help on a new line indented six
        // spaces.
        text += std::string("  ") + row.name + row.args + "\n      " + row.help + "\n";
    }
    text += "\nOptions:\n" + OptionLines(optionRows());
    text += "\nExit status:\n"
            "  0    done; for monitor also when Ctrl-C ends it; for a transfer, the unit\n"
            "       confirmed the sum of what was sent, or said the fetch was complete\n"
            "       (for a file, with all the bytes it had announced)\n"
            "  1    the operation failed; for monitor, the port went away; for a transfer,\n"
            "       the unit refused it, the sums differed, the unit stopped answering\n"
            "       (six resends), the port went away (a fetch keeps what had arrived\n"
            "       as FILE.part), or the FILE could not be opened or created\n"
            "  2    the command line was wrong, or the command asks first and there was\n"
            "       no --yes and no terminal\n"
            "  3    the port could not be opened\n"
            "  129  stopped by a hang-up (SIGHUP: the terminal or SSH session went away)\n"
            "  130  stopped by Ctrl-C (SIGINT)\n"
            "  143  stopped by SIGTERM\n"
            "       Each stop ends the operation as its Stop button would (a transfer is\n"
            "       halted, a fetch keeps what had arrived as FILE.part), then prints\n"
            "       its last lines and the --json record. A monitor ended by Ctrl-C\n"
            "       exits 0.\n";
    text += "\nJSON results (--json):\n";
    constexpr size_t WORD_WIDTH = 17;
    for (const ResultRow& row : Results()) {
        std::string word = row.word;
        // Pads the result word to 17 columns so that every meaning starts in the same column. A
        // longer word is cut to 17.
        word.resize(WORD_WIDTH, ' ');
        std::string meaning = row.meaning;
        for (size_t at = 0; (at = meaning.find('\n', at)) != std::string::npos;) {
            // Indents each continuation line of a meaning by 19 spaces (two plus the word's width)
            // so it lines up under the first line. The jump of 3 + WORD_WIDTH skips the newline
            // and the 19 inserted spaces, so the next search starts past them.
            meaning.insert(at + 1, std::string(2 + WORD_WIDTH, ' '));
            at += 3 + WORD_WIDTH;
        }
        text += "  " + word + meaning + "\n";
    }
    return text;
}

std::string CliVersionText() { return std::string(CliName) + " " + ProgramVersion; }

}  // namespace orlant::cli
