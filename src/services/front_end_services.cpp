/*
 * Assembles the port, settings and desktop services. With --simulate, the COM ports are backed by
 * a simulated readout instead of the platform's own.
 */
#include "services/front_end_services.h"

#include "model/event_log.h"
#include "sim/sim_serial.h"

namespace orlant {

FrontEndServices::FrontEndServices(const PortOptions& options)
    : platform_(MakePlatformServices(options.ports, !options.simulate)) {
    // In simulation the platform's own ports stay unused inside platform_; every COM number leads
    // to the simulated unit.
    if (options.simulate) {
        sim::ReadoutSettings unit;
        unit.autoActs.enabled = options.simulateAuto;
        unit.autoActs.speed = options.simulateSpeed;
        readout_ = std::make_shared<sim::SimulatedReadout>(systemClock(), options.simulateTimeScale,
                                                           unit);
        ports_ = std::make_unique<sim::SimSerialPorts>(readout_);
        // Starts with the unit already powered and past booting.
        if (options.simulateOn) readout_->powerOnBooted();
        return;
    }
    // The moved-from platform_.ports is null afterwards; ports() goes through ports_ only.
    ports_ = std::move(platform_.ports);
}

FrontEndServices::~FrontEndServices() = default;

void FrontEndServices::reportSettingsProblems(EventLog& log) const {
    for (const PlatformNotice& notice : platform_.notices) {
        LogMessage(log, notice.error, "%s", notice.what.c_str());
    }
}

}  // namespace orlant
