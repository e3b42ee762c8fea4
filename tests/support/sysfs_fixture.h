// A sysfs tree and a /dev of a test's own, laid out as the kernel and udev
// lay out the real ones, for what reads them (DiscoverSerialPorts). The
// tree lives in a new folder under $TMPDIR (or /tmp) and goes with the
// object.
//
// As in the real /sys, <sys>/class/tty/<name> is a symbolic link to the
// tty's folder under <sys>/devices, whose `device` link leads to the device
// the tty belongs to, and each device's `driver` and `subsystem` links lead
// to <sys>/bus/<bus>/drivers/<driver> and <sys>/bus/<bus>. Every link is
// relative, as the kernel writes them. /dev holds only serial/by-id links
// ("../../ttyUSB0"); no device node is made, since nothing may open one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlant::test {

// One serial port of a USB adapter.
struct UsbPortLayout {
    std::string tty{};     // "ttyUSB0", "ttyACM0"
    int interface = 0;   // bInterfaceNumber
    std::string byId{};    // the link's name under /dev/serial/by-id; none when empty
};

// A USB adapter: the USB device and its serial ports.
struct UsbAdapterLayout {
    // The USB device's folder under <sys>/devices, its last part the USB
    // port path: "pci0000:00/0000:00:14.0/usb1/1-1".
    std::string path{};
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::optional<std::string> manufacturer{};  // no file when nullopt
    std::optional<std::string> product{};
    std::optional<std::string> serial{};
    // The tty's driver: the usb-serial driver ("ftdi_sio", "ch341-uart"),
    // or "cdc_acm".
    std::string driver{};
    // The interface's driver when it differs from the tty's ("ch341").
    std::string interfaceDriver{};
    // CDC-ACM: the tty belongs to the (control) interface itself, which has
    // a data interface beside it. Otherwise the tty belongs to a usb-serial
    // port folder beneath the interface.
    bool acm = false;
    std::vector<UsbPortLayout> ports{};
};

// A port of the serial core (a UART: ttyS*).
struct UartLayout {
    std::string tty{};       // "ttyS4"
    // The hardware's folder under <sys>/devices: "pnp0/00:05",
    // "platform/serial8250", "pci0000:00/0000:00:16.3".
    std::string hardware{};
    std::string bus{};       // the hardware's bus: "pnp", "platform", "pci"
    std::string driver{};    // the hardware's driver: "serial", "serial8250"
    int type = 4;          // the port's type; 0 (PORT_UNKNOWN) for a placeholder
    // Linux 6.5 and later: the tty belongs to a serial-base port device
    // ("<hw>:0.<portIndex>", driver "port") beneath its controller
    // ("<hw>:0", driver "ctrl") beneath the hardware. Earlier kernels: the
    // tty belongs to the hardware directly.
    bool serialBase = false;
    int portIndex = 0;
};

class SysfsFixture {
public:
    SysfsFixture();
    ~SysfsFixture();
    SysfsFixture(const SysfsFixture&) = delete;
    SysfsFixture& operator=(const SysfsFixture&) = delete;

    std::string sys() const { return root_ + "/sys"; }
    std::string dev() const { return root_ + "/dev"; }
    // What went wrong building the tree; empty when nothing did.
    const std::string& problem() const { return problem_; }

    void addUsbAdapter(const UsbAdapterLayout& adapter);
    void addUart(const UartLayout& uart);
    // A tty of the kernel's own with no device: tty0, console, ptmx.
    void addVirtualTty(const std::string& name);

    // The file at `path` (from the fixture's root: "sys/...", "dev/...")
    // holding `text` and a newline, as a sysfs attribute reads.
    void attribute(const std::string& path, const std::string& text);
    // A relative symbolic link at `path` to `target`, both from the
    // fixture's root; kept as it is when there is one already.
    void link(const std::string& path, const std::string& target);
    void folder(const std::string& path);

private:
    void fail(const std::string& what);
    // The device's `driver` and `subsystem` links (device under sys/devices).
    void bind(const std::string& device, const std::string& bus, const std::string& driver);
    // The tty folder `name` of `device`, and its class/tty link.
    std::string addTty(const std::string& device, const std::string& name);

    std::string root_;
    std::string problem_;
};

}  // namespace orlant::test
