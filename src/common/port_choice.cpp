/*
 * Turns a --port selector into one device among the discovered ports, or into a problem and advice
 * that name what is present. ChoosePort looks only at USB ports. The label and list helpers word
 * its messages and those of PluggedInAdvice.
 */
#include "common/port_choice.h"

#include <algorithm>

namespace orlant {
namespace {

const std::string kAuto = "auto";
const std::string kSerialPrefix = "serial:";

// For com 1 and "PATH" this gives "--port 1=PATH", the option as the operator would type it.
std::string PortOption(int com, const std::string& value) {
    return "--port " + std::to_string(com) + "=" + value;
}

}  // namespace

bool IsPortSelector(const std::string& value) {
    return value == kAuto || value.rfind(kSerialPrefix, 0) == 0;
}

std::string PortLabel(const DiscoveredPort& port) {
    // A description that is empty or only repeats the device adds nothing, so the bare device is
    // shown.
    if (port.description.empty() || port.description == port.device) return port.device;
    return port.device + " (" + port.description + ")";
}

std::string PortList(const DiscoveredPorts& ports) {
    if (ports.empty()) return "none";
    std::string text;
    for (size_t i = 0; i < ports.size(); ++i) {
        // Three ports give "A, B and C": a comma before the second and " and " before the last. A
        // single port gets no separator.
        if (i > 0) text += i + 1 == ports.size() ? " and " : ", ";
        text += PortLabel(ports[i]);
    }
    return text;
}

PortChoice ChoosePort(const std::string& selector, const DiscoveredPorts& present, int com) {
    PortChoice choice;
    DiscoveredPorts usb;
    // Both selectors consider USB ports alone. The advice points to a path for naming any other
    // device.
    std::copy_if(present.begin(), present.end(), std::back_inserter(usb),
                 [](const DiscoveredPort& port) { return port.usb; });
    if (selector == kAuto) {
        if (usb.size() == 1) {
            choice.device = usb.front().device;
            return choice;
        }
        if (usb.empty()) {
            choice.problem = "No USB serial adapter is plugged in (present: " + PortList(present) +
                             ")";
            choice.advice = "Plug in the adapter, or name the device with " +
                            PortOption(com, "PATH") + ".";
            return choice;
        }
        choice.problem = "Several USB serial adapters are plugged in: " + PortList(usb);
        choice.advice = "Name one with " + PortOption(com, "serial:NUMBER") + " or " +
                        PortOption(com, "PATH") + ".";
        return choice;
    }
    // Any selector other than "auto" is read as "serial:" followed by the number, with the prefix
    // cut off by its length.
    const std::string serial = selector.substr(kSerialPrefix.size());
    DiscoveredPorts matching;
    std::copy_if(usb.begin(), usb.end(), std::back_inserter(matching),
                 [&](const DiscoveredPort& port) { return !serial.empty() && port.serial == serial; });
    if (matching.empty()) {
        choice.problem = "No USB serial adapter with serial number \"" + serial +
                         "\" is plugged in (present: " + PortList(usb) + ")";
        choice.advice = "Plug in that adapter, or name another with " +
                        PortOption(com, "serial:NUMBER") + ".";
        return choice;
    }
    // The ports of a multi-port adapter share its serial number: the first
    // interface stands for the adapter.
    const auto first = std::min_element(
        matching.begin(), matching.end(), [](const DiscoveredPort& a, const DiscoveredPort& b) {
            return a.interfaceNumber < b.interfaceNumber;
        });
    choice.device = first->device;
    return choice;
}

std::string PluggedInAdvice(int com, const DiscoveredPorts& present) {
    if (present.empty()) return {};
    const std::string n = std::to_string(com);
    // The command shown names the first device present, whatever follows it in the list.
    return "Plugged in: " + PortList(present) + ". Right-click Com" + n + " to use " +
           (present.size() == 1 ? "it" : "one") + ", or run with " +
           PortOption(com, present.front().device) + ".";
}

}  // namespace orlant
