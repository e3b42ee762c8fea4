#include "platform/posix/termios_device.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/posix/system_error.h"
#include "platform/posix/termios_settings.h"
#include "platform/timing.h"

namespace orlant {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Between two looks at the output queue while draining.
constexpr int kDrainPollMs = 2;
// On top of the time the queued bytes need on the line.
constexpr auto kDrainMargin = std::chrono::milliseconds(1000);
// A pseudo-terminal's far side takes in what the line carries on its own
// schedule: before a change of speed it gets this long beyond the line's
// time to have taken the last bytes in at the speed they were written at.
constexpr auto kPtySpeedChangeSettle = std::chrono::milliseconds(50);
// poll() saying "readable" while nothing is queued, this many times in a
// row, means the driver is broken: the device counts as lost.
constexpr int kMaxEmptyReadable = 100;

// Unix98 pseudo-terminal slaves (/dev/pts/N) have these major numbers.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

bool isPseudoTerminal(int fd) {
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const unsigned m = major(info.st_rdev);
    return m >= kPtySlaveMajorFirst && m <= kPtySlaveMajorLast;
}

bool meansGone(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

// How long `bytes` may take to leave the port at `baud`: twice the line time
// (adapters buffer and pace in bursts) plus a margin.
SteadyClock::duration drainBudget(int bytes, uint32_t baud) {
    return std::chrono::milliseconds(2 * LineMs(static_cast<uint64_t>(bytes), baud)) + kDrainMargin;
}

void signal(int eventFd) {
    const uint64_t one = 1;
    // Fails only when the counter is about to overflow: it is signalled then.
    [[maybe_unused]] ssize_t ignored = ::write(eventFd, &one, sizeof one);
}

// A USB serial adapter hands a short run of received bytes over only when
// its latency timer runs out (16 ms on FTDI chips), unless the port asks for
// low latency. Every answer of the unit would wait for it, and stop-and-wait
// cannot hide the wait: a file chunk's exchange takes 43 ms of line time at
// 38400 baud, so 16 ms more is a quarter of the speed. Drivers that do not
// take the request (a pseudo-terminal, many others: ENOTTY, EINVAL, EPERM)
// leave the port as it was, and it works as before.
void requestLowLatency(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    // Only the flag changes, which no privilege guards; a refusal changes
    // nothing.
    (void)ioctl(fd, TIOCSSERIAL, &serial);
}

WaitOutcome outcome(WaitOutcome::Kind kind, SysError error = {}) {
    WaitOutcome result;
    result.kind = kind;
    result.error = std::move(error);
    return result;
}

}  // namespace

class TermiosDevice::Use {
public:
    explicit Use(const TermiosDevice& device)
        : lock(device.fdLock_), fd(device.closing_.load() ? -1 : device.fd_) {}
    explicit operator bool() const { return fd >= 0; }

    std::shared_lock<std::shared_mutex> lock;  // first: held before fd is read
    const int fd;
};

std::shared_ptr<TermiosDevice> TermiosDevice::adopt(int fd, SysError& error) {
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int closeFd = wakeFd < 0 ? -1 : eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (closeFd < 0) {
        error = lastPosixError();
        if (wakeFd >= 0) ::close(wakeFd);
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<TermiosDevice>(
        new TermiosDevice(fd, wakeFd, closeFd, isPseudoTerminal(fd)));
}

TermiosDevice::~TermiosDevice() {
    close();
    ::close(wakeFd_);
    ::close(closeFd_);
}

void TermiosDevice::noteFailure(int err) {
    if (meansGone(err)) lost_ = true;
}

SysError TermiosDevice::configure(const LineSettings& wanted) {
    Use use(*this);
    if (!use) return posixError(EBADF);
    termios t{};
    if (tcgetattr(use.fd, &t) != 0) return lastPosixError();
    if (SysError e = applyLineSettings(wanted, t); e.isError()) return e;
    if (pseudoTerminal_) {
        // No wire, so no parity or byte size: the kernel keeps CS8 without
        // PARENB, and glibc's tcsetattr() reports the dropped bits as EINVAL.
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB)) | CS8;
    }
    if (tcsetattr(use.fd, TCSANOW, &t) != 0) return lastPosixError();
    requestLowLatency(use.fd);
    std::lock_guard lock(settingsLock_);
    settings_ = wanted;
    return {};
}

