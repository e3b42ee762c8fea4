// The COM port device: its line settings, reads, writes, drain and close.
// Waiting for received characters is in win32_serial_wait.cpp.
#include "platform/win32/win32_serial_device.h"

#include <algorithm>

#include "platform/win32/win32_serial_internal.h"
#include "platform/timing.h"

namespace orlant {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// Between two looks at the output queue while a write or a drain waits.
constexpr DWORD kLookMs = 10;
// On top of the time the queued bytes need on the line, while draining.
constexpr auto kDrainMargin = Milliseconds(1000);
// A write goes to the driver in pieces of about this much line time, so
// that a driver that does not count its output queue still shows within
// SERIAL_WRITE_WAIT_MS whether it takes bytes: a piece that has not gone
// after twice its line time plus that wait is taken as stuck.
constexpr uint64_t kPieceLineMs = 100;
constexpr size_t kSmallestPiece = 64;
// What may still sit in the UART's or the adapter's own transmit buffer
// once the driver's output queue is empty (a 16550 holds 16 bytes, USB
// adapters up to a few hundred). Before the speed changes the line waits
// for these to go out: bytes sent at the new speed would be garbled.
constexpr uint64_t kTransmitBufferBytes = 256;

// How long `bytes` take on the line at `baud`.
Milliseconds lineTime(uint64_t bytes, uint32_t baud) {
    return Milliseconds(LineMs(bytes, baud));
}

// The bytes one write piece holds at `baud`.
size_t pieceSize(uint32_t baud) {
    return std::max<size_t>(kSmallestPiece, uint64_t{baud} * kPieceLineMs / (LINE_BITS_PER_BYTE * 1000));
}

// What a COM port's driver answers once the port is not there any more.
// On an open port "access denied" means that too: usbser.sys and many
// adapter drivers fail every call with it after the adapter is unplugged.
bool meansGone(DWORD code) {
    return code == ERROR_ACCESS_DENIED || win32ErrorKind(code) == ErrorKind::Gone;
}

}  // namespace

std::shared_ptr<Win32SerialDevice> Win32SerialDevice::adopt(Handle handle, SysError& error) {
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Reads take what is queued and return at once, whatever the line does.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (wake == nullptr || closed == nullptr || !SetCommMask(handle, EV_RXCHAR) ||
        !SetCommTimeouts(handle, &timeouts)) {
        error = lastWin32Error();
        if (wake != nullptr) CloseHandle(wake);
        if (closed != nullptr) CloseHandle(closed);
        CloseHandle(handle);
        return nullptr;
    }
    return std::shared_ptr<Win32SerialDevice>(new Win32SerialDevice(handle, wake, closed));
}

Win32SerialDevice::~Win32SerialDevice() {
    close();
    CloseHandle(wakeEvent_);
    CloseHandle(closeEvent_);
}

void Win32SerialDevice::noteFailure(uint32_t code) {
    if (!meansGone(code)) return;
    lostCode_ = code;
    lost_ = true;
}

SysError Win32SerialDevice::failed(Handle handle, uint32_t code) {
    noteFailure(code);
    // The port itself says whether it is still there. An unplugged
    // adapter's driver often ends what was pending with a code that does not
    // say so (ERROR_OPERATION_ABORTED, though nobody here cancelled it); the
    // port's state cannot be read either then, and that failure's code does.
    DWORD errors = 0;
    if (!ClearCommError(handle, &errors, nullptr)) noteFailure(GetLastError());
    // Once gone, every failure is the loss: the caller stops as on the
    // termios back end's EIO.
    return lost_ ? win32Error(code, ErrorKind::Gone) : win32Error(code);
}

bool Win32SerialDevice::pause(uint32_t ms) const {
    return WaitForSingleObject(closeEvent_, ms) == WAIT_TIMEOUT;
}

