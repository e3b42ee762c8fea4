#include "services/front_end_services.h"

#include <cerrno>
#include <cstring>

#include "model/event_log.h"
#include "sim/sim_serial.h"

namespace orlant {

void MirrorLogTo(EventLog& log, std::FILE* file, const std::string& path,
                 std::function<void(const std::string&)> tell) {
    log.mirrorTo(file, [&log, path, tell = std::move(tell)] {
        // Read at once, straight after the failed write.
        const std::string report = "The log file " + path + " cannot be written: " +
                                   std::strerror(errno) +
                                   ". No more lines go to it; save the log from the "
                                   "service panel instead.";
        tell(report);
        AppendLogLine(log, report);
    });
}

FrontEndServices::FrontEndServices(const PortOptions& options)
    : platform_(MakePlatformServices(options.ports, !options.simulate)) {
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
    ports_ = std::move(platform_.ports);
}

FrontEndServices::~FrontEndServices() = default;

void FrontEndServices::reportSettingsProblems(EventLog& log) const {
    for (const PlatformNotice& notice : platform_.notices) {
        LogMessage(log, notice.error, "%s", notice.what.c_str());
    }
}

}  // namespace orlant
