// The ports as the POSIX back end gives them once discovery is wired in:
// an adapter found by its serial number or as the only one, the advice
// that names what is plugged in, a choice kept in the settings file, and
// the system console kept out of the list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/posix_ports.h"
#include "platform/posix/settings_file.h"
#include "support/pty_pair.h"
#include "support/sysfs_fixture.h"

namespace orlant {
namespace {

namespace fs = std::filesystem;
using test::SysfsFixture;
using test::UsbAdapterLayout;

const std::string kUsb = "pci0000:00/0000:00:14.0/usb1/";

UsbAdapterLayout Ftdi(const std::string& usbPort, const std::string& tty, const std::string& serial) {
    return {.path = kUsb + usbPort,
            .vendorId = 0x0403,
            .productId = 0x6001,
            .manufacturer = "FTDI",
            .product = "FT232R USB UART",
            .serial = serial,
            .driver = "ftdi_sio",
            .ports = {{tty, 0, "usb-FTDI_FT232R_USB_UART_" + serial + "-if00-port0"}}};
}

class FoundPorts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sysfs.problem(), "");
        ASSERT_FALSE(unit.slavePath.empty());
    }
    // The adapter's device node leads to the test's pseudo-terminal.
    void plugIn(const std::string& usbPort, const std::string& tty, const std::string& serial) {
        sysfs.addUsbAdapter(Ftdi(usbPort, tty, serial));
        ASSERT_EQ(symlink(unit.slavePath.c_str(), (sysfs.dev() + "/" + tty).c_str()), 0);
    }
    PosixPorts ports(PortPaths named, RememberDevice remember = {}) {
        // No built-in port: the guess for COM n is a path that is not there.
        return PosixPorts(std::move(named), {}, {},
                          DevicePlaces{sysfs.sys(), sysfs.dev() + "/ttyS", sysfs.dev()},
                          std::move(remember));
    }

    SysfsFixture sysfs;
    test::PtyPair unit;
};

TEST_F(FoundPorts, AnAdapterIsFoundBySerialNumberOrAsTheOnlyOne) {
    plugIn("1-1", "ttyUSB3", "A50285BI");
    const std::string device = sysfs.dev() + "/ttyUSB3";
    const std::string label = device + " (FTDI FT232R USB UART, serial A50285BI)";
    struct Case {
        std::string named;
        std::string describe;
    };
    const Case cases[] = {
        {"serial:A50285BI", "serial:A50285BI: " + label},
        {"auto", "auto: " + label},
        {device, label},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        PosixPorts found = ports({{1, c.named}});
        EXPECT_EQ(found.describe(1), c.describe);
        EXPECT_EQ(found.deviceFor(1), device);
        OpenResult opened = found.open(1);
        ASSERT_TRUE(opened.device) << opened.error.text() << " / " << opened.advice;
        opened.device->close();
    }
    ASSERT_EQ(ports({}).discover().size(), 1u);
    EXPECT_EQ(ports({}).discover()[0].byId,
              sysfs.dev() + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
}

TEST_F(FoundPorts, ASelectorThatFindsNoOneAdapterOpensNothingAndSaysWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> serials;  // adapters plugged in
        std::string named;
        std::string error;  // its start
        std::string advice;
    };
    const Case cases[] = {
        {"none", {}, "auto", "No USB serial adapter is plugged in", "--port 2=PATH"},
        {"two", {"A1", "B2"}, "auto", "Several USB serial adapters are plugged in: ",
         "--port 2=serial:NUMBER"},
        {"another serial", {"A1"}, "serial:Z9", "No USB serial adapter with serial number \"Z9\"",
         "Plug in that adapter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SysfsFixture tree;
        int i = 0;
        for (const std::string& serial : c.serials) {
            ++i;
            tree.addUsbAdapter(Ftdi("1-" + std::to_string(i), "ttyUSB" + std::to_string(i), serial));
        }
        PosixPorts found({{2, c.named}}, {}, {},
                         DevicePlaces{tree.sys(), tree.dev() + "/ttyS", tree.dev()});
        OpenResult result = found.open(2);
        EXPECT_FALSE(result.device);
        EXPECT_EQ(result.error.kind(), ErrorKind::NotFound);
        EXPECT_EQ(result.error.text().substr(0, c.error.size()), c.error);
        EXPECT_NE(result.advice.find(c.advice), std::string::npos) << result.advice;
    }
}

TEST_F(FoundPorts, AMissingDeviceNamesWhatIsPluggedIn) {
    plugIn("1-1", "ttyUSB0", "A50285BI");
    const std::string guess = sysfs.dev() + "/ttyS0";
    OpenResult result = ports({}).open(1);
    EXPECT_FALSE(result.device);
    EXPECT_EQ(result.advice, "There is no " + guess + ". Plugged in: " + sysfs.dev() +
                                 "/ttyUSB0 (FTDI FT232R USB UART, serial A50285BI). Right-click "
                                 "Com1 to use it, or run with --port 1=" + sysfs.dev() +
                                 "/ttyUSB0.");
}

// A pick made in the window holds at once, over the command line, and is
// kept in the settings file for the next start; the file's other lines stay.
TEST_F(FoundPorts, AnAssignedDeviceWinsAndIsKeptInTheSettingsFile) {
    plugIn("1-1", "ttyUSB0", "A50285BI");
    const std::string device = sysfs.dev() + "/ttyUSB0";
    const std::string file = sysfs.dev() + "/settings.ini";
    std::ofstream(file) << "# kept\n[SOFTWARE\\Kestrum\\DalvoCommPort]\nPortId=2\n";
    PosixPorts found = ports({{2, "/nonexistent"}}, [&](int n, const std::string& path) {
        return SettingsFile(file).setDevicePath(n, path);
    });
    ASSERT_FALSE(found.assign(2, device, true).isError());
    EXPECT_EQ(found.deviceFor(2), device);
    OpenResult opened = found.open(2);
    ASSERT_TRUE(opened.device) << opened.error.text();
    opened.device->close();

    SysError error;
    SettingsFile kept(file);
    EXPECT_EQ(kept.devicePaths(error), (std::map<int, std::string>{{2, device}}));
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.rfind("# kept\n[SOFTWARE\\Kestrum\\DalvoCommPort]\nPortId=2\n", 0), 0u) << text;

    // For this run only: nothing written.
    ASSERT_FALSE(found.assign(3, device, false).isError());
    EXPECT_EQ(kept.devicePaths(error).count(3), 0u);
    // A path that would not read back the same is refused.
    SettingsFile direct(file);
    EXPECT_TRUE(direct.setDevicePath(1, "/dev/tty\nUSB0").isError());
    EXPECT_TRUE(direct.setDevicePath(1, " /dev/ttyUSB0").isError());
}

TEST_F(FoundPorts, TheSystemConsoleIsNotOffered) {
    sysfs.addUart({.tty = "ttyS0", .hardware = "pnp0/00:05", .bus = "pnp", .driver = "serial"});
    sysfs.addUart({.tty = "ttyS4", .hardware = "pci0000:00/0000:00:16.3", .bus = "pci",
                   .driver = "serial"});
    sysfs.folder("sys/class/tty/console");
    sysfs.attribute("sys/class/tty/console/active", "tty0 ttyS0");
    const DiscoveredPorts present = ports({}).discover();
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].device, sysfs.dev() + "/ttyS4");
}

}  // namespace
}  // namespace orlant
