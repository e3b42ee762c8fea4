// The one place that puts the platform's services together for a front end:
// the COM ports (the real ones, or the simulated readout), the settings
// store, the desktop, the clock and the linked images. Every front end
// builds its Services here, so a COM number means the same device in each
// program. What is the platform's own comes from MakePlatformServices();
// CMake links the back end of the platform being built.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "common/command_line.h"
#include "model/event_log.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform_services.h"  // OpenLogFile, for the front ends
#include "platform/resources.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/window.h"

namespace orlant {

namespace sim {
class SimulatedReadout;
}

class FrontEndServices {
public:
    explicit FrontEndServices(const PortOptions& options);
    ~FrontEndServices();

    SerialPorts& ports() { return *ports_; }
    SettingsStore& settings() { return *platform_.settings; }
    Desktop& desktop() { return *platform_.desktop; }
    Clock& clock() { return systemClock(); }
    Resources& resources() { return linkedResources(); }
    HistoryStore& history() { return *platform_.history; }
    // What the shell needs, around `window`; `author` is what the front
    // end says of itself in the service history.
    Services forShell(Window& window, HistoryAuthor author = {}) {
        return Services{window,      clock(),    desktop(), ports(), settings(),
                        resources(), &history(), std::move(author)};
    }
    // The simulated unit, with --simulate; null otherwise.
    const std::shared_ptr<sim::SimulatedReadout>& readout() const { return readout_; }

    // Says in the log what the platform found wrong in the user's settings
    // (each faulty line of the device list), so the operator sees why a
    // port has no device. Call before the port opens.
    void reportSettingsProblems(EventLog& log) const;

private:
    PlatformServices platform_;
    std::unique_ptr<SerialPorts> ports_;
    std::shared_ptr<sim::SimulatedReadout> readout_;
};

}  // namespace orlant
