// Code 19 (command 1003) as one operation on the unit, for the service
// history and for a front end that waits on it: the frame sent on an open
// port, then ended by the unit's next frame (its answer), by
// CODE19_ANSWER_WAIT_MS without one, by the port's loss, by code 19 sent
// again, or by the program's end. The frame and its resends are the packet
// link's business; this only watches. Window thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/results.h"
#include "model/service_history.h"
#include "platform/clock.h"
#include "transfers/transfer_context.h"

namespace orlant {

class Code19Exchange {
public:
    Code19Exchange(Clock& clock, const TransferState& transfers, ServiceHistory& history)
        : clock_(clock), transfers_(transfers), history_(history) {}

    // The frame went out on an open port: the wait for its answer starts.
    // One still waiting ends first, unanswered.
    void sent();
    // Whether an answer is awaited.
    bool awaiting() const { return wait_.has_value(); }
    // How the last exchange ended, and whether the unit answered it.
    Result lastResult() const { return lastResult_; }
    bool lastAnswered() const { return lastAnswered_; }

    // A frame of the unit came; `shown` is what the log showed of it.
    void answered(const std::string& shown);
    // The timer's tick: the wait's time may be up.
    void tick();
    void portLost();
    void programEnds();

private:
    void end(Result result, bool answered, const std::string& message);

    struct Wait {
        uint32_t sentTick = 0;
        int32_t resendsBefore = 0;
        std::optional<PortFacts> port;
    };
    Clock& clock_;
    const TransferState& transfers_;
    ServiceHistory& history_;
    std::optional<Wait> wait_;
    Result lastResult_ = Result::Done;
    bool lastAnswered_ = false;
};

}  // namespace orlant
