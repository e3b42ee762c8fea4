// A clock that runs `scale` times faster than the machine's: the program's
// 500 ms reply timeout passes in 50 real milliseconds at scale 10. Tests of
// whole exchanges with the simulated unit use it, so every timeout and
// resend really happens, only sooner.
#pragma once

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/clock.h"

namespace orlant::test {

class ScaledClock : public Clock {
public:
    explicit ScaledClock(double scale) : scale_(scale), start_(Steady::now()) {}
    uint32_t tickMs() override {
        const double realMs =
            std::chrono::duration<double, std::milli>(Steady::now() - start_).count();
        return static_cast<uint32_t>(static_cast<uint64_t>(realMs * scale_));
    }
    uint64_t nowUs() override {
        const double realUs =
            std::chrono::duration<double, std::micro>(Steady::now() - start_).count();
        return static_cast<uint64_t>(realUs * scale_);
    }
    void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(real(ms)); }
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, uint32_t ms,
                 const std::function<bool()>& done) override {
        return wake.wait_for(lock, real(ms), done);
    }

private:
    using Steady = std::chrono::steady_clock;
    std::chrono::microseconds real(uint32_t ms) const {
        return std::chrono::microseconds(static_cast<int64_t>(std::ceil(ms * 1000.0 / scale_)));
    }
    const double scale_;
    const Steady::time_point start_;
};

}  // namespace orlant::test
