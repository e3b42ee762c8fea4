// The whole program (shell, receive thread, packet link, transfers) over
// the simulated readout and its simulated line, switched on in normal
// operation, with a clock `scale` times faster than real time: every
// timeout and resend really happens, only sooner. `faults` damages the
// line from the start. The service history is kept in memory.
#pragma once

#include <memory>

#include "app/shell.h"
#include "sim/sim_readout.h"
#include "sim/sim_serial.h"
#include "support/fake_window.h"
#include "support/memory_resources.h"
#include "support/recording_history.h"
#include "support/scaled_clock.h"
#include "support/shell_fixture.h"

namespace orlant::test {

struct SimProgram {
    explicit SimProgram(double scale, const sim::FaultSettings& faults = {}) : clock(scale) {
        readout = std::make_shared<sim::SimulatedReadout>(clock);
        ports = std::make_unique<sim::SimSerialPorts>(readout);
        readout->powerOnBooted();
        readout->setFaults(faults);
        shell = std::make_unique<Shell>(
            Services{window, clock, desktop, *ports, settings, resources, &history});
        window.attach(shell.get());
        shell->start();
        window.pump();
    }
    ~SimProgram() {
        window.close();
        shell->teardown();
    }
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    ScaledClock clock;
    std::shared_ptr<sim::SimulatedReadout> readout;
    std::unique_ptr<sim::SimSerialPorts> ports;
    FakeWindow window;
    RecordingDesktop desktop;
    MemorySettings settings;
    MemoryResources resources;
    RecordingHistory history;
    std::unique_ptr<Shell> shell;
};

}  // namespace orlant::test
