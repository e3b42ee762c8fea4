// The simulated unit's time: a Clock's microseconds since the start, run
// `scale` times faster (1 = real time), never wrapping. Whole milliseconds
// would not do: a stop-and-wait exchange at 38 400 baud takes 42.7 ms of
// line time, and rounding it up to 43 would slow the line by 0.7 %.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/clock.h"

namespace orlant::sim {

class UnitTime {
public:
    UnitTime(Clock& clock, double scale)
        : clock_(clock), scale_(scale > 0 ? scale : 1.0), lastUs_(clock.nowUs()) {}

    Clock& clock() { return clock_; }
    double scale() const { return scale_; }

    uint64_t nowUs() {
        const uint64_t t = clock_.nowUs();
        // A clock that counts in the tick's milliseconds wraps with it.
        elapsedUs_ += t >= lastUs_ ? t - lastUs_ : t + TICK_WRAP_US - lastUs_;
        lastUs_ = t;
        return skippedUs_ + static_cast<uint64_t>(static_cast<double>(elapsedUs_) * scale_);
    }

    // Moves the unit's time ahead at once, as for a unit that starts out
    // already past its boot.
    void skip(uint64_t us) { skippedUs_ += us; }

    // Real microseconds until the unit's time `atUs`, at least 1 and at most `capUs`.
    uint64_t realUsUntil(uint64_t atUs, uint64_t capUs) {
        const uint64_t now = nowUs();
        const double us = static_cast<double>(atUs > now ? atUs - now : 0) / scale_;
        return static_cast<uint64_t>(std::clamp(std::ceil(us), 1.0, static_cast<double>(capUs)));
    }

private:
    Clock& clock_;
    const double scale_;
    static constexpr uint64_t TICK_WRAP_US = (uint64_t{1} << 32) * 1000;
    uint64_t lastUs_;
    uint64_t elapsedUs_ = 0;
    uint64_t skippedUs_ = 0;
};

}  // namespace orlant::sim
