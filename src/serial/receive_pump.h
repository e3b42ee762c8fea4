// The receive thread: waits on the open port without polling, drains what
// the unit sent in chunks of at most 511 bytes and hands each chunk to the
// frame receiver (or, while a raw operation listens, to that operation).
//
// Inside a frame it does not wake for each byte as it comes: it sleeps
// through the line time of all but the last bytes the frame still needs
// (see RX_NAP_SPARE_BYTES), then takes what has come in one read and waits
// for the rest, so an answer is still taken as soon as its last byte is in.
//
// While no port is open it looks again every 500 ms. It never writes the
// port handle: a device that went away is reported to the window thread,
// which closes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "model/event_log.h"
#include "platform/ids.h"
#include "platform/clock.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "serial/serial_port.h"

namespace orlant {

// The payload of MSG_PORT_LOST: the device the receive thread found gone.
struct LostDevice : MessagePayload {
    explicit LostDevice(std::shared_ptr<SerialDevice> d) : device(std::move(d)) {}
    std::shared_ptr<SerialDevice> device;
};

// Takes the bytes of received frames (the packet link's receiver).
class ByteReceiver {
public:
    virtual ~ByteReceiver() = default;
    virtual void receiveBytes(const uint8_t* bytes, size_t count) = 0;
    // How many more bytes must come before the receiver can make anything
    // of them (the rest of a frame begun); 0: any byte may count.
    virtual size_t bytesAwaited() const { return 0; }
};

class ReceivePump {
public:
    ReceivePump(Window& window, EventLog& log, Clock& clock, const SerialPort& port);
    ~ReceivePump();

    // Any thread; the receiver must outlive the pump's thread or be replaced
    // before it goes.
    void setReceiver(ByteReceiver* receiver) { receiver_ = receiver; }
    void start();
    // Asks the thread to end; join() waits for it. Any thread.
    void requestStop();
    bool stopping() const { return stopRequested_ != 0; }
    // The raw trace: a log line for every chunk drained. Any thread.
    void setTrace(bool on) { traceEnabled_ = on ? 1 : 0; }
    bool tracing() const { return traceEnabled_ != 0; }

    // Ends the thread: call after requestStop() and closing
    // the port.
    void join();
    // The thread's loop; returns 1 when asked to stop.
    int run();

    // A raw operation takes the received bytes for itself while listening.
    void listenRaw(bool on);
    // Waits up to `ms` for raw bytes; returns how many were taken. Ends
    // early, with what there is, when a port is lost while listening.
    size_t takeRaw(uint8_t* buffer, size_t max, uint32_t ms);
    // Whether this thread has found `device` gone. Told at once, before the
    // window thread has closed it: a raw operation stops on it.
    bool isLost(const std::shared_ptr<SerialDevice>& device);
    // Tells the window (MSG_PORT_LOST), and a raw operation waiting for the
    // unit, that `device` went away. The receive thread calls it when its
    // wait finds the device gone; a writer whose write failed that way (the
    // raw worker, the packet link) may find it first and calls it too. The
    // window hears of each device once. Any thread.
    void reportLost(const std::shared_ptr<SerialDevice>& device);

private:
    void drainReceived(SerialDevice& device);
    // Sleeps through the line time of the bytes a frame begun still needs,
    // but for the last few (see RX_NAP_SPARE_BYTES).
    void napInsideFrame(SerialDevice& device);
    void deliver(const uint8_t* bytes, size_t count);

    Window& window_;
    EventLog& log_;
    Clock& clock_;
    const SerialPort& port_;
    std::atomic<int32_t> stopRequested_{0};
    std::atomic<int32_t> traceEnabled_{0};
    std::atomic<ByteReceiver*> receiver_{nullptr};
    std::thread thread_;

    std::mutex lock_;
    std::condition_variable wake_;  // idle pause and raw listeners
    bool listening_ = false;
    bool rawLost_ = false;                  // a loss since listenRaw()
    std::weak_ptr<SerialDevice> lostDevice_;  // the last device found gone
    std::deque<uint8_t> raw_;
};

}  // namespace orlant
