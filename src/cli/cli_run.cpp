#include "cli/cli_run.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "app/shell.h"
#include "cli/chosen_port_settings.h"
#include "cli/console_window.h"
#include "guide/guide_state.h"
#include "model/event_log.h"
#include "platform/ids.h"
#include "platform/timing.h"

namespace orlant::cli {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using RunEnd = ConsoleWindow::RunEnd;

// How long each wait on the unit may take before the command gives up.
constexpr seconds UNIT_READY_WAIT{60};
constexpr seconds UNIT_FINISH_WAIT{60};
constexpr seconds ANSWER_WAIT{300};
// A stopped raw operation ends within a write's wait and the end pause;
// this is its bound, with room for a slow line draining.
constexpr seconds STOP_WAIT{30};

// What the final JSON line records.
struct Record {
    const char* command = "";
    const char* image = nullptr;  // null: none
    std::optional<int64_t> bytes;
    uint32_t baud = 0;
    double seconds = 0;
    const char* result = "failed";
};

void printRecord(const Record& r) {
    std::string image = r.image ? std::string("\"") + r.image + "\"" : "null";
    std::string bytes = r.bytes ? std::to_string(*r.bytes) : "null";
    std::printf("{\"command\": \"%s\", \"image\": %s, \"bytes\": %s, \"baud\": %u, "
                "\"seconds\": %.3f, \"resends\": 0, \"result\": \"%s\"}\n",
                r.command, image.c_str(), bytes.c_str(), r.baud, r.seconds, r.result);
    std::fflush(stdout);
}

// One command's run over the shell.
class Session {
public:
    Session(const CliOptions& options, const std::function<bool()>& interrupted)
        : options_(options),
          interrupted_(interrupted),
          services_(options.portOptions),
          window_(ConsoleStyle{options.quiet, isatty(STDERR_FILENO) == 1}, interrupted),
          chosen_(services_.settings(), static_cast<uint32_t>(options.com.value_or(0))),
          shell_(Services{window_, services_.clock(), services_.desktop(), services_.ports(),
                          options.com ? static_cast<SettingsStore&>(chosen_)
                                      : static_cast<SettingsStore&>(services_.settings()),
                          services_.resources()}) {
        window_.attach(&shell_);
        window_.setAnswerer([this](const std::string& text, BoxButtons buttons) {
            return answer(text, buttons);
        });
        window_.setWatch([this](const PostedMessage& m) {
            if (m.id == MSG_RAW_DONE) rawDone_ = m.lParam != RAW_DONE_FAILED;
        });
    }

    ~Session() {
        // Senders are let go before the shell joins its threads.
        window_.close();
        shell_.teardown();
    }

    int run() {
        if (options_.command == Command::Erase) {
            record_.command = "erase";
            record_.baud = ERASE_BAUD;
        } else {
            record_.command = "download";
            record_.image = options_.bootloader ? "bootloader" : "software";
            record_.baud = options_.baud;
        }
        services_.reportSettingsProblems(shell_.log());
        shell_.start();
        if (!shell_.port().isOpen()) {
            record_.result = "port not opened";
            return finish(EXIT_NO_PORT);
        }
        if (options_.trace) shell_.onCommand(ID_RAW_TRACE);
        // The line monitor's first look at the open port.
        RunEnd end = window_.runUntil([&] { return shell_.line().state() != LINE_PORT_CLOSED; },
                                      seconds(5));
        if (end == RunEnd::Interrupted) return stopped();
        return options_.command == Command::Erase ? erase() : download();
    }

private:
    int download() {
        const bool bootloaderCommand = options_.noWait && options_.baud == DOWNLOAD_BAUD_FAST;
        if (!bootloaderCommand) {
            // Steps 1 to 3 of the guide: the cable, the unit, the image.
            for (int id : {ID_NEXT, ID_NEXT, options_.bootloader ? ID_BACK : ID_NEXT}) {
                const int32_t before = shell_.download().guide.step;
                shell_.onCommand(id);
                if (shell_.download().guide.step == before) {
                    window_.say("The guide did not move on from step " + std::to_string(before) +
                                    ".",
                                true);
                    return finish(EXIT_FAILED);
                }
            }
        }
        if (!options_.noWait) {
            const int button = options_.baud == DOWNLOAD_BAUD_SLOW ? ID_BACK : ID_NEXT;
            const int code = awaitUnit(
                [&] {
                    return shell_.line().state() == LINE_UNIT_READY &&
                           shell_.controls().enabled(button);
                },
                UNIT_READY_WAIT, "did not signal ready (CTS)",
                "Start it in its bootloader menu and pick the speed, or use --no-wait.");
            if (code >= 0) return code;
        }
        started_ = std::chrono::steady_clock::now();
        if (bootloaderCommand) {
            shell_.onCommand(ID_BOOTLOADER_DOWNLOAD);
        } else if (options_.baud == FRAME_BAUD) {
            shell_.onCommand(ID_STREAM_38400);
        } else {
            shell_.onCommand(options_.baud == DOWNLOAD_BAUD_SLOW ? ID_BACK : ID_NEXT);
        }
        if (int code = awaitRawDone(); code >= 0) return code;
        if (!options_.noWait) {
            const int code = awaitUnit(
                [&] { return shell_.download().guide.step == STEP_COMPLETE; }, UNIT_FINISH_WAIT,
                "did not drop CTS (finished taking in the data)", "Check the count on its display.");
            if (code >= 0) return code;
        }
        record_.bytes = shell_.download().reportedImageSize;
        record_.result = "done";
        window_.say(std::to_string(*record_.bytes) + " bytes sent.");
        return finish(EXIT_DONE);
    }

