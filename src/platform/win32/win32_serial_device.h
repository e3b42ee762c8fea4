// One open COM port behind the SerialDevice interface.
//
// Principles of operation:
// - The port is opened for overlapped I/O, so no call is ever stuck inside
//   the driver: whoever has to wait (for received bytes, for the driver to
//   take a write, for the line to drain) issues the operation and waits on
//   its event together with two events of the device: `wakeEvent_`, which
//   wake() signals and the next wait consumes, and `closeEvent_`, which
//   close() signals once and for good. An operation that is not to be
//   waited for any more is cancelled, and its end waited for, before the
//   call returns: the driver never writes into a record that is gone.
// - Reads return at once with what is queued (the port's read time-outs
//   say so), so readQueued() never waits for the line.
// - The driver takes a write as the bytes go out on the line, so a write
//   lasts as long as its line time. It goes to the driver in pieces of
//   about 100 ms of line time, one after the other, and waits at most
//   SERIAL_WRITE_WAIT_MS after the driver last took bytes (a piece done, or
//   the output queue going down); a driver that does not count its output
//   queue gets twice the piece's line time on top. Then the piece is
//   cancelled and the write returns what the driver took: the caller
//   decides whether a unit that takes nothing is stalled.
// - Every call that touches the handle holds `handleLock_` shared for the
//   whole call, its waits included. close() first signals `closeEvent_` and
//   cancels what is pending, so every wait returns, then takes the lock
//   exclusively and closes the handle. Calls that come later find the
//   device closed and fail at once (Invalid).
// - A driver whose event wait ends at once, aborted, every time (Wine's on
//   a port without modem lines, such as a pseudo-terminal) cannot wait for
//   characters; waitReceived() then looks at the input queue every few
//   milliseconds, still ending at once on wake() and close().
// - A device that went away (a USB adapter unplugged) shows up as one of
//   the errors its driver then gives (Gone, or "access denied" on a port
//   that is open). waitReceived() reports that once as Lost; later waits
//   then watch only wake() and close(), so a receive loop never spins on it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "platform/serial.h"

namespace orlant {

class Win32SerialDevice final : public SerialDevice {
public:
    // The system's handle type, without the system's header.
    using Handle = void*;

    // Takes over `handle`, a COM port opened for overlapped I/O without
    // sharing, and sets what every call relies on: the received-character
    // event for waits and reads that return at once. Returns null and
    // closes `handle` when that fails.
    static std::shared_ptr<Win32SerialDevice> adopt(Handle handle, SysError& error);
    ~Win32SerialDevice() override;

    Win32SerialDevice(const Win32SerialDevice&) = delete;
    Win32SerialDevice& operator=(const Win32SerialDevice&) = delete;

    SysError configure(const LineSettings& settings) override;
    void purge() override;
    void raiseDtrRts() override;
    SysError setBaud(uint32_t baud) override;
    LineSettings settings() const override;

    size_t queued() override;
    size_t readQueued(uint8_t* buffer, size_t max) override;
    IoCount write(const uint8_t* bytes, size_t n) override;
    SysError drain() override;

    WaitOutcome waitReceived() override;
    void wake() override;

    ModemStatus modemStatus() override;

    void close() override;

private:
    Win32SerialDevice(Handle handle, Handle wakeEvent, Handle closeEvent)
        : handle_(handle), wakeEvent_(wakeEvent), closeEvent_(closeEvent) {}

    // The handle for the length of one call, or null once closing began.
    class Use;
    // How one overlapped operation ended: the bytes it moved, and 0 or the
    // system's error code.
    struct Completion {
        uint32_t count = 0;
        uint32_t code = 0;
    };
    class IoRecord;

    // How one wait for a line event ended, with its mask or error code.
    struct CommEvent {
        enum End { Happened, Closed, Woken, Aborted, Failed } end = Happened;
        uint32_t mask = 0;
        uint32_t code = 0;
    };
    CommEvent awaitCommEvent(Handle handle);

    size_t queuedOn(Handle handle);
    // Waits for the write on `io` of `length` bytes (see above).
    Completion awaitWrite(Handle handle, IoRecord& io, uint32_t length, SysError& why);
    SysError drainOn(Handle handle);
    // Waits `ms` unless close() comes first; false when it came.
    bool pause(uint32_t ms) const;
    // Clears the port's error state after a failed operation, so that the
    // next can go on, and remembers when `code` says the device went away.
    SysError failed(Handle handle, uint32_t code);
    void noteFailure(uint32_t code);

    mutable std::shared_mutex handleLock_;
    Handle handle_;
    std::atomic<bool> closing_{false};
    const Handle wakeEvent_;
    const Handle closeEvent_;

    mutable std::mutex settingsLock_;
    LineSettings settings_;

    // The driver's event wait cannot wait: the input queue is looked at.
    std::atomic<bool> pollOnly_{false};
    std::atomic<bool> lost_{false};
    std::atomic<bool> lostReported_{false};
    std::atomic<uint32_t> lostCode_{0};
};

}  // namespace orlant
