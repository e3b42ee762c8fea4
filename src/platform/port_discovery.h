// A serial device the system knows of, as discovery finds it: from what the
// system publishes about its devices, never by opening one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orlant {

struct DiscoveredPort {
    // What opens it: "/dev/ttyUSB0", or "COM7" on Windows.
    std::string device;
    // The stable name udev made for it under /dev/serial/by-id, or empty.
    std::string byId;
    // In words for a list, a tooltip or a menu: "FTDI FT232R USB UART,
    // serial A50285BI", "USB Serial Port (COM7)", "PCI UART".
    std::string description;
    // The kernel's driver ("ftdi_sio", "cp210x", "cdc_acm", "serial8250"),
    // or the Windows service ("FTDIBUS", "usbser"); empty when unknown.
    std::string driver;
    // Known for USB adapters only.
    bool usb = false;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string manufacturer;
    std::string product;
    std::string serial;
    int interfaceNumber = -1;  // the USB interface of a multi-port adapter; -1 unknown
    // Windows: n of COMn; 0 elsewhere.
    int comNumber = 0;
};

using DiscoveredPorts = std::vector<DiscoveredPort>;

}  // namespace orlant