void TermiosDevice::purge() {
    Use use(*this);
    if (!use) return;
    tcflush(use.fd, TCIOFLUSH);
    std::lock_guard lock(lineLock_);
    lineFreeAt_ = {};  // what was dropped takes no time on the line
}

void TermiosDevice::raiseDtrRts() {
    Use use(*this);
    if (!use) return;
    // With CTS flow control the driver drives RTS itself.
    int lines = TIOCM_DTR;
    if ((settings().flags & PORT_CTS_FLOW) == 0) lines |= TIOCM_RTS;
    // A pseudo-terminal has no modem lines (ENOTTY/EINVAL): nothing to raise.
    ioctl(use.fd, TIOCMBIS, &lines);
}

SysError TermiosDevice::setBaud(uint32_t baud) {
    const speed_t speed = termiosSpeed(baud);
    if (speed == B0) return posixError(EINVAL);
    Use use(*this);
    if (!use) return posixError(EBADF);
    // Changing the speed under bytes still in the driver garbles them: the
    // tail of an image must leave at the speed it was written at. A drain
    // that fails for another reason than close still lets the change go on.
    SysError drained = drainOn(use.fd);
    if (pseudoTerminal_ && !drained.isError()) drained = awaitLineFree(kPtySpeedChangeSettle);
    if (closing_) return posixError(EBADF);
    termios t{};
    if (tcgetattr(use.fd, &t) != 0) return lastPosixError();
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return posixError(EINVAL);
    if (tcsetattr(use.fd, TCSANOW, &t) != 0) return lastPosixError();
    {
        std::lock_guard lock(settingsLock_);
        settings_.baud = baud;
    }
    return drained;
}

LineSettings TermiosDevice::settings() const {
    std::lock_guard lock(settingsLock_);
    return settings_;
}

size_t TermiosDevice::queuedOn(int fd) {
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0) {
        noteFailure(errno);
        return 0;
    }
    return count > 0 ? static_cast<size_t>(count) : 0;
}

size_t TermiosDevice::queued() {
    Use use(*this);
    return use ? queuedOn(use.fd) : 0;
}

size_t TermiosDevice::readQueued(uint8_t* buffer, size_t max) {
    Use use(*this);
    if (!use) return 0;
    const size_t wanted = std::min(max, queuedOn(use.fd));
    if (wanted == 0) return 0;
    for (;;) {
        const ssize_t got = ::read(use.fd, buffer, wanted);
        if (got > 0) return static_cast<size_t>(got);
        if (got == 0) {
            // End of file on a terminal that had bytes queued: it hung up.
            lost_ = true;
            return 0;
        }
        if (errno == EINTR) continue;
        noteFailure(errno);
        return 0;
    }
}

SysError TermiosDevice::awaitWritable(int fd, SteadyClock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return posixError(ETIMEDOUT);
        pollfd fds[2] = {{closeFd_, POLLIN, 0}, {fd, POLLOUT, 0}};
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return lastPosixError();
        }
        if (fds[0].revents != 0) return posixError(EBADF);
        if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            lost_ = true;
            return posixError(ENODEV);
        }
        if ((fds[1].revents & POLLOUT) != 0) return {};
    }
}

IoCount TermiosDevice::write(const uint8_t* bytes, size_t n) {
    IoCount result;
    Use use(*this);
    if (!use) {
        result.error = posixError(EBADF);
        return result;
    }
    // Each pass either moves bytes into the driver or waits for room; the
    // wait is counted from the last bytes the driver took.
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(SERIAL_WRITE_WAIT_MS);
    while (result.count < n) {
        const ssize_t put = ::write(use.fd, bytes + result.count, n - result.count);
        if (put > 0) {
            result.count += static_cast<size_t>(put);
            if (pseudoTerminal_) countOnLine(static_cast<size_t>(put));
            deadline = SteadyClock::now() + std::chrono::milliseconds(SERIAL_WRITE_WAIT_MS);
            continue;
        }
        const int err = put < 0 ? errno : EIO;
        if (err == EINTR) continue;
        if (err == EAGAIN) {
            result.error = awaitWritable(use.fd, deadline);
            if (result.error.isError()) break;
            continue;
        }
        noteFailure(err);
        result.error = posixError(err);
        break;
    }
    return result;
}

