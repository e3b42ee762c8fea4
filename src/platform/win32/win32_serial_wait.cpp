// Waiting for received characters on a COM port: the driver's event wait
// for EV_RXCHAR, ended early by wake() and close(), or a look at the input
// queue every few milliseconds where the driver cannot wait.
#include "platform/win32/win32_serial_device.h"

#include "platform/win32/win32_serial_internal.h"

namespace orlant {
namespace {

// A wait for received characters that ends with nothing queued, this many
// times in a row, means the driver is broken: the device counts as lost.
constexpr int kMaxEmptyWakes = 100;
// A driver whose event wait ends at once as aborted (Wine's, on a port
// without modem lines) cannot wait for characters: after this many such
// ends in a row the device looks at its input queue every kPollMs instead.
constexpr int kMaxAbortedWaits = 3;
constexpr DWORD kPollMs = 5;

WaitOutcome outcome(WaitOutcome::Kind kind, SysError error = {}, uint32_t mask = 0) {
    WaitOutcome result;
    result.kind = kind;
    result.mask = mask;
    result.error = std::move(error);
    return result;
}

}  // namespace

Win32SerialDevice::CommEvent Win32SerialDevice::awaitCommEvent(Handle handle) {
    CommEvent event;
    IoRecord io;
    if (!io) {
        event.end = CommEvent::Failed;
        event.code = GetLastError();
        return event;
    }
    DWORD mask = 0;
    Completion end;
    if (WaitCommEvent(handle, &mask, &io.record)) {
        end = io.finish(handle, false);
    } else if (GetLastError() != ERROR_IO_PENDING) {
        end.code = GetLastError();
    } else {
        HANDLE events[3] = {io.record.hEvent, closeEvent_, wakeEvent_};
        const DWORD ready = WaitForMultipleObjects(3, events, FALSE, INFINITE);
        end = io.finish(handle, ready != WAIT_OBJECT_0);
        if (ready == WAIT_OBJECT_0 + 1) {
            event.end = CommEvent::Closed;
            return event;
        }
        if (ready == WAIT_OBJECT_0 + 2) {
            event.end = CommEvent::Woken;
            return event;
        }
    }
    event.mask = mask;
    event.code = end.code;
    if (end.code == ERROR_OPERATION_ABORTED) {
        event.end = CommEvent::Aborted;
    } else if (end.code != 0) {
        event.end = CommEvent::Failed;
    }
    return event;
}

WaitOutcome Win32SerialDevice::waitReceived() {
    Use use(*this);
    if (!use) return outcome(WaitOutcome::Failed, closedPortError());
    int emptyWakes = 0;
    int abortedWaits = 0;
    for (bool first = true;; first = false) {
        HANDLE ours[2] = {closeEvent_, wakeEvent_};
        // Once the loss is reported the port is left out: a driver whose
        // adapter is gone fails every wait at once.
        const bool watchPort = !lostReported_;
        const DWORD look = !watchPort ? INFINITE : (pollOnly_ && !first ? kPollMs : 0);
        const DWORD signalled = WaitForMultipleObjects(2, ours, FALSE, look);
        if (signalled == WAIT_OBJECT_0) return outcome(WaitOutcome::Failed, closedPortError());
        if (signalled == WAIT_OBJECT_0 + 1) return outcome(WaitOutcome::Woken);
        if (signalled == WAIT_FAILED) return outcome(WaitOutcome::Failed, lastWin32Error());
        if (lost_ && !lostReported_.exchange(true)) {
            return outcome(WaitOutcome::Lost, win32Error(lostCode_, ErrorKind::Gone));
        }
        if (!watchPort || lost_) continue;
        if (queuedOn(use.handle) > 0) return outcome(WaitOutcome::Received);
        if (lost_ || pollOnly_) continue;

        const CommEvent event = awaitCommEvent(use.handle);
        switch (event.end) {
            case CommEvent::Closed: return outcome(WaitOutcome::Failed, closedPortError());
            case CommEvent::Woken: return outcome(WaitOutcome::Woken);
            case CommEvent::Aborted:
                // Nobody here cancelled it: the driver cannot wait.
                if (++abortedWaits >= kMaxAbortedWaits) pollOnly_ = true;
                continue;
            case CommEvent::Failed: {
                const SysError error = failed(use.handle, event.code);
                if (lost_) continue;
                return outcome(WaitOutcome::Failed, error);
            }
            case CommEvent::Happened: break;
        }
        abortedWaits = 0;
        // An empty mask: the event mask was set again under the wait.
        if (event.mask == 0) return outcome(WaitOutcome::Woken);
        if ((event.mask & EV_RXCHAR) == 0) return outcome(WaitOutcome::Event, {}, event.mask);
        if (queuedOn(use.handle) > 0) return outcome(WaitOutcome::Received);
        // The driver reports characters that arrived while no wait was
        // pending, which have been read since.
        if (++emptyWakes >= kMaxEmptyWakes) {
            lostCode_ = ERROR_DEVICE_NOT_CONNECTED;
            lost_ = true;
        }
    }
}

void Win32SerialDevice::wake() { SetEvent(wakeEvent_); }

}  // namespace orlant
