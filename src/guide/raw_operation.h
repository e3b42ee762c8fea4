// What the raw operations (the image stream and the flash erase) share:
// the port, the busy guard, one worker thread, and how they report their
// end to the window.
//
// A raw operation writes the port directly, outside the framed protocol. At
// most one runs; `rawBusy` is raised before its worker can run and lowered
// only after the worker's last use of the port, once its end (MSG_RAW_DONE) is posted.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "guide/guide_state.h"
#include "model/controls.h"
#include "model/event_log.h"
#include "model/progress_strip.h"
#include "model/results.h"
#include "model/service_history.h"
#include "platform/clock.h"
#include "platform/resources.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "serial/line_monitor.h"
#include "serial/receive_pump.h"
#include "serial/serial_port.h"

namespace orlant {

// How a raw operation ended: the payload of MSG_RAW_DONE.
struct RawEnding : MessagePayload {
    RawEnding(Result how, std::string text) : result(how), reason(std::move(text)) {}
    Result result;
    std::string reason;  // why it failed; empty when it went well
};

// lParam of MSG_RAW_DONE.
constexpr int64_t RAW_DONE_OK = 1;
constexpr int64_t RAW_DONE_FAILED = 0;

// What the download guide owns: where it stands, and the raw operations'
// words. Those a raw worker reads are atomic; the rest belong to the window
// thread.
struct DownloadState {
    GuideState guide;
    // Raised while an image stream or the flash erase runs; at most one runs.
    std::atomic<int32_t> rawBusy{0};
    // Raised to stop the running raw operation (the program closing, or a
    // front end's stop); each start lowers it again.
    std::atomic<int32_t> stopRequested{0};
    // The size of the image of the latest stream, for the last guide page.
    int32_t reportedImageSize = 0;
};

struct RawContext {
    Window& window;
    EventLog& log;
    Controls& controls;
    Clock& clock;
    SerialPort& port;
    Resources& resources;
    ProgressStrip& strip;
    DownloadState& state;
    ReceivePump& pump;
    const LineMonitor& line;
    // Where the operation's end is recorded; null: nowhere.
    ServiceHistory* history = nullptr;
};

// The one worker thread of the raw operations.
class RawWorker {
public:
    ~RawWorker() { join(); }
    template <typename Fn>
    void start(Fn&& fn) {
        join();  // the previous one has lowered rawBusy and is ending
        thread_ = std::thread(std::forward<Fn>(fn));
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

// How a raw write ended.
enum class RawEnd {
    Done,      // every byte was taken
    Stalled,   // the port took nothing for RAW_STALL_LIMIT_MS
    PortLost,  // the port went away (or was closed) under the operation
    NoPort,    // no port was open to begin with
    Stopped,   // the program is closing
};

struct RawWriteResult {
    size_t sent = 0;
    RawEnd end = RawEnd::Done;
};

// Writes all `n` bytes to the port open when it starts, advancing past what
// each write takes. Ends early when nothing has been taken for
// RAW_STALL_LIMIT_MS, when that port is no longer the open one (lost or
// closed) or a write finds it gone, or when the program is closing.
// `progress` runs after each write that took something, with the total so
// far.
template <typename Progress>
RawWriteResult WriteRaw(RawContext& context, const uint8_t* bytes, size_t n, size_t piece,
                        Progress&& progress);

// The buttons that start a raw operation look usable only while none runs:
// a start pressed during one is refused without a word, so the button must
// not invite it. Window thread.
void ShowRawBusy(Controls& controls, bool busy);

// The result of a raw operation whose write ended so.
Result RawEndResult(RawEnd end);

// Posts the end of a raw operation: how it ended and, for a failure, why.
void PostRawDone(Window& window, Result result, const std::string& reason);

// The window's side of MSG_RAW_DONE: the strip goes, a beep, and the guide
// moves to its finishing step. A failed operation is not a finished
// download: its reason is shown and an interrupted download returns to the
// speed choice, where the operator can start it again.
void HandleRawDone(Window& window, Controls& controls, DownloadState& state, ProgressStrip& strip,
                   const PostedMessage& message);

// ---------------------------------------------------------------------------

template <typename Progress>
RawWriteResult WriteRaw(RawContext& context, const uint8_t* bytes, size_t n, size_t piece,
                        Progress&& progress) {
    RawWriteResult result;
    // The operation belongs to the port it started on: after a loss the
    // operator may open another one, which must not get the rest of it.
    const auto device = context.port.handle();
    if (!device) {
        result.end = RawEnd::NoPort;
        return result;
    }
    uint32_t lastProgress = context.clock.tickMs();
    // Each pass is bounded: a write comes back within SERIAL_WRITE_WAIT_MS
    // even when the port takes nothing, so the stall limit is always seen.
    while (result.sent < n) {
        if (context.state.stopRequested != 0) {
            result.end = RawEnd::Stopped;
            return result;
        }
        if (context.pump.isLost(device) || context.port.handle() != device) {
            result.end = RawEnd::PortLost;
            return result;
        }
        size_t ask = n - result.sent < piece ? n - result.sent : piece;
        const IoCount wrote = device->write(bytes + result.sent, ask);
        if (wrote.count > 0) {
            result.sent += wrote.count;
            lastProgress = context.clock.tickMs();
            progress(result.sent);
        }
        if (wrote.error.kind() == ErrorKind::Gone) {
            // The write found the port gone before the receive thread's wait
            // did: the receive thread is told, so the window hears it once.
            context.pump.reportLost(device);
            result.end = RawEnd::PortLost;
            return result;
        }
        if (wrote.count > 0) continue;
        if (context.clock.tickMs() - lastProgress >= RAW_STALL_LIMIT_MS) {
            result.end = RawEnd::Stalled;
            return result;
        }
        context.clock.sleepMs(RAW_RETRY_PAUSE_MS);
    }
    return result;
}

}  // namespace orlant
