// orlant-readout-sim: the simulated readout on a pseudo-terminal, for
// running the program (or a test) against it across a process boundary.
//
// Principles of operation: the program opens the pseudo-terminal's slave
// side as its serial port; this tool holds the master side. Bytes the
// program writes are taken off the master only as fast as the line would
// carry them at the speed the program set on the slave (termios), so the
// program's writes back up as they would on a real port; the unit's answers
// are written to the master once the line has carried them. One thread: a
// ppoll() on the master and stdin, with a timeout until the unit's next
// event, and SIGINT/SIGTERM unblocked only inside that ppoll(). In normal
// operation the unit answers the program's packet frames (FramePeer);
// faults and frames of its own accord are asked for on the command line and
// on stdin.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/option_table.h"
#include "platform/posix/termios_settings.h"
#include "sim/frame_peer.h"
#include "sim/sim_line.h"
#include "sim/unit_time.h"

namespace {

using namespace orlant;
using namespace orlant::sim;

// Printed before the lines OptionLines makes of kOptions, and HELP_TAIL after them, by
// parseOptions().
const char* const HELP_HEAD = R"(Usage: orlant-readout-sim [options]

Runs a simulated Orlant readout on a pseudo-terminal and prints the path of
its slave side; point the program's COM port at that path (or at --link).

Options:
)";

const char* const HELP_TAIL = R"(
While it runs, lines on standard input work the unit's keys:
  power   the power switch        c      hold or release "C"
  1, 2    the menu's speed keys   enter  ENTER (restart)
  show    print the display       files  print what the unit stores
and, in normal operation, its packet frames:
  corrupt [N]        alter byte N (default: the last) of the next answer
  drop [N]           lose byte N (default: the last) of the next answer
  complain 1|2       answer the next frame with code 1 (bad checksum) or 2
                     (waited in vain) instead, and ignore it
  silent             stop answering, or answer again
  delay MS           answer MS milliseconds late (0: at once)
  refuse [TEXT]      refuse files sent to the unit with TEXT (none: take them)
  log TEXT           send TEXT as a log text (code 3) now
  erase-result [T]   send the erase result (code 15) now: "0" (done) unless
                     a reason T is given

The tool prints what the unit shows and does: display changes, the count of
a download, the end of an erase, the tables and files it took or sent.

Pseudo-terminals have no modem lines, so the unit's CTS (its "on and ready"
signal) cannot be seen through a pty: a program reading the modem status
gets "unreadable". Use the program's --simulate for that.
SIGINT and SIGTERM end the tool cleanly.
)";

// Filled by ReadOptions through the handlers in kOptions; each default holds when its option is
// absent. An absent speed means 115200 for --auto (settingsFrom) and no key pressed for --menu.
struct Options {
    bool help = false;
    std::string link;
    bool autoActs = false;
    bool menu = false;
    std::optional<uint32_t> speed;
    uint64_t eraseMs = 50000;
    double timeScale = 1.0;
    bool quiet = false;
    bool on = false;
    FaultSettings faults;
    PeerFaults peerFaults;
};

// The handlers' convention: an empty string means the value was taken, any other text is the
// complaint.
std::string setFlag(bool& flag) {
    flag = true;
    return {};
}

// A count or a time: digits only.
std::string setNumber(uint64_t& number, const std::string& value, const char* option) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
    // Rejects an empty value, a leading minus (which strtoull would otherwise take and negate into
    // a huge count) and anything after the digits: "12ms" leaves end at 'm' and complains.
    if (value.empty() || value[0] == '-' || *end != '\0') {
        return std::string(option) + " takes a number";
    }
    number = n;
    return {};
}

std::string setEvery(uint32_t& every, const std::string& value, const char* option) {
    uint64_t n = 0;
    std::string complaint = setNumber(n, value, option);
    // A value above UINT32_MAX complains and leaves `every` as it was.
    if (complaint.empty() && n > UINT32_MAX) complaint = std::string(option) + ": too large";
    if (complaint.empty()) every = static_cast<uint32_t>(n);
    return complaint;
}

