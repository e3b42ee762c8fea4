// The services of Windows: the registry for the remembered port, Notepad
// and the user's temporary directory, the COM ports as the system numbers
// them (or as the operator named them on the command line).
#include "platform/platform_services.h"

#include "platform/win32/registry_settings.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_history_store.h"
#include "platform/win32/win32_ports.h"

namespace orlant {

PlatformServices MakePlatformServices(const NamedPorts& named, bool realPorts) {
    PlatformServices made;
    made.settings = std::make_unique<RegistrySettings>();
    made.desktop = std::make_unique<Win32Desktop>();
    made.history = std::make_unique<Win32HistoryStore>();
    // Windows names every port itself, so nothing about ports is kept in
    // the settings and there is nothing to report before the port opens.
    if (realPorts) made.ports = std::make_unique<Win32Ports>(named);
    return made;
}

}  // namespace orlant
