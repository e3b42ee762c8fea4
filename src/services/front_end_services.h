// The one place that puts the platform's services together for a front end:
// the COM ports (the real ones through termios, or the simulated readout),
// the settings file, the desktop, the clock and the linked images. The Qt
// window and orlant-cli both build their Services here, so a COM number
// means the same device in either program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/event_log.h"
#include "platform/clock.h"
#include "platform/posix/posix_desktop.h"
#include "platform/posix/regular_file.h"  // OpenLogFile, for the front ends
#include "platform/posix/settings_file.h"
#include "platform/resources.h"
#include "platform/serial.h"
#include "platform/window.h"

namespace orlant {

namespace sim {
class SimulatedReadout;
}

struct PortOptions {
    std::map<int, std::string> ports;  // COM number -> device, from --port N=PATH
    bool simulate = false;             // the simulated readout on every COM port
    bool simulateOn = false;           // the simulated unit starts switched on, in normal operation
    bool simulateAuto = false;         // the simulated unit acts by itself ...
    uint32_t simulateSpeed = 0;        // ... and picks this speed (0: none, stays in its menu)
    double simulateTimeScale = 1.0;
};

class FrontEndServices {
public:
    explicit FrontEndServices(const PortOptions& options);
    ~FrontEndServices();

    SerialPorts& ports() { return *ports_; }
    SettingsFile& settings() { return settings_; }
    PosixDesktop& desktop() { return desktop_; }
    Clock& clock() { return systemClock(); }
    Resources& resources() { return linkedResources(); }
    // The simulated unit, with --simulate; null otherwise.
    const std::shared_ptr<sim::SimulatedReadout>& readout() const { return readout_; }

    // Says each faulty line of the settings file's device list in the log,
    // so the operator sees why a port has no device. Call before the port
    // opens.
    void reportSettingsProblems(EventLog& log) const;

private:
    SettingsFile settings_;
    PosixDesktop desktop_;
    std::unique_ptr<SerialPorts> ports_;
    std::shared_ptr<sim::SimulatedReadout> readout_;
    std::vector<std::string> deviceLineProblems_;
};

}  // namespace orlant
