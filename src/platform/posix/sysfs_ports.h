// The serial devices present on Linux, found from what the kernel publishes
// under /sys: no device is opened to find out, so listing the ports never
// raises a line or disturbs what runs on one.
//
// Each entry of <sysfs>/class/tty with a `device` link is a candidate (the
// virtual terminals, the console and ptmx have none). Then:
//
// - A UART port of the serial core (ttyS*, ttyAMA*, ...) has a `type` file;
//   type 0 is the 8250 driver's placeholder where no UART answered (the
//   ttyS1 to ttyS3 every PC kernel makes), and is not listed. A port whose
//   type cannot be read is not listed either: nothing says a UART is there.
// - A USB adapter is found by walking up from the device the link leads to
//   until a folder has idVendor and idProduct (the USB device); the folder
//   with bInterfaceNumber on the way is its interface. For ttyUSB the link
//   leads to the usb-serial port beneath the interface, for ttyACM to the
//   interface itself.
// - Since Linux 6.5 a serial core port's link leads to the serial-base
//   bus's port device (driver "port"), beneath its controller (driver
//   "ctrl"); the hardware is the folder above those two, and its driver is
//   the one reported ("serial8250", or "serial" for a PnP or PCI UART), as
//   older kernels link to it directly.
//
// The description names what the operator knows the device by:
//
//   USB   "<manufacturer> <product>, serial <serial>", the manufacturer left
//         out when the product already starts with it (case aside) and the
//         serial when the adapter has none: "FTDI FT232R USB UART, serial
//         A50285BI". With no product: "[<manufacturer> ]USB serial adapter
//         0403:6001". An adapter with more than one port found adds the
//         USB interface number as the kernel gives it: ", interface 0" and
//         ", interface 1" for an FT2232. It is the interface, not a count
//         of ports: a CDC-ACM device with two ports shows interfaces 0 and
//         2, the control interface of each.
//   other "PCI serial port" for a UART on a PCI card or the chipset's PCI
//         bus (the hardware's subsystem is pci), "Built-in serial port" for
//         one on the platform, PnP (ACPI) or AMBA bus, otherwise the driver's
//         name, or "Serial port" with no driver.
//
// The list is sorted by device path, numbers compared as numbers (ttyS2
// before ttyS10). Nothing throws: what cannot be read is left out or left
// empty, and a sysfs that cannot be read gives an empty list.
#pragma once

#include <string>

#include "platform/port_discovery.h"

namespace orlant {

// Where the kernel's device tree and the device nodes are looked at. Tests
// and the benchmark point both at trees of their own.
struct DiscoveryRoots {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
};

// The serial devices under `roots` (see above). `device` is <dev>/<name>,
// `byId` the link under <dev>/serial/by-id that leads to it, or empty when
// udev made none (as in a container).
DiscoveredPorts DiscoverSerialPorts(const DiscoveryRoots& roots = {});

}  // namespace orlant
