// A test over the whole program and the simulated readout (SimProgram, at
// 10 times real time unless the test says otherwise), with the window
// pumped for it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "support/sim_program.h"

namespace orlant::test {

class SimShellFixture : public ::testing::Test, protected SimProgram {
protected:
    explicit SimShellFixture(double scale = 10) : SimProgram(scale) {}
    // Pumps the window and gives it its 100 ms ticks (in the program's
    // time) until `done()` holds; false after `realSeconds`.
    bool runUntil(const std::function<bool()>& done, int realSeconds = 10) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(realSeconds);
        uint32_t lastTick = clock.tickMs();
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            window.pump();
            if (clock.tickMs() - lastTick >= TICK_MS) {
                lastTick = clock.tickMs();
                window.tick();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    TransferServices transferServices() {
        return {window,         shell->log(),       shell->controls(), clock,
                shell->strip(), shell->transfers(), desktop};
    }
};

}  // namespace orlant::test
