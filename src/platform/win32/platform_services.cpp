// The services of Windows: the registry for the remembered port, Notepad
// and the user's temporary directory, the COM ports as the system numbers
// them, as the operator named them on the command line, or as the user
// keeps them in the registry.
#include "platform/platform_services.h"

#include "platform/win32/registry_settings.h"
#include "platform/win32/remembered_devices.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_history_store.h"
#include "platform/win32/win32_ports.h"

namespace orlant {

PlatformServices MakePlatformServices(const NamedPorts& named, bool realPorts) {
    PlatformServices made;
    made.settings = std::make_unique<RegistrySettings>();
    made.desktop = std::make_unique<Win32Desktop>();
    made.history = std::make_unique<Win32HistoryStore>();
    if (realPorts) {
        // The devices the user gave COM numbers to; a value that cannot be
        // used is told in the event log, and its COM number opens as if it
        // were not there.
        RememberedDevices remembered = ReadRememberedDevices();
        for (std::string& problem : remembered.problems) {
            made.notices.push_back(
                {"Registry value ignored.", SysError(ErrorKind::Invalid, std::move(problem))});
        }
        made.ports = std::make_unique<Win32Ports>(named, std::move(remembered.devices));
    }
    return made;
}

}  // namespace orlant
