/*
 * Runs the flash erase as a raw exchange on a worker. StartFlashErase checks for an open port,
 * sets the erase baud, marks a raw operation busy and turns raw listening on before it hands
 * eraseFlash to the worker. eraseFlash writes the request, then AwaitEraseAnswer polls the pump
 * through an EraseAnswerScanner until the answer, a stop, a port loss or the time limit. The
 * outcome is logged, recorded in the history and posted to the window. Only then are raw listening
 * and rawBusy cleared, so rawBusy keeps a second start out for the whole exchange.
 */
#include "guide/flash_erase.h"

#include "model/event_log.h"
#include "platform/ids.h"

namespace orlant {

// afterSeven_ outlives the call, so a 7 that ends one chunk and a 6 that starts the next still
// match. Any byte other than 7 clears the flag, and a repeated 7 keeps it, so 7, 7, 6 matches too.
// The scan returns at the first match and leaves the rest of the chunk unread.
bool EraseAnswerScanner::feed(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (afterSeven_ && bytes[i] == 0x06) return true;
        afterSeven_ = bytes[i] == 0x07;
    }
    return false;
}

// The checks run in order: stop, then loss, then time. A stop therefore outranks a loss, and a
// loss outranks a timeout. The limit counts from this call, not from the write.
EraseWait AwaitEraseAnswer(RawContext& context, const std::shared_ptr<SerialDevice>& device) {
    EraseAnswerScanner scanner;
    uint32_t start = context.clock.tickMs();
    uint8_t buffer[64];
    for (;;) {
        if (context.state.stopRequested != 0) return EraseWait::Stopped;
        // The receive thread tells of a loss at once; a port closed or
        // changed by the operator shows in the handle.
        if (context.pump.isLost(device) || context.port.handle() != device) return EraseWait::PortLost;
        // Unsigned arithmetic keeps this right across a wrap of tickMs: a start of 0xFFFFFF00 and
        // a now of 0x100 give 0x200 ms.
        uint32_t waited = context.clock.tickMs() - start;
        if (waited >= ERASE_ANSWER_LIMIT_MS) return EraseWait::TimedOut;
        uint32_t left = ERASE_ANSWER_LIMIT_MS - waited;
        // Each take waits at most the poll interval or the time left, whichever is shorter, so the
        // stop and port checks run again after every take.
        size_t n = context.pump.takeRaw(buffer, sizeof buffer, left < ERASE_POLL_MS ? left : ERASE_POLL_MS);
        if (scanner.feed(buffer, n)) return EraseWait::Answered;
    }
}

namespace {

void eraseFlash(RawContext context, std::optional<PortFacts> port) {
    Window& window = context.window;
    // The handle is taken before the write, so a port the operator closes or changes later no
    // longer equals it and counts as lost.
    const auto device = context.port.handle();
    const uint32_t started = context.clock.tickMs();
    // A write that took one byte is followed by one of the other byte only.
    RawWriteResult written =
        WriteRaw(context, ERASE_REQUEST, sizeof ERASE_REQUEST, sizeof ERASE_REQUEST, [](size_t) {});
    EraseWait wait = EraseWait::Stopped;
    if (written.end == RawEnd::Done) {
        (void)device->drain();
        LogMessage(context.log, {}, "Erasing user storage on flash ... (~50 sec.)");
        wait = AwaitEraseAnswer(context, device);
    }
    // The seconds cover both the write and the wait.
    const double seconds = (context.clock.tickMs() - started) / 1000.0;
    bool ok = wait == EraseWait::Answered;
    Result result = Result::Failed;
    std::string reason;
    if (ok) {
        result = Result::Done;
        LogMessage(context.log, {}, "Done erasing user storage.");
    } else if (written.end == RawEnd::PortLost || written.end == RawEnd::NoPort ||
               wait == EraseWait::PortLost) {
        // A loss in either phase, including finding no port at all, is reported as a loss rather
        // than as a stop or a failure.
        result = Result::PortLost;
        LogMessage(context.log, {}, "The erase was cut short: the port was lost.");
        reason = "The erase did not complete: the port was lost.  Check the cable and the adapter, "
                 "select the port again, then erase again.";
    } else if (written.end == RawEnd::Stopped || wait == EraseWait::Stopped) {
        result = Result::Stopped;
        LogMessage(context.log, {}, "The erase was stopped: the program is closing.");
        reason = "The erase did not complete: the program was closed.";
    } else if (written.end != RawEnd::Done) {
        LogMessage(context.log, {}, "Unable to send the erase request: the port took no data for %u seconds.",
                   RAW_STALL_LIMIT_MS / 1000);
        reason = "The erase request could not be sent.  Check the cable and the selected port.";
    } else {
        LogMessage(context.log, {}, "The unit did not confirm the erase within %u seconds.",
                   ERASE_ANSWER_LIMIT_MS / 1000);
        reason = "The unit did not confirm the erase.  Check that it is on and cabled, then "
                 "try again.";
    }
    // An erase that found no port open never reached the unit.
    if (context.history != nullptr && written.end != RawEnd::NoPort) {
        // The entry holds the success text or the same reason the operator is shown, and the port
        // facts read when the erase was started.
        HistoryEntry entry;
        entry.command = ERASE_COMMAND;
        entry.seconds = seconds;
        entry.result = result;
        entry.message = ok ? "Done erasing user storage." : reason;
        entry.port = std::move(port);
        context.history->record(entry);
    }
    // Raw listening ends only after the outcome is recorded. rawBusy is cleared last, after the
    // result is posted, so a new erase cannot start before this one is reported.
    context.pump.listenRaw(false);
    context.clock.sleepMs(RAW_END_PAUSE_MS);
    PostRawDone(window, result, reason);
    context.state.rawBusy = 0;
}

}  // namespace

// Only OK goes on; any other answer leaves everything as it was.
void ConfirmFlashErase(RawContext& context, RawWorker& worker) {
    BoxAnswer answer = context.window.messageBox("Are you sure you want to erase the flash?",
                                                 WindowTitle, BoxButtons::OkCancel, BoxIcon::None, true);
    if (answer == BoxAnswer::Ok) StartFlashErase(context, worker);
}

void StartFlashErase(RawContext& context, RawWorker& worker) {
    // Returns silently while any raw operation runs, with no message.
    if (context.state.rawBusy != 0) return;
    if (!context.port.isOpen()) {
        LogMessage(context.log, {}, "Unable to erase the flash: no com port is open.");
        context.window.beep();
        context.window.messageBox("No com port is open.  Select the port the unit is connected to, "
                                  "then erase again.",
                                  WindowTitle, BoxButtons::Ok, BoxIcon::Error, true);
        return;
    }
    // The baud is set here on the caller's thread, before the worker exists.
    SetPortBaud(context.port, ERASE_BAUD);
    context.state.rawBusy = 1;
    context.state.stopRequested = 0;  // a stop asked of an earlier operation is spent
    ShowRawBusy(context.controls, true);
    // From here on the unit's bytes come to the erase, not the frame receiver.
    context.pump.listenRaw(true);
    // The port facts are read on the calling thread and copied into the worker's lambda together
    // with the context.
    std::optional<PortFacts> port;
    if (context.history != nullptr) port = context.history->port();
    worker.start([context, port] { eraseFlash(context, port); });
}

}  // namespace orlant
