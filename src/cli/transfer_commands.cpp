// nlec, send and get: the service transfer started with the FILE of the
// command line (and, for a program fetched, its NAME), then the loop run
// until the core says the transfer has ended. How it ended is the core's
// word (the transfer context's outcome); this file only turns it into an
// exit status.
#include <algorithm>
#include <chrono>

#include "cli/session.h"
#include "cli/trace_catch_up.h"
#include "platform/timing.h"

namespace orlant::cli {

namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// The core ends every transfer itself: the unit's answer, its refusal, or
// six resends of a frame it left unanswered. This bound only guards
// against a lost end; at 38 400 baud it would carry some 150 MB.
constexpr hours TRANSFER_GUARD{12};

}  // namespace

int Session::transfer() {
    const TransferContext& context = shell_.transfers().context;
    const size_t linesBefore = shell_.log().lines().size();
    started_ = std::chrono::steady_clock::now();
    shell_.startTransfer(options_.transfer->command,
                         {options_.file, options_.transfer->named ? options_.programName : ""});
    if (context.active == 0) {
        // The core did not start it: its log line says why (the file could
        // not be opened or created). --quiet shows that line as the error.
        if (options_.quiet) {
            const auto& lines = shell_.log().lines();
            for (size_t i = std::min(linesBefore, lines.size()); i < lines.size(); ++i) {
                window_.say(lines[i], true);
            }
        }
        record_.result = Result::NotStarted;
        return finish(EXIT_FAILED);
    }
    transferStarted_ = true;
    const RunEnd end = window_.runUntil([&] { return context.active == 0; }, TRANSFER_GUARD);
    if (end == RunEnd::Interrupted) return stopped();
    if (end == RunEnd::TimedOut) {
        shell_.service().stopTransfer();
        window_.say("The transfer did not end.", true);
        record_.result = Result::TimedOut;
        return finish(EXIT_FAILED);
    }
    if (options_.trace &&
        window_.runUntil([&] { return TraceCaughtUp(shell_.log().lines()); },
                         TRACE_CATCH_UP_LIMIT) == RunEnd::Interrupted) {
        return stopped();
    }
    // The record's result is the core's word for the outcome (the service
    // history has the same); only a completed transfer exits 0.
    record_.result = TransferResult(context.outcome);
    const int code = context.outcome == TransferOutcome::Completed ? EXIT_DONE : EXIT_FAILED;
    // --quiet shows no log: the box that ended the transfer is its result,
    // or, for an end without one (the unit's NLEC error and the halt), the
    // last line logged.
    if (options_.quiet) {
        const auto& lines = shell_.log().lines();
        std::string result = window_.lastBox();
        if (result.empty() && !lines.empty()) result = lines.back();
        if (!result.empty()) window_.say(result, code != EXIT_DONE);
    }
    return finish(code);
}

std::optional<std::string> Session::keptPart() {
    if (!transferStarted_ || options_.transfer->sends) return std::nullopt;
    const std::string& kept = fetchEnding().kept;
    return kept.empty() ? std::nullopt : std::optional<std::string>(kept);
}

const FetchEnding& Session::fetchEnding() {
    const TransferState& state = shell_.transfers();
    return options_.transfer->nlec ? state.nlec.fetch.ending() : state.file.fetch.ending();
}

}  // namespace orlant::cli
