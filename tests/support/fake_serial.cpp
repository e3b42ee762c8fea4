/*
 * In-memory serial ports and a settings store, which tests script beforehand and inspect
 * afterwards. FakeDevice keeps received bytes, written bytes, the size of each write, and an event
 * log, all under one mutex. A condition variable releases waitReceived when bytes arrive, an
 * outcome is scripted, wake() is called or the device closes. FakePorts gives each port number a
 * preset failure, a device or not-found, and records every attempt. MemorySettings keeps named
 * values per key, with an error that can be set for each operation.
 */
#include "support/fake_serial.h"

#include <algorithm>

namespace orlant::test {

namespace {
// The fakes fail in the program's own kinds, with texts like the real back
// ends' so the log lines read as they would.
SysError closedPort() { return SysError(ErrorKind::Invalid, "Bad file descriptor"); }
SysError notFound() { return SysError(ErrorKind::NotFound, "No such file or directory"); }
}  // namespace

// Takes no lock of its own: each caller shown here already holds lock_.
void FakeDevice::event(std::string what) { events_.push_back(std::move(what)); }

void FakeDevice::receive(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    rx_.insert(rx_.end(), bytes.begin(), bytes.end());
    // Bytes appended here release a reader blocked in waitReceived.
    changed_.notify_all();
}

void FakeDevice::failNextWait(WaitOutcome::Kind kind) {
    std::lock_guard<std::mutex> hold(lock_);
    // Scripted outcomes queue in order, and each waitReceived takes one of them ahead of any
    // bytes, a close or a wake.
    scripted_.push_back(kind);
    changed_.notify_all();
}

// Each accessor returns a copy taken under the lock, so a test can read while the reader thread
// runs.
std::vector<uint8_t> FakeDevice::written() {
    std::lock_guard<std::mutex> hold(lock_);
    return tx_;
}
std::vector<size_t> FakeDevice::writeSizes() {
    std::lock_guard<std::mutex> hold(lock_);
    return writeSizes_;
}
std::vector<std::string> FakeDevice::events() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
}
bool FakeDevice::closed() {
    std::lock_guard<std::mutex> hold(lock_);
    return closed_;
}
int FakeDevice::waits() {
    std::lock_guard<std::mutex> hold(lock_);
    return waits_;
}

