// The COM ports Windows knows of now, found through SetupAPI without
// opening any: every present device of the Ports class whose port name is
// COMn (printer ports, LPTn, are left out).
//
// For each: the port name from the device's own registry key ("PortName",
// else the "(COMn)" its friendly name ends with), the friendly name, the
// service that drives it, the maker, and the USB vendor, product, serial and
// interface read from its hardware and instance ids (and, for one interface
// of a composite device, its parent's), as windows_device_ids.h describes.
// Sorted by COM number; a device that cannot be read whole is listed with
// what could be read, and a system that lists nothing gives an empty list.
#pragma once

#include "platform/port_discovery.h"

namespace orlant {

DiscoveredPorts DiscoverComPorts();

}  // namespace orlant
