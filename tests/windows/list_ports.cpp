// A small Windows helper for the Wine smoke test: the COM ports the Win32
// back end finds through SetupAPI (DiscoverComPorts), one line each:
//
//   COM7 [7] "USB Serial Port (COM7)" driver=usbser usb=0403:6001 serial=A50285BI interface=0 maker=FTDI
//
// then "N port(s)". Built by tests/windows/wine_smoke.sh from the back end's
// own sources; not shipped with the programs.
#include <cstdio>

#include "platform/win32/win32_discovery.h"

int main() {
    const orlant::DiscoveredPorts ports = orlant::DiscoverComPorts();
    for (const orlant::DiscoveredPort& port : ports) {
        std::printf("%s [%d] \"%s\" driver=%s", port.device.c_str(), port.comNumber,
                    port.description.c_str(), port.driver.c_str());
        if (port.usb) {
            std::printf(" usb=%04x:%04x serial=%s interface=%d", port.vendorId, port.productId,
                        port.serial.c_str(), port.interfaceNumber);
        }
        std::printf(" maker=%s\n", port.manufacturer.c_str());
    }
    std::printf("%zu port(s)\n", ports.size());
    return 0;
}