// Records the settings and the event even on a closed device, unlike setBaud.
SysError FakeDevice::configure(const LineSettings& settings) {
    std::lock_guard<std::mutex> hold(lock_);
    settings_ = settings;
    event("configure " + std::to_string(settings.baud) + " " + std::to_string(settings.byteSize) +
          " parity " + std::to_string(settings.parity) + " stop " +
          std::to_string(settings.stopBits) + " flags " + std::to_string(settings.flags));
    return {};
}
void FakeDevice::purge() {
    std::lock_guard<std::mutex> hold(lock_);
    rx_.clear();
    event("purge");
}
void FakeDevice::raiseDtrRts() {
    std::lock_guard<std::mutex> hold(lock_);
    event("dtr rts");
}
SysError FakeDevice::setBaud(uint32_t baud) {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return closedPort();
    settings_.baud = baud;
    event("baud " + std::to_string(baud));
    return {};
}
LineSettings FakeDevice::settings() const {
    std::lock_guard<std::mutex> hold(lock_);
    return settings_;
}
size_t FakeDevice::queued() {
    std::lock_guard<std::mutex> hold(lock_);
    return rx_.size();
}
// Takes up to max bytes from the front. With nothing queued it returns 0 and leaves the buffer
// untouched.
size_t FakeDevice::readQueued(uint8_t* buffer, size_t max) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = std::min(max, rx_.size());
    std::copy_n(rx_.begin(), n, buffer);
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}
IoCount FakeDevice::write(const uint8_t* bytes, size_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    // A write to a closed device fails without being counted.
    if (closed_) return {0, closedPort()};
    ++writes_;
    // A gone device counts the write, records its size as 0 and fails with Gone.
    if (gone) {
        writeSizes_.push_back(0);
        return {0, SysError(ErrorKind::Gone, "Input/output error")};
    }
    // Once more than writesBeforeStall writes have been made, nothing is taken, and otherwise at
    // most writeLimit bytes are. For example, with a writeLimit of 4, a write of 10 takes 4 and
    // reports TimedOut with a count of 4.
    size_t take = writes_ > writesBeforeStall ? 0 : std::min(n, writeLimit);
    tx_.insert(tx_.end(), bytes, bytes + take);
    writeSizes_.push_back(take);
    // Like the real port, a write the driver stops taking ends by timing out.
    return {take, take < n ? SysError(ErrorKind::TimedOut, "Connection timed out") : SysError()};
}
SysError FakeDevice::drain() {
    std::lock_guard<std::mutex> hold(lock_);
    event("drain");
    return closed_ ? closedPort() : SysError();
}
WaitOutcome FakeDevice::waitReceived() {
    std::unique_lock<std::mutex> hold(lock_);
    ++waits_;
    // Each wait is counted and announced before blocking, so a thread waiting on changed_ can tell
    // the reader has reached its wait.
    changed_.notify_all();
    changed_.wait(hold, [&] { return closed_ || woken_ || !rx_.empty() || !scripted_.empty(); });
    WaitOutcome outcome;
    // Checked in order: a scripted outcome, then a close, then a wake, then bytes. An Event
    // outcome carries a fixed mask.
    if (!scripted_.empty()) {
        outcome.kind = scripted_.front();
        scripted_.pop_front();
        if (outcome.kind == WaitOutcome::Event) outcome.mask = 128;
    } else if (closed_) {
        outcome.kind = WaitOutcome::Failed;
        outcome.error = closedPort();
    } else if (woken_) {
        // Clearing the flag makes one wake end just one wait.
        woken_ = false;
        outcome.kind = WaitOutcome::Woken;
    } else {
        // Received takes no bytes: the reader fetches them through readQueued.
        outcome.kind = WaitOutcome::Received;
    }
    return outcome;
}
void FakeDevice::wake() {
    std::lock_guard<std::mutex> hold(lock_);
    woken_ = true;
    event("wake");
    changed_.notify_all();
}
void FakeDevice::close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    event("close");
    changed_.notify_all();
}

OpenResult FakePorts::open(int n) {
    // Every attempt is recorded, failed ones included. A preset failure is checked first and wins
    // over a device on the same number.
    opened.push_back(n);
    auto failure = failures.find(n);
    if (failure != failures.end()) return failure->second;
    auto device = devices.find(n);
    if (device == devices.end()) {
        OpenResult missing;
        missing.error = notFound();
        return missing;
    }
    OpenResult result;
    result.device = device->second;
    return result;
}

bool MemorySettings::openKey(const std::string& key, SysError& error) {
    // The comma expression stores the error and then returns false.
    if (openError.isError()) return error = openError, false;
    if (keys.count(key) == 0) return error = notFound(), false;
    return true;
}
bool MemorySettings::createKey(const std::string& key, SysError& error) {
    if (createError.isError()) return error = createError, false;
    // operator[] makes an empty key if it is missing and keeps the values of one that exists.
    keys[key];
    return true;
}
bool MemorySettings::readValue(const std::string& key, const std::string& name, uint32_t& value,
                               SysError& error) {
    if (readError.isError()) return error = readError, false;
    auto k = keys.find(key);
    if (k == keys.end() || k->second.count(name) == 0) return error = notFound(), false;
    value = k->second.at(name);
    return true;
}
bool MemorySettings::writeValue(const std::string& key, const std::string& name, uint32_t value,
                                SysError& error) {
    if (writeError.isError()) return error = writeError, false;
    // Writing makes the key when it is missing, where readValue reports NotFound.
    keys[key][name] = value;
    return true;
}

}  // namespace orlant::test