// Each row: the option, the name of its value (nullptr for a flag, whose handler ignores the
// value), its help text, and the handler.
const OptionRow<Options> kOptions[] = {
    {"--link", "PATH",
     "also make a symbolic link PATH to the pseudo-terminal (removed again at exit)",
     [](Options& o, const std::string& v) {
         o.link = v;
         return std::string();
     }},
    {"--auto", nullptr,
     "the unit acts by itself: it powers on with \"C\" held into the bootloader menu, picks the "
     "--speed, and restarts with ENTER (C held) a few seconds after a download or erase",
     [](Options& o, const std::string&) { return setFlag(o.autoActs); }},
    {"--menu", nullptr,
     "start switched on in the bootloader menu without a speed picked, where the unit takes the "
     "erase request 0x07 0x06 at 115200 baud (with --speed: that speed picked)",
     [](Options& o, const std::string&) { return setFlag(o.menu); }},
    {"--speed", "S", "115200 (menu key \"1\") or 57600 (menu key \"2\"); 115200 unless given",
     [](Options& o, const std::string& v) {
         if (v != "115200" && v != "57600") return std::string("--speed takes 115200 or 57600");
         // stoul cannot fail here, since only the two strings above get this far.
         o.speed = static_cast<uint32_t>(std::stoul(v));
         return std::string();
     }},
    {"--erase-ms", "N", "how long the erase takes, in the unit's milliseconds (default 50000)",
     [](Options& o, const std::string& v) {
         char* end = nullptr;
         o.eraseMs = std::strtoull(v.c_str(), &end, 10);
         if (v.empty() || *end != '\0') return std::string("--erase-ms takes a number of milliseconds");
         return std::string();
     }},
    {"--time-scale", "F",
     "run the unit and the line F times faster than real time (default 1; tests use 1000)",
     [](Options& o, const std::string& v) {
         char* end = nullptr;
         o.timeScale = std::strtod(v.c_str(), &end);
         if (v.empty() || *end != '\0' || !(o.timeScale > 0)) {
             return std::string("--time-scale takes a number above 0");
         }
         return std::string();
     }},
    {"--on", nullptr,
     "start switched on in normal operation, where the unit answers the program's packet frames",
     [](Options& o, const std::string&) { return setFlag(o.on); }},
    {"--silent", nullptr, "the unit never answers (it still takes frames in)",
     [](Options& o, const std::string&) { return setFlag(o.faults.silent); }},
    {"--answer-delay-ms", "N", "every answer comes N of the unit's milliseconds late",
     [](Options& o, const std::string& v) {
         uint64_t ms = 0;
         std::string complaint = setNumber(ms, v, "--answer-delay-ms");
         // The unit's time is kept in microseconds, so 250 ms becomes 250 000.
         o.faults.answerDelayUs = ms * 1000;
         return complaint;
     }},
    {"--drop-every", "N", "every Nth byte the unit sends is lost on the wire",
     [](Options& o, const std::string& v) {
         return setEvery(o.faults.fromUnit.dropEvery, v, "--drop-every");
     }},
    {"--corrupt-every", "N", "every Nth byte the unit sends arrives altered",
     [](Options& o, const std::string& v) {
         return setEvery(o.faults.fromUnit.corruptEvery, v, "--corrupt-every");
     }},
    {"--drop-per-million", "N",
     "a noisy line: N bytes in a million are lost at random, both ways (5000 is 0.5 %)",
     [](Options& o, const std::string& v) {
         std::string complaint = setEvery(o.faults.toUnit.dropPerMillion, v, "--drop-per-million");
         // The one rate is copied to the unit's direction, so the noise hits both ways alike.
         o.faults.fromUnit.dropPerMillion = o.faults.toUnit.dropPerMillion;
         return complaint;
     }},
    {"--corrupt-per-million", "N",
     "a noisy line: N bytes in a million arrive altered at random, both ways (10000 is 1 %)",
     [](Options& o, const std::string& v) {
         std::string complaint =
             setEvery(o.faults.toUnit.corruptPerMillion, v, "--corrupt-per-million");
         o.faults.fromUnit.corruptPerMillion = o.faults.toUnit.corruptPerMillion;
         return complaint;
     }},
    {"--seed", "N", "where the random faults start (default 1): the same seed repeats a run",
     [](Options& o, const std::string& v) { return setNumber(o.faults.seed, v, "--seed"); }},
    {"--refuse-files", "TEXT", "refuse every file sent to the unit (code 13) with TEXT",
     [](Options& o, const std::string& v) {
         if (v.empty()) return std::string("--refuse-files needs a text");
         o.peerFaults.refuseFiles = v;
         return std::string();
     }},
    {"--refuse-nlec", nullptr, "refuse every NLEC table transfer (code 8)",
     [](Options& o, const std::string&) { return setFlag(o.peerFaults.refuseNlec); }},
    {"--quiet", nullptr, "print nothing but the pseudo-terminal's path",
     [](Options& o, const std::string&) { return setFlag(o.quiet); }},
    {"--help", nullptr, "this text", [](Options& o, const std::string&) { return setFlag(o.help); }},
};

