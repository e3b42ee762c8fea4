// The services of a POSIX system: the settings file, the freedesktop text
// viewer, the ports through termios with the device paths the user keeps.
#include "platform/platform_services.h"

#include "platform/posix/posix_desktop.h"
#include "platform/posix/posix_history_store.h"
#include "platform/posix/posix_ports.h"
#include "platform/posix/settings_file.h"

namespace orlant {

PlatformServices MakePlatformServices(const NamedPorts& named, bool realPorts) {
    PlatformServices made;
    auto settings = std::make_unique<SettingsFile>();
    made.desktop = std::make_unique<PosixDesktop>();
    made.history = std::make_unique<PosixHistoryStore>();
    if (realPorts) {
        // A settings file that cannot be read yields no device paths here;
        // the shell reports the file's problem when it reads the remembered
        // port, and the ports refuse to guess a device the file may name.
        SysError devicePathsError;
        std::vector<std::string> lineProblems;
        PortPaths fromSettings = settings->devicePaths(devicePathsError, lineProblems);
        std::string settingsProblem;
        if (devicePathsError.isError()) {
            settingsProblem = devicePathsError.text();
            if (settingsProblem.empty()) settingsProblem = settings->path() + ": cannot be read";
        } else if (!lineProblems.empty()) {
            settingsProblem = lineProblems.front();
        }
        made.ports = std::make_unique<PosixPorts>(
            named, std::move(fromSettings), std::move(settingsProblem), DevicePlaces{},
            [file = settings->path()](int n, const std::string& device) {
                return SettingsFile(file).setDevicePath(n, device);
            });
        // Each faulty line of the device list, so the operator sees why a
        // port has no device.
        for (std::string& problem : lineProblems) {
            made.notices.push_back(
                {"Settings file line ignored.", SysError(ErrorKind::Invalid, std::move(problem))});
        }
    }
    made.settings = std::move(settings);
    return made;
}

}  // namespace orlant
