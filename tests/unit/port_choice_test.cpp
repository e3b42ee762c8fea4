/*
 * Checks how a port selector ("auto" or "serial:<number>") is matched against the discovered
 * ports, and how the advice text is worded. ChoosePort either returns a device or a problem plus
 * advice that names the program's port number. PluggedInAdvice and PortLabel are checked against
 * exact strings built from each port's device and description.
 */
#include <gtest/gtest.h>

#include "common/port_choice.h"

namespace orlant {
namespace {

// The description gets ", serial X" only when a serial is given, so "A50285BI" yields "Adapter,
// serial A50285BI" and "" yields "Adapter". The expected problem texts below depend on this.
DiscoveredPort Usb(const std::string& device, const std::string& serial, int interface = -1) {
    DiscoveredPort port;
    port.device = device;
    port.usb = true;
    port.serial = serial;
    port.interfaceNumber = interface;
    port.description = "Adapter" + (serial.empty() ? "" : ", serial " + serial);
    return port;
}

// Leaves the usb flag as default-constructed; the "auto" case with only this port expects no USB
// adapter to be found.
DiscoveredPort Builtin(const std::string& device) {
    DiscoveredPort port;
    port.device = device;
    port.description = "Built-in serial port";
    return port;
}

TEST(PortChoice, SelectorsPickAmongThePortsPresent) {
    const DiscoveredPort ftdi = Usb("/dev/ttyUSB0", "A50285BI");
    const DiscoveredPort cp = Usb("/dev/ttyUSB3", "0001");
    // A two-port adapter: both ports carry the adapter's one serial number,
    // and the list may give them in any order.
    const DiscoveredPort dualB = Usb("/dev/ttyUSB1", "FT2232X", 1);
    // Listed after dualB, yet "serial:FT2232X" expects this port: of ports sharing one serial, the
    // lower interface number wins whatever the order.
    const DiscoveredPort dualA = Usb("/dev/ttyUSB2", "FT2232X", 0);
    const DiscoveredPort builtin = Builtin("/dev/ttyS4");
    struct Case {
        const char* selector;
        DiscoveredPorts present;
        std::string device;   // empty: no choice
        std::string problem;  // the start of the problem
    };
    // The lowercase "serial:a50285bi" case expects no match, so serial matching is case-sensitive.
    const std::vector<Case> cases = {
        {"auto", {builtin, ftdi}, "/dev/ttyUSB0", ""},
        {"auto", {builtin}, "",
         "No USB serial adapter is plugged in (present: /dev/ttyS4 (Built-in serial port))"},
        {"auto", {}, "", "No USB serial adapter is plugged in (present: none)"},
        {"auto", {ftdi, cp}, "",
         "Several USB serial adapters are plugged in: /dev/ttyUSB0 (Adapter, serial A50285BI) "
         "and /dev/ttyUSB3 (Adapter, serial 0001)"},
        {"serial:A50285BI", {cp, ftdi, builtin}, "/dev/ttyUSB0", ""},
        {"serial:0001", {cp, ftdi}, "/dev/ttyUSB3", ""},
        {"serial:FT2232X", {dualB, dualA}, "/dev/ttyUSB2", ""},
        {"serial:a50285bi", {ftdi}, "",
         "No USB serial adapter with serial number \"a50285bi\" is plugged in (present: "
         "/dev/ttyUSB0 (Adapter, serial A50285BI))"},
        {"serial:", {Usb("/dev/ttyUSB9", "")}, "",
         "No USB serial adapter with serial number \"\" is plugged in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " among " + PortList(c.present));
        EXPECT_TRUE(IsPortSelector(c.selector));
        // The port number 2 must come back in the advice as "--port 2=".
        const PortChoice choice = ChoosePort(c.selector, c.present, 2);
        EXPECT_EQ(choice.device, c.device);
        // Only the problem's start is compared, so any text after it may vary.
        EXPECT_EQ(choice.problem.substr(0, c.problem.size()), c.problem);
        // Exactly one of device and problem is set.
        EXPECT_EQ(choice.problem.empty(), !c.device.empty());
        if (c.device.empty()) {
            EXPECT_NE(choice.advice.find("--port 2="), std::string::npos);
        }
    }
    // Neither plain paths, words merely starting with "auto", nor the empty string count as
    // selectors.
    for (const char* path : {"/dev/ttyUSB0", "COM7", "automatic", "./auto", ""}) {
        EXPECT_FALSE(IsPortSelector(path)) << path;
    }
}

TEST(PortChoice, AMissingDeviceNamesWhatIsPluggedIn) {
    DiscoveredPort ftdi = Usb("/dev/ttyUSB0", "A50285BI");
    ftdi.description = "FTDI FT232R USB UART, serial A50285BI";
    EXPECT_EQ(PluggedInAdvice(1, {ftdi}),
              "Plugged in: /dev/ttyUSB0 (FTDI FT232R USB UART, serial A50285BI). Right-click "
              "Com1 to use it, or run with --port 1=/dev/ttyUSB0.");
    // With several ports the advice says "use one" and suggests the first device listed.
    EXPECT_EQ(PluggedInAdvice(3, {ftdi, Builtin("/dev/ttyS4")}),
              "Plugged in: /dev/ttyUSB0 (FTDI FT232R USB UART, serial A50285BI) and /dev/ttyS4 "
              "(Built-in serial port). Right-click Com3 to use one, or run with "
              "--port 3=/dev/ttyUSB0.");
    EXPECT_EQ(PluggedInAdvice(1, {}), "");
    DiscoveredPort plain;
    plain.device = "COM7";
    // A port without a description is labelled by its bare device name.
    EXPECT_EQ(PortLabel(plain), "COM7");
}

}  // namespace
}  // namespace orlant
