/*
 * Builds a throwaway sysfs and /dev tree in a new temporary folder, which the destructor removes
 * whole. The add methods are made from four steps: folder, attribute, link and bind. They lay out
 * USB adapters, UARTs and virtual ttys the way the kernel does. Failures never throw: fail keeps
 * only the first one, for problem() to report. Callers need no particular order, because link and
 * attribute create their parent folders first.
 */
#include "support/sysfs_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orlant::test {

namespace fs = std::filesystem;

namespace {

// Zero-padded lowercase hex at least `digits` wide: hex(0x403, 4) gives "0403" and hex(1, 2) gives
// "01".
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string lastPart(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

SysfsFixture::SysfsFixture() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orlant-sysfs-XXXXXX";
    // mkdtemp replaces the six X's inside name's buffer, so afterwards name holds the real
    // folder's path.
    if (mkdtemp(name.data()) == nullptr) {
        fail("no folder for the sysfs tree under " + name);
        // root_ stays empty here, so the destructor removes nothing.
        return;
    }
    root_ = name;
    folder("sys/class/tty");
    folder("sys/devices");
    folder("dev");
}

SysfsFixture::~SysfsFixture() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
}

void SysfsFixture::fail(const std::string& what) {
    // Later failures are dropped, so the report names the earliest cause.
    if (problem_.empty()) problem_ = what;
}

void SysfsFixture::folder(const std::string& path) {
    std::error_code error;
    fs::create_directories(root_ + "/" + path, error);
    if (error) fail(path + ": " + error.message());
}

void SysfsFixture::attribute(const std::string& path, const std::string& text) {
    // The parent folder has to exist before ofstream can create the file.
    folder(fs::path(path).parent_path().string());
    std::ofstream out(root_ + "/" + path, std::ios::binary | std::ios::trunc);
    out << text << '\n';
    if (!out) fail(path + ": not written");
}

void SysfsFixture::link(const std::string& path, const std::string& target) {
    const fs::path at = fs::path(root_) / path;
    std::error_code error;
    // An existing link is left as it is and is not counted as a problem.
    if (fs::is_symlink(at, error)) return;
    // The path is made relative to the root again, because folder prepends root_.
    folder(at.parent_path().lexically_relative(root_).string());
    // As the kernel writes it: up to the target's folder, then its name, even
    // when the target is above the link ("../../../ttyUSB0", not "../..").
    const fs::path to = fs::path(root_) / target;
    // For example, a link at dev/serial/by-id/x to dev/ttyUSB0 gets "../.." joined with "ttyUSB0",
    // which is "../../ttyUSB0".
    const fs::path relative = to.parent_path().lexically_relative(at.parent_path()) / to.filename();
    fs::create_symlink(relative, at, error);
    if (error) fail(path + " -> " + target + ": " + error.message());
}

void SysfsFixture::bind(const std::string& device, const std::string& bus, const std::string& driver) {
    const std::string drivers = "sys/bus/" + bus + "/drivers/" + driver;
    // With the drivers folder made, sys/bus/<bus> exists too as its ancestor, so both links point
    // at real folders.
    folder(drivers);
    link(device + "/subsystem", "sys/bus/" + bus);
    link(device + "/driver", drivers);
}

std::string SysfsFixture::addTty(const std::string& device, const std::string& name) {
    const std::string tty = device + "/tty/" + name;
    folder(tty);
    link(tty + "/device", device);
    link(tty + "/subsystem", "sys/class/tty");
    link("sys/class/tty/" + name, tty);
    return tty;
}

void SysfsFixture::addUsbAdapter(const UsbAdapterLayout& adapter) {
    const std::string usb = "sys/devices/" + adapter.path;
    attribute(usb + "/idVendor", hex(adapter.vendorId, 4));
    attribute(usb + "/idProduct", hex(adapter.productId, 4));
    attribute(usb + "/bDeviceClass", adapter.acm ? "02" : "00");
    if (adapter.manufacturer) attribute(usb + "/manufacturer", *adapter.manufacturer);
    if (adapter.product) attribute(usb + "/product", *adapter.product);
    if (adapter.serial) attribute(usb + "/serial", *adapter.serial);
    bind(usb, "usb", "usb");

    // For example, ".../usb1/1-1" gives "1-1", and the interface with number 0 then lives in
    // "1-1:1.0".
    const std::string usbPort = lastPart(adapter.path);  // "1-1", "3-1.4"
    const std::string& interfaceDriver =
        adapter.interfaceDriver.empty() ? adapter.driver : adapter.interfaceDriver;
    for (const UsbPortLayout& port : adapter.ports) {
        const std::string interface = usb + "/" + usbPort + ":1." + std::to_string(port.interface);
        attribute(interface + "/bInterfaceNumber", hex(static_cast<unsigned>(port.interface), 2));
        attribute(interface + "/bInterfaceClass", adapter.acm ? "02" : "ff");
        bind(interface, "usb", interfaceDriver);
        if (adapter.acm) {
            addTty(interface, port.tty);
            // Its data interface, which has no tty.
            const int data = port.interface + 1;
            const std::string dataInterface = usb + "/" + usbPort + ":1." + std::to_string(data);
            attribute(dataInterface + "/bInterfaceNumber", hex(static_cast<unsigned>(data), 2));
            attribute(dataInterface + "/bInterfaceClass", "0a");
            bind(dataInterface, "usb", interfaceDriver);
        } else {
            const std::string serialPort = interface + "/" + port.tty;
            // Each usb-serial port folder here holds one port, so its number is always 0.
            attribute(serialPort + "/port_number", "0");
            bind(serialPort, "usb-serial", adapter.driver);
            addTty(serialPort, port.tty);
        }
        // Nothing is created at dev/<tty>, so this by-id link resolves only as a path.
        if (!port.byId.empty()) link("dev/serial/by-id/" + port.byId, "dev/" + port.tty);
    }
}

void SysfsFixture::addUart(const UartLayout& uart) {
    const std::string hardware = "sys/devices/" + uart.hardware;
    bind(hardware, uart.bus, uart.driver);
    if (uart.bus == "pci") {
        // The chipset's serial-over-LAN UART.
        attribute(hardware + "/vendor", "0x8086");
        attribute(hardware + "/device", "0x8c3d");
        attribute(hardware + "/class", "0x070002");
    }
    std::string device = hardware;
    if (uart.serialBase) {
        // For hardware "pnp0/00:05" and portIndex 0, the controller is ".../00:05/00:05:0" and the
        // port device is ".../00:05:0/00:05:0.0".
        const std::string controller = hardware + "/" + lastPart(uart.hardware) + ":0";
        bind(controller, "serial-base", "ctrl");
        device = controller + "/" + lastPart(controller) + "." + std::to_string(uart.portIndex);
        bind(device, "serial-base", "port");
    }
    const std::string tty = addTty(device, uart.tty);
    attribute(tty + "/type", std::to_string(uart.type));
    // The line number is taken from the first digit onward: "ttyS4" gives "4", "ttyS12" gives
    // "12", and a name with no digit gives "0".
    const size_t number = uart.tty.find_first_of("0123456789");
    attribute(tty + "/line", number == std::string::npos ? "0" : uart.tty.substr(number));
}

void SysfsFixture::addVirtualTty(const std::string& name) {
    const std::string tty = "sys/devices/virtual/tty/" + name;
    // A virtual tty gets no device link, only its subsystem and class links.
    attribute(tty + "/dev", "4:0");
    link(tty + "/subsystem", "sys/class/tty");
    link("sys/class/tty/" + name, tty);
}

}  // namespace orlant::test
