/*
 * Gives each opened COM number a device over one shared SimulatedReadout. Each call takes the
 * readout's mutex, mostly catches the unit and its cables up to the current unit time, acts on its
 * own SimPortEnd, and calls changedLocked() so that napping waiters look again. write(), drain()
 * and waitReceived() block in awaitLocked(), which returns once their condition holds or the end
 * is closed. SimSerialPorts::open() creates the ends and gives the unit's cable to at most one of
 * them. close() takes an end out of the readout's list.
 */
#include "sim/sim_serial.h"

#include <algorithm>
#include <utility>

namespace orlant::sim {

namespace {
// A blocked write wakes when this much room is free, not byte by byte, so a
// stream in real time wakes about a hundred times a second.
constexpr size_t WRITE_WAKE_ROOM = 1024;

// What a call on a port that was closed (by this program) answers.
SysError closedPort() { return SysError(ErrorKind::Invalid, "The simulated port is closed"); }

// This is checked before the lock is taken, so a zero speed is refused on a closed port as well.
SysError noSpeed() {
    return SysError(ErrorKind::Invalid, "The simulated port has no speed of 0 baud");
}
}  // namespace

SimSerialDevice::SimSerialDevice(std::shared_ptr<SimulatedReadout> readout,
                                 std::shared_ptr<SimPortEnd> end)
    : readout_(std::move(readout)), end_(std::move(end)) {}

// Closing on destruction frees the COM number, and the cable if this end held it, for a later
// open().
SimSerialDevice::~SimSerialDevice() { close(); }

SysError SimSerialDevice::configure(const LineSettings& settings) {
    if (settings.baud == 0) return noSpeed();
    std::lock_guard hold(readout_->lock_);
    if (end_->closed) return closedPort();
    // Catching up first means bytes that already left are timed under the old settings.
    readout_->catchUpLocked();
    end_->line.setPcSettings(settings);
    readout_->changedLocked();
    return {};
}

void SimSerialDevice::purge() {
    std::lock_guard hold(readout_->lock_);
    if (end_->closed) return;
    readout_->catchUpLocked();
    end_->line.purge();
    readout_->changedLocked();
}

// Only records the flag for dtrRtsRaised(), and is ignored once the end is closed.
void SimSerialDevice::raiseDtrRts() {
    std::lock_guard hold(readout_->lock_);
    if (!end_->closed) dtrRts_ = true;
}

bool SimSerialDevice::dtrRtsRaised() const {
    std::lock_guard hold(readout_->lock_);
    return dtrRts_;
}

SysError SimSerialDevice::setBaud(uint32_t baud) {
    if (baud == 0) return noSpeed();
    std::lock_guard hold(readout_->lock_);
    if (end_->closed) return closedPort();
    // Bytes that left before now went at the old speed; the rest, still in
    // the buffer, go at the new one.
    readout_->catchUpLocked();
    LineSettings s = end_->line.pcSettings();
    s.baud = baud;
    end_->line.setPcSettings(s);
    readout_->changedLocked();
    return {};
}

LineSettings SimSerialDevice::settings() const {
    std::lock_guard hold(readout_->lock_);
    return end_->line.pcSettings();
}

size_t SimSerialDevice::queued() {
    std::lock_guard hold(readout_->lock_);
    if (end_->closed) return 0;
    readout_->catchUpLocked();
    return end_->line.rxQueued();
}

size_t SimSerialDevice::readQueued(uint8_t* buffer, size_t max) {
    std::lock_guard hold(readout_->lock_);
    if (end_->closed) return 0;
    readout_->catchUpLocked();
    return end_->line.read(buffer, max);
}

// Writes in rounds. Each round takes what the transmit buffer has room for. While bytes remain, it
// waits for min(remaining, WRITE_WAKE_ROOM) bytes of room, napping toward the time that many have
// left the line. For example, with 3000 bytes left it waits for 1024 free, and with 300 left it
// waits for 300. A close ends the call with the count so far and closedPort().
IoCount SimSerialDevice::write(const uint8_t* bytes, size_t n) {
    std::unique_lock hold(readout_->lock_);
    IoCount result;
    SimLine& line = end_->line;
    while (result.count < n) {
        if (end_->closed) {
            result.error = closedPort();
            return result;
        }
        readout_->catchUpLocked();
        const size_t took = line.write(bytes + result.count, n - result.count, readout_->nowLocked());
        if (took > 0) readout_->changedLocked();
        result.count += took;
        if (result.count == n) break;
        const size_t wanted = std::min(n - result.count, WRITE_WAKE_ROOM);
        (void)readout_->awaitLocked(
            hold, *end_, [&line, wanted] { return line.txRoom() >= wanted; },
            [&line, wanted] { return line.leftByUs(wanted); });
    }
    return result;
}

// Fails only when the end closes while bytes are still queued. A closed end with an empty buffer
// reports success, because awaitLocked() returns done().
SysError SimSerialDevice::drain() {
    std::unique_lock hold(readout_->lock_);
    SimLine& line = end_->line;
    const bool drained = readout_->awaitLocked(
        hold, *end_, [&line] { return line.txQueued() == 0; },
        [&line] { return line.leftByUs(line.txQueued()); });
    return drained ? SysError() : closedPort();
}

// A close outranks a pending wake. A wake is cleared here so the next call blocks again. Without a
// target, the naps aim at the next event on any line.
WaitOutcome SimSerialDevice::waitReceived() {
    std::unique_lock hold(readout_->lock_);
    SimPortEnd& end = *end_;
    (void)readout_->awaitLocked(
        hold, end, [&end] { return end.woken || end.line.rxQueued() > 0; }, nullptr);
    WaitOutcome outcome;
    if (end.closed) {
        outcome.kind = WaitOutcome::Failed;
        outcome.error = closedPort();
    } else if (end.woken) {
        end.woken = false;
        outcome.kind = WaitOutcome::Woken;
    } else {
        outcome.kind = WaitOutcome::Received;
    }
    return outcome;
}

void SimSerialDevice::wake() {
    std::lock_guard hold(readout_->lock_);
    end_->woken = true;
    readout_->changedLocked();
}

// An end without the cable reads CTS off whatever the unit shows. Only the attached end sees the
// unit's CTS, as it stands after the catch-up.
ModemStatus SimSerialDevice::modemStatus() {
    std::lock_guard hold(readout_->lock_);
    if (end_->closed) return ModemStatus::Unreadable;
    readout_->catchUpLocked();
    if (!end_->attached) return ModemStatus::CtsOff;
    return readout_->model_.cts() ? ModemStatus::CtsOn : ModemStatus::CtsOff;
}

// The end stays alive through end_, marked closed so later calls refuse. Dropping it from ends_
// frees its number and cable for open(), and changedLocked() rouses its waiters.
void SimSerialDevice::close() {
    std::lock_guard hold(readout_->lock_);
    if (end_->closed) return;
    readout_->catchUpLocked();
    end_->closed = true;
    auto& ends = readout_->ends_;
    ends.erase(std::remove(ends.begin(), ends.end(), end_), ends.end());
    readout_->changedLocked();
}

SimSerialPorts::SimSerialPorts(std::shared_ptr<SimulatedReadout> readout, int unitPort)
    : readout_(std::move(readout)), unitPort_(unitPort) {}

// The new end gets the cable only if no open end holds it and unitPort_ is 0 or n. For example,
// with unitPort_ 0 and COM3 open holding the cable, COM5 opens to an empty line; once COM3 closes,
// a newly opened COM5 reaches the unit.
OpenResult SimSerialPorts::open(int n) {
    OpenResult result;
    if (n < 1) {
        result.error =
            SysError(ErrorKind::NotFound, "No simulated port COM" + std::to_string(n));
        result.advice = "COM port numbers start at 1.";
        return result;
    }
    auto end = std::make_shared<SimPortEnd>();
    end->number = n;
    {
        std::lock_guard hold(readout_->lock_);
        readout_->catchUpLocked();
        bool cableTaken = false;
        for (const auto& other : readout_->ends_) {
            if (other->number == n) {
                result.error = SysError(ErrorKind::Busy, "The simulated port is in use");
                result.advice = "COM" + std::to_string(n) + " is already open.";
                return result;
            }
            cableTaken = cableTaken || other->attached;
        }
        end->attached = !cableTaken && (unitPort_ == 0 || unitPort_ == n);
        readout_->ends_.push_back(end);
        readout_->changedLocked();
    }
    result.device = std::make_shared<SimSerialDevice>(readout_, std::move(end));
    return result;
}

// Goes by unitPort_ alone, not by which end holds the cable now, so with 0 every number reads as
// the readout.
std::string SimSerialPorts::describe(int n, const DiscoveredPorts&) const {
    if (unitPort_ == 0 || unitPort_ == n) return "COM" + std::to_string(n) + ": simulated readout";
    return "COM" + std::to_string(n) + ": simulated port, no unit attached";
}

}  // namespace orlant::sim
