#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <future>
#include <mutex>
#include <numeric>

#include "model/event_log.h"
#include "serial/receive_pump.h"
#include "support/fake_serial.h"
#include "support/fake_window.h"
#include "support/manual_clock.h"

namespace orlant {
namespace {

using test::FakeDevice;
using test::FakeWindow;
using test::ManualClock;

// Records each chunk and how many log lines existed when it came.
class RecordingReceiver : public ByteReceiver {
public:
    explicit RecordingReceiver(FakeWindow& window) : window_(window) {}
    void receiveBytes(const uint8_t* bytes, size_t count) override {
        std::lock_guard<std::mutex> hold(lock);
        chunks.emplace_back(bytes, bytes + count);
        logLinesBefore.push_back(window_.log.size());
    }
    size_t bytesAwaited() const override { return awaited.load(); }
    std::atomic<size_t> awaited{0};  // what the receiver says it still needs
    std::mutex lock;
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<size_t> logLinesBefore;

private:
    FakeWindow& window_;
};

// Keeps the ids of the messages posted to the window, in the order the
// window delivered them: without a procedure the window drops them unseen.
class PostedIds : public WindowProcedure {
public:
    void onPaint() override {}
    void onSize(int, int, int) override {}
    void onTimer() override {}
    void onCommand(int) override {}
    void onMessage(const PostedMessage& message) override { ids.push_back(message.id); }
    std::vector<uint32_t> ids;  // window thread (the test) only
};

class ReceivePumpTest : public ::testing::Test {
protected:
    ReceivePumpTest() {
        port.set(device, 1);
        pump.setReceiver(&receiver);
        window.attach(&posted);
    }
    ~ReceivePumpTest() override {
        pump.requestStop();
        if (auto d = port.take()) d->close();
        window.close();
        pump.join();
    }
    size_t chunkCount() {
        std::lock_guard<std::mutex> hold(receiver.lock);
        return receiver.chunks.size();
    }

    FakeWindow window;

    EventLog log{window};
    PostedIds posted;
    ManualClock clock;
    SerialPort port;
    std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
    RecordingReceiver receiver{window};
    ReceivePump pump{window, log, clock, port};
};

TEST_F(ReceivePumpTest, ABurstIsDrainedInChunksEachTracedAfterTheReceiverHadIt) {
    pump.setTrace(true);
    std::vector<uint8_t> burst(600);
    std::iota(burst.begin(), burst.end(), 0);
    device->receive(burst);
    pump.start();
    ASSERT_TRUE(window.pumpUntil([&] { return window.log.size() == 2; }));
    ASSERT_EQ(chunkCount(), 2u);
    EXPECT_EQ(receiver.chunks[0].size(), 511u);
    EXPECT_EQ(receiver.chunks[1].size(), 89u);
    EXPECT_EQ(receiver.logLinesBefore, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(window.log[0], RenderRawTrace(burst.data(), 511));
    EXPECT_EQ(window.log[1], RenderRawTrace(burst.data() + 511, 89));
}

// Inside a frame the thread sleeps through the line time of all but the
// last two bytes still to come, at the port's speed and never past 40 ms,
// so it reads a frame in a few goes rather than byte by byte; between
// frames, and while a raw operation listens, it takes each byte as it
// comes.
TEST_F(ReceivePumpTest, InsideAFrameItSleepsThroughTheBytesStillToCome) {
    struct Case {
        size_t awaited;
        bool listening;
        uint32_t napMs;  // 0: none
    };
    // One byte is 11 bit times: 286.5 us at 38 400 baud.
    const Case cases[] = {
        {0, false, 0},   {2, false, 0},    {3, false, 0},  // under 500 us saves nothing
        {4, false, 1},   {100, false, 29}, {1000, false, 40},
        {100, true, 0},
    };
    pump.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.awaited);
        pump.listenRaw(c.listening);
        receiver.awaited = c.awaited;
        const size_t before = clock.sleeps().size();
        const size_t chunksBefore = chunkCount();
        device->receive({0x7E});
        if (c.listening) {
            uint8_t byte = 0;
            ASSERT_TRUE(window.pumpUntil([&] { return pump.takeRaw(&byte, 1, 0) == 1; }));
        } else {
            ASSERT_TRUE(window.pumpUntil([&] { return chunkCount() == chunksBefore + 1; }));
        }
        // The nap, if any, comes right after the read.
        window.pumpUntil(
            [&] {
                const std::vector<uint32_t> all = clock.sleeps();
                return std::any_of(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                                   [](uint32_t ms) { return ms > 0; });
            },
            50);
        // (A raw listener's look at what has come, above, pauses for 0 ms.)
        const std::vector<uint32_t> sleeps = clock.sleeps();
        std::vector<uint32_t> naps;
        std::copy_if(sleeps.begin() + static_cast<std::ptrdiff_t>(before), sleeps.end(),
                     std::back_inserter(naps), [](uint32_t ms) { return ms > 0; });
        EXPECT_EQ(naps, c.napMs == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.napMs});
    }
}

