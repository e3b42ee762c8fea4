// A small Windows helper for the Wine smoke test: the Win32 back end's
// ports as the programs make them (MakePlatformServices: the command line's
// names, none here, and the devices kept in the registry), asked directly.
//
//   orlant-ports-probe.exe list
//       the COM ports found through SetupAPI, one line each:
//       COM7 [7] "USB Serial Port (COM7)" driver=usbser usb=0403:6001 serial=A50285BI interface=0 maker=FTDI
//       then "N port(s)"
//   orlant-ports-probe.exe assign N DEVICE keep|run
//       assign(N, DEVICE, remember = keep) and "assigned" (or "not assigned:
//       " and why), then "COMN: " and describe(N), and "opens" or "fails: "
//       with the error and the advice
//
// Each notice of the services comes first, as "notice: WHAT: TEXT".
// Not shipped with the programs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform_services.h"

using namespace orlant;

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string command = argc > 1 ? argv[1] : "";
    PlatformServices services = MakePlatformServices({}, true);
    for (const PlatformNotice& notice : services.notices) {
        std::printf("notice: %s: %s\n", notice.what.c_str(), notice.error.text().c_str());
    }
    SerialPorts& ports = *services.ports;
    if (command == "list" && argc == 2) {
        const DiscoveredPorts found = ports.discover();
        for (const DiscoveredPort& port : found) {
            std::printf("%s [%d] \"%s\" driver=%s", port.device.c_str(), port.comNumber,
                        port.description.c_str(), port.driver.c_str());
            if (port.usb) {
                std::printf(" usb=%04x:%04x serial=%s interface=%d", port.vendorId,
                            port.productId, port.serial.c_str(), port.interfaceNumber);
            }
            std::printf(" maker=%s\n", port.manufacturer.c_str());
        }
        std::printf("%zu port(s)\n", found.size());
        return 0;
    }
    if (command == "assign" && argc == 5) {
        const int n = std::atoi(argv[2]);
        const std::string keep = argv[4];
        const SysError error = ports.assign(n, argv[3], keep == "keep");
        if (error.isError()) {
            std::printf("not assigned: %s\n", error.text().c_str());
        } else {
            std::printf("assigned\n");
        }
        std::printf("COM%d: %s\n", n, ports.describe(n).c_str());
        OpenResult opened = ports.open(n);
        if (opened.device) {
            opened.device->close();
            std::printf("opens\n");
        } else {
            std::printf("fails: %s (%s)\n", opened.error.text().c_str(), opened.advice.c_str());
        }
        return 0;
    }
    std::fprintf(stderr, "usage: orlant-ports-probe.exe list | assign N DEVICE keep|run\n");
    return 3;
}