SysError Win32SerialDevice::configure(const LineSettings& wanted) {
    Use use(*this);
    if (!use) return closedPortError();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(use.handle, &dcb)) return failed(use.handle, GetLastError());
    dcb.BaudRate = wanted.baud;
    dcb.ByteSize = wanted.byteSize;
    dcb.Parity = wanted.parity;      // the same codes: 0 none, 1 odd, 2 even, 3 mark, 4 space
    dcb.StopBits = wanted.stopBits;  // 0 one, 1 one and a half, 2 two
    dcb.fBinary = 1;
    dcb.fParity = 1;  // parity is checked on input
    const bool dsrFlow = (wanted.flags & PORT_DSR_FLOW) != 0;
    const bool ctsFlow = (wanted.flags & PORT_CTS_FLOW) != 0;
    const bool xonXoff = (wanted.flags & PORT_XONXOFF) != 0;
    dcb.fOutxDsrFlow = dsrFlow;
    dcb.fDtrControl = dsrFlow ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    dcb.fOutxCtsFlow = ctsFlow;
    dcb.fRtsControl = ctsFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = xonXoff;
    dcb.fInX = xonXoff;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    // A raw line, whatever an earlier program left in the driver: every
    // byte is passed on as received (no NUL dropped, none replaced for a
    // parity error), input is not ignored while DSR is low (a three-wire
    // cable has none), and an error does not stop all I/O until cleared.
    dcb.fNull = 0;
    dcb.fErrorChar = 0;
    dcb.fDsrSensitivity = 0;
    dcb.fAbortOnError = 0;
    if (!SetCommState(use.handle, &dcb)) return failed(use.handle, GetLastError());
    std::lock_guard lock(settingsLock_);
    settings_ = wanted;
    return {};
}