TEST_F(ReceivePumpTest, NoTraceLinesWhileTracingIsOff) {
    device->receive({1, 2, 3});
    pump.start();
    ASSERT_TRUE(window.pumpUntil([&] { return chunkCount() == 1; }));
    EXPECT_TRUE(window.log.empty());
}

TEST_F(ReceivePumpTest, OtherLineEventsAreLogged) {
    device->failNextWait(WaitOutcome::Event);
    pump.start();
    ASSERT_TRUE(window.pumpUntil([&] { return !window.log.empty(); }));
    EXPECT_EQ(window.log[0], "WaitCommEvent dwEvtMask: 128");
}

TEST_F(ReceivePumpTest, AFailingPortBeepsOnceAndIsHandedToTheWindow) {
    device->failNextWait(WaitOutcome::Failed);
    device->failNextWait(WaitOutcome::Failed);
    pump.start();
    ASSERT_TRUE(window.pumpUntil([&] { return !posted.ids.empty(); }));
    window.pumpUntil([] { return false; }, 200);  // give it time to misbehave
    EXPECT_EQ(posted.ids, std::vector<uint32_t>{MSG_PORT_LOST});
    EXPECT_EQ(window.beeps, 1);
    EXPECT_EQ(device->waits(), 1);  // it does not spin on the failed port
}

TEST_F(ReceivePumpTest, ALossEndsARawListenersWaitAtOnce) {
    clock.holdTime = true;  // no answer ever comes; only the loss can end the wait
    pump.listenRaw(true);
    pump.start();
    uint8_t got[4] = {};
    auto taking = std::async(std::launch::async, [&] {
        size_t n = 0;
        while (!pump.isLost(device)) n += pump.takeRaw(got, sizeof got, 500);
        return n;
    });
    device->failNextWait(WaitOutcome::Lost);
    ASSERT_EQ(taking.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(taking.get(), 0u);
    ASSERT_TRUE(window.pumpUntil([&] { return !posted.ids.empty(); }));
    EXPECT_EQ(posted.ids, std::vector<uint32_t>{MSG_PORT_LOST});
    EXPECT_FALSE(pump.isLost(std::make_shared<FakeDevice>()));
}

TEST_F(ReceivePumpTest, ARawListenerTakesTheBytesInsteadOfTheReceiver) {
    pump.listenRaw(true);
    pump.start();
    device->receive({7, 6});
    uint8_t got[4] = {};
    size_t n = 0;
    window.pumpUntil([&] {
        n += pump.takeRaw(got + n, sizeof got - n, 10);
        return n >= 2;
    });
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(got[0], 7);
    EXPECT_EQ(got[1], 6);
    EXPECT_EQ(chunkCount(), 0u);
    pump.listenRaw(false);
    device->receive({9});
    ASSERT_TRUE(window.pumpUntil([&] { return chunkCount() == 1; }));
}

TEST_F(ReceivePumpTest, AFloodWhileListeningKeepsOnlyTheNewestBytes) {
    pump.listenRaw(true);
    pump.start();
    std::vector<uint8_t> flood(RAW_LISTEN_MAX + 1000, 9);
    flood.back() = 6;
    flood[flood.size() - 2] = 7;
    device->receive(flood);
    // Wait until the pump has drained all of it, then take what was kept.
    ASSERT_TRUE(window.pumpUntil([&] { return device->queued() == 0; }));
    ASSERT_TRUE(window.pumpUntil([&] { return device->waits() >= 2; }));
    std::vector<uint8_t> kept(RAW_LISTEN_MAX + 1000);
    size_t n = 0;
    for (size_t got = 1; got > 0;) {
        got = pump.takeRaw(kept.data() + n, kept.size() - n, 0);
        n += got;
    }
    EXPECT_EQ(n, RAW_LISTEN_MAX);
    ASSERT_GE(n, 2u);
    EXPECT_EQ(kept[n - 2], 7);
    EXPECT_EQ(kept[n - 1], 6);
}

TEST(ReceivePumpIdle, WithNoPortItLooksAgainEvery500Ms) {
    FakeWindow window;
    EventLog log{window};
    ManualClock clock;
    SerialPort port;
    ReceivePump pump{window, log, clock, port};
    int pauses = 0;
    clock.onSleep = [&](uint32_t) {
        if (++pauses == 3) pump.requestStop();
    };
    EXPECT_EQ(pump.run(), 1);
    EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{500, 500, 500}));
}

TEST(ReceivePumpIdle, AStopRequestedBeforeStartEndsAtOnce) {
    FakeWindow window;
    EventLog log{window};
    ManualClock clock;
    SerialPort port;
    ReceivePump pump{window, log, clock, port};
    pump.requestStop();
    EXPECT_EQ(pump.run(), 1);
    EXPECT_TRUE(clock.sleeps().empty());
}

}  // namespace
}  // namespace orlant
