// Choosing a port among those present: the --port values that name a way
// to find the adapter instead of its device ("auto", "serial:A50285BI"),
// and the words that list what is plugged in.
#pragma once

#include <string>

#include "platform/port_discovery.h"

namespace orlant {

// Whether a --port value (or a remembered device) is a way to find the
// adapter rather than a device: "auto", or "serial:" and a USB serial number.
bool IsPortSelector(const std::string& value);

struct PortChoice {
    std::string device;   // what to open; empty when none could be chosen
    std::string problem;  // why not, listing what is present
    std::string advice;   // what the operator can do
};

// The device `selector` picks among `present`:
//   auto         the one USB serial adapter (none or several: no choice)
//   serial:TEXT  the adapter with that USB serial number, whatever its
//                device is called today (a two-port adapter's ports share
//                one number: its first port)
// `com` is the COM number it is for, named in the advice.
PortChoice ChoosePort(const std::string& selector, const DiscoveredPorts& present, int com);

// One port as a list shows it: "/dev/ttyUSB0 (FTDI FT232R USB UART, serial
// A50285BI)", or the device alone when there is nothing to say of it.
std::string PortLabel(const DiscoveredPort& port);
// The ports as a sentence's list: "A, B and C"; "none" when empty.
std::string PortList(const DiscoveredPorts& ports);

// What to say when COM `com` led to a device that is not there: empty when
// nothing is plugged in, else "Plugged in: <list>. Right-click Com1 to use
// it, or run with --port 1=<device>."
std::string PluggedInAdvice(int com, const DiscoveredPorts& present);

}  // namespace orlant
