/*
 * Turns the window thread's events into the end of one code 19 wait. sent() stores a Wait with the
 * tick, the transfer retry count and the port, and the other events end it through end() only
 * while one is pending.
 */
#include "app/code19_exchange.h"

#include "platform/timing.h"

namespace orlant {

void Code19Exchange::sent() {
    // A pending wait is recorded unanswered before the new one replaces it.
    if (wait_) end(Result::Done, false, "Code 19 sent; it was sent again before the unit answered.");
    wait_ = Wait{clock_.tickMs(), transfers_.context.retryCount, history_.port()};
}

void Code19Exchange::answered(const std::string& shown) {
    if (wait_) end(Result::Done, true, shown);
}

void Code19Exchange::tick() {
    if (wait_ && clock_.tickMs() - wait_->sentTick >= CODE19_ANSWER_WAIT_MS) {
        end(Result::Done, false,
            "Code 19 sent; the unit did not answer within " +
                std::to_string(CODE19_ANSWER_WAIT_MS / 1000) + " s.");
    }
}

void Code19Exchange::portLost() {
    if (wait_) end(Result::PortLost, false, "Code 19 sent; the port was lost before an answer.");
}

void Code19Exchange::programEnds() {
    if (wait_) end(Result::Stopped, false, "Code 19 sent; the program ended before an answer.");
}

void Code19Exchange::end(Result result, bool answered, const std::string& message) {
    const Wait wait = *wait_;
    // Cleared before recording, so a later event finds no wait to end.
    wait_.reset();
    lastResult_ = result;
    lastAnswered_ = answered;
    HistoryEntry entry;
    entry.command = CODE19_COMMAND;
    entry.seconds = (clock_.tickMs() - wait.sentTick) / 1000.0;
    // Resends are the growth of retryCount since sent(): 5 then and 7 now records 2.
    entry.resends = transfers_.context.retryCount - wait.resendsBefore;
    entry.result = result;
    entry.message = message;
    entry.port = wait.port;
    history_.record(entry);
}

}  // namespace orlant
