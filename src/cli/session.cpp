#include "cli/session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/ids.h"
#include "platform/timing.h"

namespace orlant::cli {

namespace {

using std::chrono::seconds;

// How long an operator at a terminal has to answer a question.
constexpr seconds ANSWER_WAIT{300};
// A stopped raw operation ends within a write's wait and the end pause;
// this is its bound, with room for a slow line draining.
constexpr seconds STOP_WAIT{30};
// Bound of the wait for the line monitor's first look.
constexpr seconds FIRST_LOOK_WAIT{5};

}  // namespace

Record RecordOf(const CliOptions& options) {
    Record record;
    switch (options.command) {
    case Command::Ports: record.command = "ports"; break;
    case Command::Erase:
        record.command = "erase";
        record.baud = ERASE_BAUD;
        break;
    case Command::Download:
        record.command = "download";
        record.image = options.bootloader ? "bootloader" : "software";
        record.baud = options.baud;
        break;
    case Command::Transfer:
        record.command = std::string(options.transfer->verb) + " " + options.transfer->what;
        if (options.transfer->named) record.program = options.programName;
        record.file = options.file;
        record.baud = FRAME_BAUD;
        break;
    default:
        record.command = options.command == Command::Code19 ? "code19" : "monitor";
        record.baud = FRAME_BAUD;
        break;
    }
    return record;
}

Session::Session(const CliOptions& options, const std::function<Interrupt()>& interruption,
                 std::FILE* logFile)
    : options_(options),
      interruption_(interruption),
      services_(options.portOptions),
      window_(ConsoleStyle{options.quiet, StderrIsTerminal()},
              [this] { return this->interruption() != Interrupt::None; }),
      chosen_(services_.settings(), static_cast<uint32_t>(ChosenCom(options).value_or(0))),
      shell_(Services{window_, services_.clock(), services_.desktop(), services_.ports(),
                      ChosenCom(options) ? static_cast<SettingsStore&>(chosen_)
                                         : static_cast<SettingsStore&>(services_.settings()),
                      services_.resources(), &services_.history(),
                      HistoryAuthor{"cli", options.unit, !options.noHistory,
                                    [](const std::string& text) {
                                        WriteText(stderr,
                                                  std::string(CliName) + ": " + text + "\n");
                                    }}}) {
    if (logFile != nullptr) {
        shell_.log().mirrorTo(logFile, [path = *options.logFile] {
            WriteText(stderr, std::string(CliName) + ": The log file " + path +
                                  " cannot be written: " + std::strerror(errno) + ".\n");
        });
    }
    window_.attach(&shell_);
    window_.setAnswerer(
        [this](const std::string& text, BoxButtons buttons) { return answer(text, buttons); });
    window_.setWatch([this](const PostedMessage& m) {
        if (m.id != MSG_RAW_DONE) return;
        rawDone_ = m.lParam != RAW_DONE_FAILED;
        if (auto ending = m.payload<RawEnding>()) rawResult_ = ending->result;
    });
}

Session::~Session() {
    // Senders are let go before the shell joins its threads.
    window_.close();
    shell_.teardown();
}

int Session::run() {
    record_ = RecordOf(options_);
    services_.reportSettingsProblems(shell_.log());
    shell_.start();
    if (!shell_.port().isOpen()) {
        record_.result = Result::PortNotOpened;
        return finish(EXIT_NO_PORT);
    }
    if (options_.trace) shell_.setRawTrace(true);
    switch (options_.command) {
    case Command::Code19: return code19();
    case Command::Monitor: return monitor();
    case Command::Transfer: return transfer();
    default: break;
    }
    // The guide and the erase go by the line monitor's view of CTS: its
    // first look at the open port comes on the first tick.
    if (window_.runUntil([&] { return shell_.line().state() != LINE_PORT_CLOSED; },
                         FIRST_LOOK_WAIT) == RunEnd::Interrupted) {
        return stopped();
    }
    return options_.command == Command::Erase ? erase() : download();
}

std::optional<int> Session::awaitUnit(const std::function<bool()>& done, seconds limit,
                                      const std::string& didNot, const std::string& advice) {
    // A port that went away (the adapter pulled) brings no signal of the
    // unit any more; the shell has said so in the log.
    const auto portGone = [&] { return !shell_.port().isOpen(); };
    const RunEnd end = window_.runUntil([&] { return done() || portGone(); }, limit);
    if (end == RunEnd::Interrupted) return stopped();
    if (end == RunEnd::Done && portGone()) {
        record_.result = Result::PortLost;
        return finish(EXIT_FAILED);
    }
    if (end == RunEnd::Done) return std::nullopt;
    window_.say("The unit " + didNot + " within " + std::to_string(limit.count()) + " s. " + advice,
                true);
    record_.result = Result::TimedOut;
    return finish(EXIT_FAILED);
}

// Ctrl-C, a hang-up or SIGTERM: whatever raw operation runs is stopped as
// the shell's teardown stops it, but with the loop still running, so its
// last log lines and its end are shown; the teardown then closes the port.
// A running transfer is stopped as its "Stop Transfer" button stops it: its
// file is closed (a bitmap's work file removed), what was fetched so far
// kept, and the halt logged.
int Session::stopped() {
    if (shell_.download().rawBusy != 0) {
        shell_.stopRawOperation();
        window_.runUntil([&] { return rawDone_.has_value(); }, STOP_WAIT, false);
    }
    if (shell_.transfers().context.active != 0) shell_.service().stopTransfer();
    window_.say("Stopped.", true);
    record_.result = Result::Stopped;
    return finish(InterruptExitCode(interruption()));
}

int Session::finish(int code) {
    if (started_) {
        record_.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *started_).count();
    }
    record_.resends = shell_.transfers().context.retryCount;
    if (options_.command == Command::Transfer) {
        if (transferStarted_) record_.bytes = TransferredBytes(shell_.transfers(), shell_.strip());
        record_.part = keptPart();
    }
    if (options_.json) PrintRecord(record_);
    return code;
}

// A question box: --yes answers it; on a terminal the operator does, with
// the loop running meanwhile; otherwise it is refused.
BoxAnswer Session::answer(const std::string& text, BoxButtons buttons) {
    const BoxAnswer yes = buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    const BoxAnswer no = buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;
    if (options_.yes) {
        if (!options_.quiet) window_.say(text + " yes (--yes)");
        return yes;
    }
    if (!StdinIsTerminal()) {
        window_.say(text, true);
        needsYes_ = true;
        return no;
    }
    WriteText(stderr, text + " [y/N] ");
    std::string reply;
    bool gotLine = false;
    RunEnd end = window_.runUntil(
        [&] {
            switch (TakeTypedInput(reply)) {
            case TypedInput::Nothing: return false;
            case TypedInput::Ended: return gotLine = true;  // end of input: no
            case TypedInput::Some: break;
            }
            gotLine = reply.find('\n') != std::string::npos;
            return gotLine;
        },
        ANSWER_WAIT);
    if (end != RunEnd::Done) std::fputc('\n', stderr);
    const bool agreed =
        end == RunEnd::Done && !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
    if (!agreed) cancelled_ = true;
    return agreed ? yes : no;
}

}  // namespace orlant::cli