SysError TermiosDevice::drainOn(int fd) {
    const LineSettings line = settings();
    int pending = 0;
    int largest = 0;
    SteadyClock::time_point deadline{};
    // TIOCOUTQ instead of tcdrain(): tcdrain() cannot be cut short by close()
    // from another thread, a poll() on the close descriptor can.
    for (;;) {
        if (ioctl(fd, TIOCOUTQ, &pending) != 0) {
            noteFailure(errno);
            return lastPosixError();
        }
        if (pending <= 0) break;
        const auto now = SteadyClock::now();
        if (pending > largest) {
            largest = pending;
            deadline = now + drainBudget(pending, line.baud);
        } else if (now > deadline) {
            return posixError(ETIMEDOUT);
        }
        pollfd closed = {closeFd_, POLLIN, 0};
        if (poll(&closed, 1, kDrainPollMs) > 0) return posixError(EBADF);
    }
    // The count above leaves out what sits in the UART's or the adapter's own
    // FIFO, a few dozen bytes at most; tcdrain() waits for those. Without flow
    // control nothing can hold them up, so the wait is short.
    if ((line.flags & (PORT_CTS_FLOW | PORT_XONXOFF)) == 0) {
        while (tcdrain(fd) != 0) {
            if (errno == EINTR) continue;
            noteFailure(errno);
            return lastPosixError();
        }
    }
    if (pseudoTerminal_) return awaitLineFree({});
    return {};
}

void TermiosDevice::countOnLine(size_t bytes) {
    const auto onLine = std::chrono::microseconds(LineUs(bytes, settings().baud));
    std::lock_guard lock(lineLock_);
    lineFreeAt_ = std::max(lineFreeAt_, SteadyClock::now()) + onLine;
}

SysError TermiosDevice::awaitLineFree(SteadyClock::duration extra) {
    SteadyClock::time_point until;
    {
        std::lock_guard lock(lineLock_);
        if (lineFreeAt_ == SteadyClock::time_point{}) return {};
        until = lineFreeAt_ + extra;
    }
    // To the microsecond: an answer of the unit may follow the line's time
    // by little more than its own bytes' time.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until - SteadyClock::now());
        if (left.count() <= 0) return {};
        const timespec wait{static_cast<time_t>(left.count() / 1000000000),
                            static_cast<long>(left.count() % 1000000000)};
        pollfd closed = {closeFd_, POLLIN, 0};
        const int ready = ppoll(&closed, 1, &wait, nullptr);
        if (ready > 0) return posixError(EBADF);
        if (ready < 0 && errno != EINTR) return lastPosixError();
    }
}

SysError TermiosDevice::drain() {
    Use use(*this);
    return use ? drainOn(use.fd) : posixError(EBADF);
}

WaitOutcome TermiosDevice::waitReceived() {
    Use use(*this);
    if (!use) return outcome(WaitOutcome::Failed, posixError(EBADF));
    int emptyReadable = 0;
    for (;;) {
        if (lost_ && !lostReported_.exchange(true)) {
            return outcome(WaitOutcome::Lost, posixError(ENODEV));
        }
        // Once the loss is reported the descriptor is left out: a hung-up
        // terminal is readable for ever.
        const int watched = lostReported_ ? -1 : use.fd;
        pollfd fds[3] = {{closeFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {watched, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return outcome(WaitOutcome::Failed, lastPosixError());
        }
        if (fds[0].revents != 0) return outcome(WaitOutcome::Failed, posixError(EBADF));
        if (fds[1].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t ignored = ::read(wakeFd_, &count, sizeof count);
            return outcome(WaitOutcome::Woken);
        }
        if ((fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            lost_ = true;
            continue;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            if (queuedOn(use.fd) > 0) return outcome(WaitOutcome::Received);
            if (++emptyReadable >= kMaxEmptyReadable) lost_ = true;
        }
    }
}

void TermiosDevice::wake() { signal(wakeFd_); }

ModemStatus TermiosDevice::modemStatus() {
    Use use(*this);
    if (!use) return ModemStatus::Unreadable;
    int lines = 0;
    if (ioctl(use.fd, TIOCMGET, &lines) != 0) {
        // ENOTTY or EINVAL: a pseudo-terminal, which has no modem lines.
        noteFailure(errno);
        return ModemStatus::Unreadable;
    }
    return (lines & TIOCM_CTS) != 0 ? ModemStatus::CtsOn : ModemStatus::CtsOff;
}

void TermiosDevice::close() {
    if (closing_.exchange(true)) return;
    signal(closeFd_);
    std::unique_lock lock(fdLock_);
    // Output still queued would hold up the close for up to the driver's
    // closing_wait (30 s on a UART); whoever closes has given up on it.
    tcflush(fd_, TCOFLUSH);
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace orlant