    int erase() {
        if (!options_.noWait) {
            // The unit takes the request in its bootloader menu, where it
            // holds CTS.
            const int code = awaitUnit(
                [&] {
                    auto device = shell_.port().handle();
                    return device && device->modemStatus() == ModemStatus::CtsOn;
                },
                UNIT_READY_WAIT, "did not signal ready (CTS)",
                "Start it in its bootloader menu, or use --no-wait.");
            if (code >= 0) return code;
        }
        started_ = std::chrono::steady_clock::now();
        shell_.onCommand(ID_ERASE_FLASH);
        if (int code = awaitRawDone(); code >= 0) return code;
        record_.result = "done";
        window_.say("The unit's user storage is erased.");
        return finish(EXIT_DONE);
    }

    // Runs the loop until the unit does what `done` looks for. Returns the
    // exit code when the command ends here (stopped, or the unit `didNot`
    // within `limit`), -1 when it came.
    int awaitUnit(const std::function<bool()>& done, seconds limit, const std::string& didNot,
                  const std::string& advice) {
        const RunEnd end = window_.runUntil(done, limit);
        if (end == RunEnd::Interrupted) return stopped();
        if (end == RunEnd::Done) return -1;
        window_.say("The unit " + didNot + " within " + std::to_string(limit.count()) + " s. " +
                        advice,
                    true);
        record_.result = "timed out";
        return finish(EXIT_FAILED);
    }

    // Waits for the end of the raw operation just asked for. Returns the
    // exit code when the command ends here, -1 when it went well.
    int awaitRawDone() {
        if (shell_.download().rawBusy == 0 && !rawDone_) {
            if (needsYes_) {
                window_.say("Add --yes to answer the question, or run the command on a terminal.",
                            true);
                record_.result = "not confirmed";
                return finish(EXIT_BAD_USAGE);
            }
            record_.result = cancelled_ ? "cancelled" : "not started";
            return finish(interruptedNow() ? EXIT_INTERRUPTED : EXIT_FAILED);
        }
        // The core bounds every raw operation itself (the stall limit, the
        // erase's answer limit); this bound only guards against a lost end.
        const auto limit = milliseconds(ERASE_ANSWER_LIMIT_MS) + seconds(3600);
        RunEnd end = window_.runUntil([&] { return rawDone_.has_value(); }, limit);
        if (end == RunEnd::Interrupted) return stopped();
        if (end == RunEnd::TimedOut) {
            window_.say("The operation did not end.", true);
            record_.result = "timed out";
            return finish(EXIT_FAILED);
        }
        if (!*rawDone_) {
            record_.result = "failed";
            return finish(EXIT_FAILED);
        }
        return -1;
    }

    // Ctrl-C: whatever raw operation runs is stopped as the shell's teardown
    // stops it, but with the loop still running, so its last log lines and
    // its end are shown; the teardown then closes the port.
    int stopped() {
        if (shell_.download().rawBusy != 0) {
            shell_.stopRawOperation();
            window_.runUntil([&] { return rawDone_.has_value(); }, STOP_WAIT, false);
        }
        window_.say("Stopped.", true);
        record_.result = "stopped";
        return finish(EXIT_INTERRUPTED);
    }

