// code19 and monitor: the commands that speak to the unit in frames. What
// a frame means, and how it is answered, is the core's business; these show
// the lines the window's event log would show and decide only how long to
// listen.
#include <chrono>

#include "cli/session.h"
#include "cli/trace_catch_up.h"
#include "platform/ids.h"
#include "platform/timing.h"

namespace orlant::cli {

namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The core ends code 19's exchange itself, at the unit's answer or
// CODE19_ANSWER_WAIT_MS without one; this bound only guards against a lost
// end.
constexpr milliseconds CODE19_GUARD{CODE19_ANSWER_WAIT_MS + 5000};
// Without --seconds a monitor runs until Ctrl-C, a day's wait at a time.
constexpr hours MONITOR_SLICE{24};

}  // namespace

int Session::code19() {
    started_ = std::chrono::steady_clock::now();
    // The shell writes the whole frame and lets the line drain before it
    // returns.
    shell_.sendCode19();
    window_.say("Code 19 sent.");
    const Code19Exchange& exchange = shell_.code19();
    const RunEnd end = window_.runUntil([&] { return !exchange.awaiting(); }, CODE19_GUARD);
    if (end == RunEnd::Interrupted) return stopped();
    if (end == RunEnd::TimedOut) {
        record_.result = Result::TimedOut;
        return finish(EXIT_FAILED);
    }
    if (exchange.lastAnswered() && options_.trace &&
        window_.runUntil([&] { return TraceCaughtUp(shell_.log().lines()); },
                         TRACE_CATCH_UP_LIMIT) == RunEnd::Interrupted) {
        return stopped();
    }
    // The core's word for the end, as the service history has it: done
    // whether or not the unit answered; the port lost before an answer.
    record_.result = exchange.lastResult();
    return finish(record_.result == Result::Done ? EXIT_DONE : EXIT_FAILED);
}

int Session::monitor() {
    started_ = std::chrono::steady_clock::now();
    if (!options_.quiet) {
        window_.say(options_.seconds
                        ? "Showing what the unit sends for " + std::to_string(*options_.seconds) +
                              " s (Ctrl-C ends it sooner)."
                        : std::string("Showing what the unit sends until Ctrl-C."));
    }
    // A port that went away (the adapter pulled) can bring nothing more.
    const auto portGone = [&] { return !shell_.port().isOpen(); };
    RunEnd end = RunEnd::TimedOut;
    if (options_.seconds) {
        end = window_.runUntil(portGone, seconds(*options_.seconds));
    } else {
        while (end == RunEnd::TimedOut) end = window_.runUntil(portGone, MONITOR_SLICE);
    }
    if (end == RunEnd::Done) {
        window_.say("The port is gone; the monitor ends.", true);
        record_.result = Result::PortLost;
        return finish(EXIT_FAILED);
    }
    // The time is up, or the operator pressed Ctrl-C: the way a monitor
    // ends. A hang-up or SIGTERM stops it as any other command.
    if (end == RunEnd::Interrupted && interruption() != Interrupt::CtrlC) return stopped();
    record_.result = Result::Done;
    return finish(EXIT_DONE);
}

}  // namespace orlant::cli