void Win32SerialDevice::purge() {
    Use use(*this);
    if (use) PurgeComm(use.handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void Win32SerialDevice::raiseDtrRts() {
    Use use(*this);
    if (!use) return;
    // With handshake flow control the driver drives the line itself.
    const LineSettings line = settings();
    if ((line.flags & PORT_DSR_FLOW) == 0) EscapeCommFunction(use.handle, SETDTR);
    if ((line.flags & PORT_CTS_FLOW) == 0) EscapeCommFunction(use.handle, SETRTS);
}

SysError Win32SerialDevice::setBaud(uint32_t baud) {
    if (baud == 0) return win32Error(ERROR_INVALID_PARAMETER);
    Use use(*this);
    if (!use) return closedPortError();
    // Changing the speed under bytes still on their way garbles them: the
    // tail of an image must leave at the speed it was written at. A drain
    // that fails for another reason than close still lets the change go on.
    const SysError drained = drainOn(use.handle);
    if (closing_ ||
        !pause(static_cast<uint32_t>(lineTime(kTransmitBufferBytes, settings().baud).count()))) {
        return closedPortError();
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(use.handle, &dcb)) return failed(use.handle, GetLastError());
    dcb.BaudRate = baud;
    SysError error;
    if (!SetCommState(use.handle, &dcb)) {
        error = failed(use.handle, GetLastError());
        // Some drivers (Wine's) report a failure for a setting they leave
        // as it was and still take the new speed: what counts is the speed
        // the port runs at now.
        DCB now{};
        now.DCBlength = sizeof now;
        if (!GetCommState(use.handle, &now) || now.BaudRate != baud) return error;
    }
    {
        std::lock_guard lock(settingsLock_);
        settings_.baud = baud;
    }
    return drained;
}

LineSettings Win32SerialDevice::settings() const {
    std::lock_guard lock(settingsLock_);
    return settings_;
}

size_t Win32SerialDevice::queuedOn(Handle handle) {
    DWORD errors = 0;
    COMSTAT status{};
    // Also clears a parity, framing or overrun error, which would otherwise
    // stop the driver on some ports.
    if (!ClearCommError(handle, &errors, &status)) {
        noteFailure(GetLastError());
        return 0;
    }
    return status.cbInQue;
}

size_t Win32SerialDevice::queued() {
    Use use(*this);
    return use ? queuedOn(use.handle) : 0;
}

size_t Win32SerialDevice::readQueued(uint8_t* buffer, size_t max) {
    Use use(*this);
    if (!use) return 0;
    const DWORD wanted =
        static_cast<DWORD>(std::min({max, queuedOn(use.handle), size_t{MAXDWORD}}));
    if (wanted == 0) return 0;
    IoRecord io;
    if (!io) return 0;
    Completion end;
    if (ReadFile(use.handle, buffer, wanted, nullptr, &io.record)) {
        end = io.finish(use.handle, false);
    } else if (GetLastError() != ERROR_IO_PENDING) {
        failed(use.handle, GetLastError());
        return 0;
    } else {
        // The time-outs make the read end at once; only close() comes first.
        HANDLE events[2] = {io.record.hEvent, closeEvent_};
        const DWORD ready = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        end = io.finish(use.handle, ready != WAIT_OBJECT_0);
    }
    if (end.code != 0) failed(use.handle, end.code);
    return end.count;
}

Win32SerialDevice::Completion Win32SerialDevice::awaitWrite(Handle handle, IoRecord& io,
                                                            uint32_t length, SysError& why) {
    const auto wait = Milliseconds(SERIAL_WRITE_WAIT_MS);
    const auto start = SteadyClock::now();
    const auto unseenBudget = start + 2 * lineTime(length, settings().baud) + wait;
    auto lastTaken = start;
    DWORD lastQueued = MAXDWORD;
    bool counted = false;  // the driver shows its output queue
    HANDLE events[2] = {io.record.hEvent, closeEvent_};
    for (;;) {
        const DWORD ready = WaitForMultipleObjects(2, events, FALSE, kLookMs);
        if (ready == WAIT_OBJECT_0) return io.finish(handle, false);
        if (ready == WAIT_OBJECT_0 + 1) {
            why = closedPortError();
            break;
        }
        if (ready == WAIT_FAILED) {
            why = lastWin32Error();
            break;
        }
        const auto now = SteadyClock::now();
        DWORD errors = 0;
        COMSTAT status{};
        if (ClearCommError(handle, &errors, &status)) {
            counted = counted || status.cbOutQue > 0;
            if (status.cbOutQue < lastQueued) lastTaken = now;
            lastQueued = status.cbOutQue;
        }
        if (now >= (counted ? lastTaken + wait : unseenBudget)) {
            why = win32Error(ERROR_TIMEOUT);
            break;
        }
    }
    Completion end = io.finish(handle, true);
    // The write may have ended by itself meanwhile; then all is well.
    if (end.code == 0) why = {};
    if (end.code == ERROR_OPERATION_ABORTED) end.code = 0;
    return end;
}

IoCount Win32SerialDevice::write(const uint8_t* bytes, size_t n) {
    IoCount result;
    Use use(*this);
    if (!use) {
        result.error = closedPortError();
        return result;
    }
    IoRecord io;
    if (!io) {
        result.error = lastWin32Error();
        return result;
    }
    const size_t piece = pieceSize(settings().baud);
    while (result.count < n) {
        if (closing_) {
            result.error = closedPortError();
            break;
        }
        const DWORD length = static_cast<DWORD>(std::min(n - result.count, piece));
        Completion end;
        if (WriteFile(use.handle, bytes + result.count, length, nullptr, &io.record)) {
            end = io.finish(use.handle, false);
        } else if (GetLastError() == ERROR_IO_PENDING) {
            end = awaitWrite(use.handle, io, length, result.error);
        } else {
            end.code = GetLastError();
        }
        result.count += end.count;
        if (end.code != 0) result.error = failed(use.handle, end.code);
        if (result.error.isError()) break;
    }
    return result;
}

SysError Win32SerialDevice::drainOn(Handle handle) {
    const uint32_t baud = settings().baud;
    DWORD largest = 0;
    SteadyClock::time_point deadline{};
    // A look at the output queue instead of FlushFileBuffers(): that waits
    // without bound on some drivers and cannot be cut short by close().
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle, &errors, &status)) return failed(handle, GetLastError());
        if (status.cbOutQue == 0) return {};
        const auto now = SteadyClock::now();
        if (status.cbOutQue > largest) {
            largest = status.cbOutQue;
            // Twice the line time (adapters pace in bursts) plus a margin.
            deadline = now + 2 * lineTime(largest, baud) + kDrainMargin;
        } else if (now > deadline) {
            return win32Error(ERROR_TIMEOUT);
        }
        if (!pause(kLookMs)) return closedPortError();
    }
}

SysError Win32SerialDevice::drain() {
    Use use(*this);
    return use ? drainOn(use.handle) : closedPortError();
}

ModemStatus Win32SerialDevice::modemStatus() {
    Use use(*this);
    if (!use) return ModemStatus::Unreadable;
    DWORD lines = 0;
    if (!GetCommModemStatus(use.handle, &lines)) {
        // A port without modem lines (a virtual port) cannot say.
        noteFailure(GetLastError());
        return ModemStatus::Unreadable;
    }
    return (lines & MS_CTS_ON) != 0 ? ModemStatus::CtsOn : ModemStatus::CtsOff;
}

void Win32SerialDevice::close() {
    if (closing_.exchange(true)) return;
    SetEvent(closeEvent_);
    // Ends what is pending now; an operation issued later sees the event.
    CancelIoEx(handle_, nullptr);
    std::unique_lock lock(handleLock_);
    // Whoever closes has given up on output still queued.
    PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
    CloseHandle(handle_);
    handle_ = nullptr;
}

}  // namespace orlant