// Set only by the handler; the main loop tests it at each turn.
volatile sig_atomic_t stopRequested = 0;
void onStopSignal(int) { stopRequested = 1; }

[[noreturn]] void usage(const std::string& complaint) {
    std::fprintf(stderr, "orlant-readout-sim: %s\nTry --help.\n", complaint.c_str());
    // Exit code 2 for any usage error.
    std::exit(2);
}

Options parseOptions(int argc, char** argv) {
    Options o;
    const std::string complaint =
        ReadOptions(kOptions, std::vector<std::string>(argv + 1, argv + argc), o);
    if (!complaint.empty()) usage(complaint);
    // Help is printed only after all options were read, so a bad option complains even together
    // with --help.
    if (o.help) {
        std::fputs(HELP_HEAD, stdout);
        std::fputs(OptionLines(kOptions).c_str(), stdout);
        std::fputs(HELP_TAIL, stdout);
        std::exit(0);
    }
    return o;
}

[[noreturn]] void fail(const std::string& what) {
    // Reads errno, so it must be called straight after the call that failed.
    std::fprintf(stderr, "orlant-readout-sim: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

uint32_t baudOf(speed_t speed) {
    const uint32_t baud = baudOfTermiosSpeed(speed);
    // baudOfTermiosSpeed gives 0 for a speed it does not know, and that falls back to 38400.
    return baud != 0 ? baud : 38400;  // a speed no serial port of the program uses
}

// The line settings the program put on the slave side.
LineSettings settingsOf(int slaveFd, const LineSettings& fallback) {
    termios t{};
    if (tcgetattr(slaveFd, &t) != 0) return fallback;
    LineSettings s;
    s.baud = baudOf(cfgetospeed(&t));
    const tcflag_t size = t.c_cflag & CSIZE;
    // Any CSIZE value other than CS5, CS6 or CS7 counts as 8 data bits.
    s.byteSize = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    // A pseudo-terminal cannot keep PARENB (the kernel clears it), so a
    // program that asks for odd parity leaves PARODD alone: that still
    // means 8O1, eleven bit times a byte on the unit's line.
    s.parity = (t.c_cflag & PARODD) != 0   ? LINE_PARITY_ODD
               : (t.c_cflag & PARENB) != 0 ? LINE_PARITY_EVEN
                                           : LINE_PARITY_NONE;
    // Two stop bits only when CSTOPB is set.
    s.stopBits = (t.c_cflag & CSTOPB) != 0 ? STOPBITS_TWO : STOPBITS_ONE;
    return s;
}

// Opens the pty pair; the slave stays open here too, so the master does not
// see a hang-up each time the program closes its port. The slave starts raw
// at 38400 8O1, so nothing is echoed before the program sets it up.
void openPty(int& master, int& slave, std::string& path) {
    // O_NOCTTY keeps the pty from becoming the tool's controlling terminal; O_CLOEXEC keeps it out
    // of any child.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("posix_openpt");
    const char* name = ptsname(master);
    if (name == nullptr) fail("ptsname");
    path = name;
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) fail("open " + path);
    termios t{};
    if (tcgetattr(slave, &t) != 0) fail("tcgetattr");
    cfmakeraw(&t);
    // CLOCAL ignores modem lines and CREAD enables the receiver; PARENB with PARODD gives the
    // starting 8O1.
    t.c_cflag |= PARENB | PARODD | CLOCAL | CREAD;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    if (tcsetattr(slave, TCSANOW, &t) != 0) fail("tcsetattr");
    // Non-blocking, so the one thread never stalls in read() or write() on the master; a full pty
    // gives EAGAIN instead.
    if (fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0) fail("fcntl");
}

// Prints what the unit did since the last report, then the display only when it differs from the
// last one printed.
class Reporter {
public:
    explicit Reporter(bool quiet) : quiet_(quiet) {}
    void report(ReadoutModel& unit) {
        // Events are taken from the unit even with --quiet, and then just not printed.
        const std::vector<std::string> events = unit.takeEvents();
        if (quiet_) return;
        const double seconds = static_cast<double>(unit.nowUs()) / 1e6;
        // All events of one report share one stamp: the unit's time at the report, not each
        // event's own time.
        for (const std::string& e : events) std::printf("[%10.3f s] %s\n", seconds, e.c_str());
        std::vector<std::string> shown = unit.display();
        if (shown != display_) {
            display_ = shown;
            printDisplay();
        }
        std::fflush(stdout);
    }
    void printDisplay() {
        // An empty display prints "(dark)"; lines are joined with " | ", so lines A and B print
        // "display: A | B".
        std::string text = display_.empty() ? "(dark)" : "";
        for (const std::string& line : display_) text += (text.empty() ? "" : " | ") + line;
        std::printf("display: %s\n", text.c_str());
        std::fflush(stdout);
    }

private:
    bool quiet_;
    std::vector<std::string> display_;
};

void printFiles(const UnitFiles& files) {
    // The line count is of the lines NlecLines makes of the table at FramePeer::PAYLOAD_MAX; each
    // sum is ByteSum of the stored bytes.
    std::printf("NLEC table: %zu lines, %zu characters, sum %u\n",
                NlecLines(files.nlec, FramePeer::PAYLOAD_MAX).size(), files.nlec.size(),
                static_cast<unsigned>(ByteSum(files.nlec)));
    std::printf("settings: %zu bytes, sum %u\n", files.settings.size(),
                static_cast<unsigned>(ByteSum(files.settings)));
    std::printf("bitmap: %zu bytes, sum %u\n", files.bitmap.size(),
                static_cast<unsigned>(ByteSum(files.bitmap)));
    for (const auto& [name, program] : files.programs) {
        std::printf("program %s: %zu bytes, sum %u\n", name.c_str(), program.size(),
                    static_cast<unsigned>(ByteSum(program)));
    }
    std::fflush(stdout);
}

// A byte offset in a fault command; none given: the last byte.
bool offsetOf(const std::string& arg, size_t& offset) {
    if (arg.empty()) {
        // LAST_BYTE stands for "the last byte of the next answer".
        offset = LAST_BYTE;
        return true;
    }
    char* end = nullptr;
    offset = std::strtoul(arg.c_str(), &end, 10);
    // arg[0] is read only here, after the empty case has returned; "3x" and "-1" are refused.
    return arg[0] != '-' && *end == '\0';
}

// The unit and its side of the packet protocol, as stdin works them.
struct Unit {
    ReadoutModel& model;
    FramePeer& peer;
};

// `make` chooses which of the peer's frames to build; the lambda builds it only when sendNow asks,
// and the event text is "what: text". A false result is reported by operate() as a frame outside
// normal operation.
bool sendOwn(Unit unit, uint64_t now, std::vector<uint8_t> (FramePeer::*make)(const std::string&),
             const std::string& text, const std::string& what) {
    return unit.model.sendNow([&] { return (unit.peer.*make)(text); }, now, what + ": " + text);
}

// Listed on stderr after any unknown command.
const char* const COMMANDS =
    "power, c, 1, 2, enter, show, files, corrupt [N], drop [N], complain 1|2, silent, "
    "delay MS, refuse [TEXT], log TEXT, erase-result [TEXT]";

// One line from stdin: a key of the unit, a fault, a frame to send.
void operate(const std::string& line, Unit unit, uint64_t now, Reporter& reporter) {
    // The command runs to the first space and the argument is all after it: "delay 250" gives
    // "delay" and "250", and "log  a" keeps the second space in " a".
    const size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    ReadoutModel& m = unit.model;
    // Copies of the current faults: one field is changed and the whole set written back, so the
    // other fields keep their values.
    PeerFaults peerFaults = unit.peer.faults();
    FaultSettings faults = m.settings().faults;
    size_t offset = 0;
    uint64_t ms = 0;
    std::string complaint;
    if (command == "power") {
        // Each press toggles the switch, as does "c" for holding C.
        m.setPower(!m.powered(), now);
    } else if (command == "c") {
        m.setHoldC(!m.holdingC(), now);
    } else if (command == "1" || command == "2") {
        m.pressKey(command[0], now);
    } else if (command == "enter") {
        m.pressEnter(now);
    } else if (command == "show") {
        reporter.printDisplay();
    } else if (command == "files") {
        printFiles(unit.peer.files());
    } else if (command == "corrupt" || command == "drop") {
        if (!offsetOf(arg, offset)) {
            complaint = command + " takes a byte number";
        } else {
            m.faultNextAnswer(command == "drop" ? AnswerFault::DropByte : AnswerFault::CorruptByte,
                              offset);
        }
    } else if (command == "complain") {
        if (arg != "1" && arg != "2") {
            complaint = "complain takes 1 (bad checksum) or 2 (waited in vain)";
        } else {
            unit.peer.complainNext(static_cast<uint16_t>(arg[0] - '0'));
        }
    } else if (command == "silent") {
        // Toggles, and says the new state on stdout.
        faults.silent = !faults.silent;
        m.setFaults(faults);
        std::printf("%s\n", faults.silent ? "silent" : "answering");
    } else if (command == "delay") {
        complaint = setNumber(ms, arg, "delay");
        faults.answerDelayUs = ms * 1000;
        // The delay changes only when the number was read: "delay 250" gives 250 000 µs, "delay x"
        // changes nothing.
        if (complaint.empty()) m.setFaults(faults);
    } else if (command == "refuse") {
        // A bare "refuse" gives an empty text, so files are taken again.
        peerFaults.refuseFiles = arg;
        unit.peer.setFaults(peerFaults);
    } else if (command == "log") {
        if (!sendOwn(unit, now, &FramePeer::logFrame, arg, "log text sent")) {
            complaint = "frames only in normal operation";
        }
    } else if (command == "erase-result") {
        // With no reason given the result sent is "0", done.
        if (!sendOwn(unit, now, &FramePeer::eraseResultFrame, arg.empty() ? "0" : arg,
                     "erase result sent")) {
            complaint = "frames only in normal operation";
        }
    } else if (!command.empty()) {
        complaint = std::string("commands are ") + COMMANDS;
    }
    // Complaints go to stderr, results to stdout.
    if (!complaint.empty()) std::fprintf(stderr, "orlant-readout-sim: %s\n", complaint.c_str());
    std::fflush(stdout);
}

ReadoutSettings settingsFrom(const Options& o) {
    ReadoutSettings s;
    // The option is in the unit's milliseconds, the settings in its microseconds.
    s.eraseUs = o.eraseMs * 1000;
    s.autoActs.enabled = o.autoActs;
    s.autoActs.speed = o.speed.value_or(SPEED_115200);
    s.faults = o.faults;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);

    sigset_t stopSignals, runMask;
    sigemptyset(&stopSignals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, sig);
    // The stop signals stay blocked except inside ppoll(), which gets the old mask: a signal can
    // then only interrupt the wait, never land between the stopRequested test and the wait, where
    // it would go unseen until the timeout.
    sigprocmask(SIG_BLOCK, &stopSignals, &runMask);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // Handlers go in after the signals are blocked, so none runs before the loop starts.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);

    int master = -1, slave = -1;
    std::string path;
    openPty(master, slave, path);
    if (!options.link.empty()) {
        struct stat st {};
        // Only an existing symbolic link is replaced; any other file at PATH stays, symlink()
        // fails and the tool exits.
        if (lstat(options.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(options.link.c_str());
        if (symlink(path.c_str(), options.link.c_str()) != 0) fail("symlink " + options.link);
    }
    // The pty's path is the first line of output, even with --quiet.
    std::printf("%s\n", path.c_str());
    if (!options.link.empty() && !options.quiet) {
        std::printf("link: %s -> %s\n", options.link.c_str(), path.c_str());
    }
    std::fflush(stdout);

    // The unit's clock: real time from systemClock() multiplied by the time scale.
    UnitTime time(systemClock(), options.timeScale);
    ReadoutModel unit(settingsFrom(options));
    auto peer = std::make_shared<FramePeer>();
    peer->setFaults(options.peerFaults);
    unit.setFrameResponder(peer);
    Reporter reporter(options.quiet);
    // --menu takes precedence over --on.
    if (options.on && !options.menu) {
        // Switched on before the tool started: already in normal operation.
        unit.setPower(true, 0);
        // Moves the unit's clock past the boot, so the first advance finds the unit already in
        // normal operation.
        time.skip(unit.settings().bootUs);
        unit.advance(time.nowUs());
    }
    if (options.menu) {
        // Switched on with "C" held before the tool started: already booted.
        unit.setHoldC(true, 0);
        unit.setPower(true, 0);
        time.skip(unit.settings().bootUs);
        // C is released only after the boot, as the operator would once the menu is up; the speed
        // key follows only with --speed.
        unit.setHoldC(false, time.nowUs());
        if (options.speed) unit.pressKey(*options.speed == SPEED_57600 ? '2' : '1', time.nowUs());
    }
    SimLine line;
    // Bytes the line has delivered to the program's side but the pty has not yet taken.
    std::deque<uint8_t> toMaster;  // carried by the line, not yet taken by the pty
    bool stdinOpen = true;
    std::string stdinLine;
    // One buffer for both directions, sized to the line's transmit capacity.
    uint8_t buffer[SimLine::TX_CAPACITY];
    // Long enough for a log text of a few lines' worth.
    constexpr size_t STDIN_LINE_MAX = 400;

    while (!stopRequested) {
        // Read again at each turn, so a speed the program sets on its port reaches the simulated
        // line at most MAX_WAIT_MS later.
        line.setPcSettings(settingsOf(slave, line.pcSettings()));
        const uint64_t now = time.nowUs();
        // Brings the unit and the line up to the present before their output is collected.
        runWorld(unit, &line, now);
        // Moves everything the line has carried into toMaster, so none waits in the line for the
        // next turn.
        while (line.rxQueued() > 0) {
            const size_t n = line.read(buffer, sizeof buffer);
            toMaster.insert(toMaster.end(), buffer, buffer + n);
        }
        while (!toMaster.empty()) {
            const size_t n = std::min(toMaster.size(), sizeof buffer);
            std::copy_n(toMaster.begin(), n, buffer);
            const ssize_t wrote = write(master, buffer, n);
            if (wrote <= 0) break;  // the pty is full (EAGAIN): wait for POLLOUT
            // A partial write removes only the bytes written; the rest waits for POLLOUT.
            toMaster.erase(toMaster.begin(), toMaster.begin() + wrote);
        }
        reporter.report(unit);

        pollfd fds[2] = {{master, 0, 0}, {STDIN_FILENO, 0, 0}};
        // POLLIN only while the line has room: otherwise the program's bytes stay in the pty and
        // its writes back up as on a real port.
        if (line.txRoom() > 0) fds[0].events |= POLLIN;
        if (!toMaster.empty()) fds[0].events |= POLLOUT;
        if (stdinOpen) fds[1].events = POLLIN;
        std::optional<uint64_t> next = unit.nextDueUs();
        const std::optional<uint64_t> lineNext = line.nextEventUs();
        // The wait ends at the earlier of the unit's and the line's next event.
        if (lineNext && (!next || *lineNext < *next)) next = lineNext;
        // With a full line the program's bytes wait in the pty until the line
        // has room; the baud it sets is read again at least this often.
        constexpr uint32_t MAX_WAIT_MS = 200;
        // realUsUntil turns a deadline in the unit's time into real microseconds, at most
        // MAX_WAIT_MS: at time scale 1000 an event five unit seconds off is 5000 µs of real wait.
        const uint64_t waitUs = next ? time.realUsUntil(*next, uint64_t{MAX_WAIT_MS} * 1000)
                                     : uint64_t{MAX_WAIT_MS} * 1000;
        // 250 000 µs becomes 0 s and 250 000 000 ns.
        const timespec timeout{static_cast<time_t>(waitUs / 1000000),
                               static_cast<long>(waitUs % 1000000) * 1000L};
        // Once stdin has closed only the master is polled.
        if (ppoll(fds, stdinOpen ? 2 : 1, &timeout, &runMask) < 0) {
            // A stop signal interrupts the wait with EINTR; continue goes back to the loop test,
            // which ends the run.
            if (errno == EINTR) continue;
            fail("ppoll");
        }
        if ((fds[0].revents & POLLIN) != 0) {
            // No more than the line has room for, stamped with the unit's time as it is read.
            const ssize_t got = read(master, buffer, line.txRoom());
            if (got > 0) line.write(buffer, static_cast<size_t>(got), time.nowUs());
        }
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            char c = 0;
            const ssize_t got = read(STDIN_FILENO, &c, 1);
            // End of file or an error on stdin stops it being polled; the simulation goes on.
            if (got <= 0) {
                stdinOpen = false;
            } else if (c == '\n') {
                const uint64_t at = time.nowUs();
                runWorld(unit, &line, at);  // what the line carried before the key press
                operate(stdinLine, Unit{unit, *peer}, at, reporter);
                stdinLine.clear();
            } else if (stdinLine.size() < STDIN_LINE_MAX) {
                stdinLine += c;
            }
        }
    }
    // The link is removed only on a normal stop, after a signal or closed stdin never ends the
    // loop on its own.
    if (!options.link.empty()) unlink(options.link.c_str());
    close(slave);
    close(master);
    if (!options.quiet) std::printf("stopped\n");
    return 0;
}
