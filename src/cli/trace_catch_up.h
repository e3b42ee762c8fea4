// Whether the raw trace has caught up with the frames the log shows.
//
// The receive thread hands a chunk's bytes to the frame receiver first -
// a whole frame is posted to the window thread then - and only after that
// sends the chunk's "RAW_DATA: " line, which the window thread takes in
// after the frame's message (its queue keeps their order). So once a
// "RAW_DATA: " line follows the last "FRAME IN" line, the line of the
// chunk that completed that frame is in, and a command that ends on the
// frame may end with the trace whole. A log with no "FRAME IN" line
// waits for nothing.
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "platform/timing.h"

namespace orlant::cli {

// A command waits for the trace to catch up never longer than this, which
// only guards against a receive thread held up.
constexpr std::chrono::milliseconds TRACE_CATCH_UP_LIMIT{LINK_REPLY_TIMEOUT_MS};

inline bool TraceCaughtUp(const std::deque<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->starts_with("RAW_DATA: ")) return true;
        if (line->starts_with("FRAME IN")) return false;
    }
    return true;
}

}  // namespace orlant::cli
