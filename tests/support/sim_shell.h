// The whole program (shell, receive thread, packet link, transfers) over
// the simulated readout and its simulated line, switched on in normal
// operation, with a clock `scale` times faster than real time: every
// timeout and resend really happens, only sooner.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/shell.h"
#include "sim/sim_readout.h"
#include "sim/sim_serial.h"
#include "support/scaled_clock.h"
#include "support/shell_fixture.h"

namespace orlant::test {

class SimShellFixture : public ::testing::Test {
protected:
    explicit SimShellFixture(double scale = 10) : clock(scale) {
        readout = std::make_shared<sim::SimulatedReadout>(clock);
        ports = std::make_unique<sim::SimSerialPorts>(readout);
        readout->powerOnBooted();
        shell = std::make_unique<Shell>(Services{window, clock, desktop, *ports, settings, resources});
        window.attach(shell.get());
        shell->start();
        window.pump();
    }
    ~SimShellFixture() override {
        window.close();
        shell->teardown();
    }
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
    bool logHas(const std::string& line) const {
        for (const auto& l : window.log)
            if (l == line) return true;
        return false;
    }
    TransferServices transferServices() {
        return {window,         shell->log(),       shell->controls(), clock,
                shell->strip(), shell->transfers(), desktop};
    }

    ScaledClock clock;
    std::shared_ptr<sim::SimulatedReadout> readout;
    std::unique_ptr<sim::SimSerialPorts> ports;
    FakeWindow window;
    RecordingDesktop desktop;
    MemorySettings settings;
    MemoryResources resources;
    std::unique_ptr<Shell> shell;
};

}  // namespace orlant::test
