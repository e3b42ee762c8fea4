// One orlant-cli command's run over the shell: the services assembled, the
// shell started on a console window, the commands the window's operator
// would give, and the waits - each bounded - for what the unit and the core
// report. The commands that stream or erase (raw_commands.cpp), those
// that speak in frames (link_commands.cpp) and the service transfers
// (transfer_commands.cpp) share the waits and the ending kept here.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "app/shell.h"
#include "cli/chosen_port_settings.h"
#include "cli/cli_options.h"
#include "cli/console_window.h"
#include "cli/record.h"
#include "platform/console.h"

namespace orlant::cli {

// The record of `options`' command as far as the command line gives it:
// the command, the image, program and file, the speed.
Record RecordOf(const CliOptions& options);

class Session {
public:
    // `logFile`, when not null, is the open --log-file: the session's log
    // mirrors its lines to it and closes it.
    Session(const CliOptions& options, const std::function<Interrupt()>& interruption,
            std::FILE* logFile);
    ~Session();

    // Returns the program's exit code.
    int run();

private:
    using RunEnd = ConsoleWindow::RunEnd;

    // raw_commands.cpp
    int download();
    int erase();
    // Waits for the end of the raw operation just asked for. Returns the
    // exit code when the command ends here, nothing when it went well.
    std::optional<int> awaitRawDone();

    // link_commands.cpp
    int code19();
    int monitor();

    // transfer_commands.cpp
    int transfer();
    // Where a fetch that did not complete keeps its part.
    std::optional<std::string> keptPart();
    const FetchEnding& fetchEnding();

    // Runs the loop until the unit does what `done` looks for. Returns the
    // exit code when the command ends here (stopped, or the unit `didNot`
    // within `limit`), nothing when it came.
    std::optional<int> awaitUnit(const std::function<bool()>& done, std::chrono::seconds limit,
                                 const std::string& didNot, const std::string& advice);
    // Ctrl-C, a hang-up or SIGTERM during a command: what runs is stopped,
    // and the program exits with the stop's own code.
    int stopped();
    int finish(int code);
    Interrupt interruption() const { return interruption_ ? interruption_() : Interrupt::None; }
    BoxAnswer answer(const std::string& text, BoxButtons buttons);

    const CliOptions& options_;
    std::function<Interrupt()> interruption_;
    FrontEndServices services_;
    ConsoleWindow window_;
    ChosenPortSettings chosen_;
    Shell shell_;
    std::optional<bool> rawDone_;  // the raw operation ended: whether it went well
    Result rawResult_ = Result::Failed;  // and how, in the core's words
    std::optional<std::chrono::steady_clock::time_point> started_;
    bool needsYes_ = false;
    bool cancelled_ = false;
    bool transferStarted_ = false;
    Record record_;
};

}  // namespace orlant::cli
