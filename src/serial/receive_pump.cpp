#include "serial/receive_pump.h"

#include <algorithm>

#include "model/event_log.h"

namespace orlant {

namespace {

// The same device object: the caller's reference keeps its address from
// being reused.
bool sameDevice(const std::weak_ptr<SerialDevice>& known,
                const std::shared_ptr<SerialDevice>& device) {
    return device && !known.owner_before(device) && !device.owner_before(known);
}

}  // namespace

ReceivePump::ReceivePump(Window& window, EventLog& log, Clock& clock, const SerialPort& port)
    : window_(window), log_(log), clock_(clock), port_(port) {}

ReceivePump::~ReceivePump() { join(); }

void ReceivePump::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void ReceivePump::requestStop() {
    // Without the lock, so a pause may ask it too; join() wakes the thread
    // under the lock, so no idle wait outlasts it.
    stopRequested_ = 1;
    wake_.notify_all();
}

void ReceivePump::join() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

int ReceivePump::run() {
    if (stopping()) return 1;
    std::shared_ptr<SerialDevice> lost;
    for (;;) {
        for (auto device = port_.handle(); device && device != lost; device = port_.handle()) {
            WaitOutcome outcome = device->waitReceived();
            switch (outcome.kind) {
            case WaitOutcome::Received:
                drainReceived(*device);
                napInsideFrame(*device);
                break;
            case WaitOutcome::Woken:
                break;
            case WaitOutcome::Event:
                AppendLogLine(log_, RenderEventMask(outcome.mask));
                break;
            case WaitOutcome::Failed:
                // Our own port change or close ends the wait this way too;
                // only a failure on the port still in use is the operator's news.
                if (port_.handle() == device && !stopping()) {
                    window_.send([this] { window_.beep(); });
                    lost = device;
                    reportLost(device);
                }
                break;
            case WaitOutcome::Lost:
                lost = device;
                reportLost(device);
                break;
            }
            if (stopping()) return 1;
        }
        // Once the window has closed the lost device (or opened another
        // port) nothing waits on it any more: let it go, so that what it
        // still holds of the system is released now, not at the next loss.
        if (lost && port_.handle() != lost) lost.reset();
        std::unique_lock<std::mutex> hold(lock_);
        if (clock_.waitFor(hold, wake_, RX_IDLE_MS, [this] { return stopping(); })) return 1;
    }
}

void ReceivePump::drainReceived(SerialDevice& device) {
    uint8_t chunk[RX_CHUNK_MAX];
    for (;;) {
        size_t n = device.readQueued(chunk, RX_CHUNK_MAX);
        if (n == 0) return;
        deliver(chunk, n);
        if (traceEnabled_ != 0) AppendLogLine(log_, RenderRawTrace(chunk, n));
    }
}

void ReceivePump::napInsideFrame(SerialDevice& device) {
    ByteReceiver* receiver = receiver_.load();
    if (receiver == nullptr) return;
    const size_t awaited = receiver->bytesAwaited();
    if (awaited <= RX_NAP_SPARE_BYTES) return;
    const uint64_t lineUs = LineUs(awaited - RX_NAP_SPARE_BYTES, device.settings().baud);
    const uint64_t us = std::min<uint64_t>(lineUs, uint64_t{RX_NAP_MAX_MS} * 1000);
    if (us < RX_NAP_MIN_US) return;
    std::unique_lock<std::mutex> hold(lock_);
    // A raw operation takes every byte as it comes.
    if (listening_) return;
    clock_.waitForUs(hold, wake_, us, [this] { return stopping(); });
}

void ReceivePump::deliver(const uint8_t* bytes, size_t count) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (listening_) {
            raw_.insert(raw_.end(), bytes, bytes + count);
            // A unit that floods the line while nobody takes its bytes
            // must not grow the queue without end; the answer a raw
            // operation waits for is in the newest bytes.
            if (raw_.size() > RAW_LISTEN_MAX) {
                raw_.erase(raw_.begin(),
                           raw_.begin() + static_cast<std::ptrdiff_t>(raw_.size() - RAW_LISTEN_MAX));
            }
            wake_.notify_all();
            return;
        }
    }
    if (ByteReceiver* receiver = receiver_.load()) receiver->receiveBytes(bytes, count);
}

void ReceivePump::reportLost(const std::shared_ptr<SerialDevice>& device) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Said once, whoever found it first.
        if (sameDevice(lostDevice_, device)) return;
        rawLost_ = true;
        lostDevice_ = device;
        wake_.notify_all();
    }
    window_.post(PostedMessage(MSG_PORT_LOST, 0, 0, std::make_shared<LostDevice>(device)));
}

void ReceivePump::listenRaw(bool on) {
    std::lock_guard<std::mutex> hold(lock_);
    listening_ = on;
    rawLost_ = false;
    raw_.clear();
}

bool ReceivePump::isLost(const std::shared_ptr<SerialDevice>& device) {
    std::lock_guard<std::mutex> hold(lock_);
    return sameDevice(lostDevice_, device);
}

size_t ReceivePump::takeRaw(uint8_t* buffer, size_t max, uint32_t ms) {
    std::unique_lock<std::mutex> hold(lock_);
    clock_.waitFor(hold, wake_, ms, [this] { return !raw_.empty() || rawLost_; });
    size_t n = std::min(max, raw_.size());
    std::copy_n(raw_.begin(), n, buffer);
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

}  // namespace orlant