    int finish(int code) {
        if (started_) {
            record_.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - *started_).count();
        }
        if (options_.json) printRecord(record_);
        return code;
    }

    bool interruptedNow() const { return interrupted_ && interrupted_(); }

    // A question box: --yes answers it; on a terminal the operator does,
    // with the loop running meanwhile; otherwise it is refused.
    BoxAnswer answer(const std::string& text, BoxButtons buttons) {
        const BoxAnswer yes = buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
        const BoxAnswer no = buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;
        if (options_.yes) {
            if (!options_.quiet) window_.say(text + " yes (--yes)");
            return yes;
        }
        if (isatty(STDIN_FILENO) != 1) {
            window_.say(text, true);
            needsYes_ = true;
            return no;
        }
        std::fprintf(stderr, "%s [y/N] ", text.c_str());
        std::fflush(stderr);
        std::string reply;
        bool gotLine = false;
        RunEnd end = window_.runUntil(
            [&] {
                pollfd in{STDIN_FILENO, POLLIN, 0};
                if (poll(&in, 1, 0) <= 0) return false;
                char buffer[128];
                ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
                if (n <= 0) return gotLine = true;  // end of input: no
                reply.append(buffer, static_cast<size_t>(n));
                gotLine = reply.find('\n') != std::string::npos;
                return gotLine;
            },
            ANSWER_WAIT);
        if (end != RunEnd::Done) std::fputc('\n', stderr);
        const bool agreed = end == RunEnd::Done && !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
        if (!agreed) cancelled_ = true;
        return agreed ? yes : no;
    }

    const CliOptions& options_;
    std::function<bool()> interrupted_;
    FrontEndServices services_;
    ConsoleWindow window_;
    ChosenPortSettings chosen_;
    Shell shell_;
    std::optional<bool> rawDone_;  // the raw operation ended: whether it went well
    std::optional<std::chrono::steady_clock::time_point> started_;
    bool needsYes_ = false;
    bool cancelled_ = false;
    Record record_;
};

int listPorts(const CliOptions& options) {
    FrontEndServices services(options.portOptions);
    for (int n = 1; n <= 4; ++n) {
        OpenResult result = services.ports().open(n);
        std::string state = "opens";
        if (result.device) {
            result.device->close();
        } else {
            state = "cannot be opened";
            if (!result.error.text().empty()) state += ": " + result.error.text();
            if (!result.advice.empty()) state += " (" + result.advice + ")";
        }
        std::printf("COM%d  %s  %s\n", n, services.ports().describe(n).c_str(), state.c_str());
    }
    std::fflush(stdout);
    if (options.json) {
        Record r;
        r.command = "ports";
        r.result = "done";
        printRecord(r);
    }
    return EXIT_DONE;
}

}  // namespace

int RunCli(const CliOptions& options, const std::function<bool()>& interrupted) {
    if (options.command == Command::Ports) return listPorts(options);
    if (options.command == Command::Download && options.noWait && options.baud != FRAME_BAUD &&
        !(options.bootloader && options.baud == DOWNLOAD_BAUD_FAST)) {
        std::fprintf(stderr,
                     "%s: with --no-wait the image goes at 38400, or the bootloader at 115200: the "
                     "guide's 115 200 and 57 600 buttons wait for the unit's CTS.\n",
                     CliName);
        return EXIT_BAD_USAGE;
    }
    // The confirmation is checked before any port is touched.
    if (options.command == Command::Erase && !options.yes && isatty(STDIN_FILENO) != 1) {
        std::fprintf(stderr,
                     "%s: erase asks for confirmation: add --yes, or run it on a terminal.\n",
                     CliName);
        return EXIT_BAD_USAGE;
    }
    std::FILE* logFile = nullptr;
    if (options.logFile) {
        std::string problem;
        logFile = OpenLogFile(*options.logFile, problem);
        if (logFile == nullptr) std::fprintf(stderr, "%s: %s\n", CliName, problem.c_str());
        SetLogMirror(logFile, [path = *options.logFile] {
            std::fprintf(stderr, "%s: The log file %s cannot be written: %s.\n", CliName,
                         path.c_str(), std::strerror(errno));
        });
    }
    int code = EXIT_FAILED;
    {
        Session session(options, interrupted);
        code = session.run();
    }
    SetLogMirror(nullptr);
    if (logFile != nullptr) std::fclose(logFile);
    return code;
}

}  // namespace orlant::cli
