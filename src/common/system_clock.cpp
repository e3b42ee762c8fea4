/*
 * Provides one process-wide Clock over std::chrono::steady_clock, made on the first call of
 * systemClock(). Its ticks count from that clock's epoch, and its waits are condition-variable
 * waits with a predicate.
 */
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace orlant {

namespace {
class SteadyClock : public Clock {
public:
    uint32_t tickMs() override {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        // Cut to 32 bits, the millisecond tick wraps after about 49.7 days, so only differences
        // between ticks stay meaningful.
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    void sleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, uint32_t ms,
                 const std::function<bool()>& done) override {
        // The result is done()'s final value: false only when the time ran out with done() still
        // false.
        return wake.wait_for(lock, std::chrono::milliseconds(ms), done);
    }
    uint64_t nowUs() override {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }
    bool waitForUs(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, uint64_t us,
                   const std::function<bool()>& done) override {
        return wake.wait_for(lock, std::chrono::microseconds(us), done);
    }
};
}  // namespace

Clock& systemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace orlant
