#include "services/front_end_services.h"

#include "model/event_log.h"
#include "platform/posix/posix_ports.h"
#include "sim/sim_serial.h"

namespace orlant {

FrontEndServices::FrontEndServices(const PortOptions& options) {
    if (options.simulate) {
        sim::ReadoutSettings unit;
        unit.autoActs.enabled = options.simulateAuto;
        unit.autoActs.speed = options.simulateSpeed;
        readout_ = std::make_shared<sim::SimulatedReadout>(systemClock(), options.simulateTimeScale,
                                                           unit);
        ports_ = std::make_unique<sim::SimSerialPorts>(readout_);
        if (options.simulateOn) readout_->powerOnBooted();
        return;
    }
    // A settings file that cannot be read yields no device paths here; the
    // shell reports the file's problem when it reads the remembered port,
    // and the ports refuse to guess a device the file may name.
    SysError devicePathsError;
    PortPaths fromSettings = settings_.devicePaths(devicePathsError, deviceLineProblems_);
    std::string settingsProblem;
    if (devicePathsError.isError()) {
        settingsProblem = devicePathsError.text();
        if (settingsProblem.empty()) settingsProblem = settings_.path() + ": cannot be read";
    } else if (!deviceLineProblems_.empty()) {
        settingsProblem = deviceLineProblems_.front();
    }
    ports_ = std::make_unique<PosixPorts>(options.ports, std::move(fromSettings),
                                          std::move(settingsProblem));
}

FrontEndServices::~FrontEndServices() = default;

void FrontEndServices::reportSettingsProblems(EventLog& log) const {
    for (const std::string& problem : deviceLineProblems_) {
        LogMessage(log, SysError(ErrorKind::Invalid, problem), "Settings file line ignored.");
    }
}

}  // namespace orlant
