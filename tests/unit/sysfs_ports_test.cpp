// The serial devices found from sysfs: sysfs trees of the tests' own, laid
// out as the kernel lays out the real one (support/sysfs_fixture.h), with
// the adapters an operator plugs in, the UARTs of a PC and the 8250
// driver's placeholders; then the same trees with parts missing or
// unreadable. Nothing here opens a serial device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/sysfs_ports.h"
#include "support/sysfs_fixture.h"

namespace orlant {
namespace {

namespace fs = std::filesystem;
using test::SysfsFixture;
using test::UartLayout;
using test::UsbAdapterLayout;

// The PC's USB host controller.
const std::string kUsb = "pci0000:00/0000:00:14.0/usb1/";
const std::string kFt232rDevice = "sys/devices/" + kUsb + "1-1";

void AddAdapters(SysfsFixture& f) {
    // FT232R: a usb-serial port beneath its interface.
    f.addUsbAdapter({.path = kUsb + "1-1",
                     .vendorId = 0x0403,
                     .productId = 0x6001,
                     .manufacturer = "FTDI",
                     .product = "FT232R USB UART",
                     .serial = "A50285BI",
                     .driver = "ftdi_sio",
                     .ports = {{"ttyUSB0", 0, "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"}}});
    // FT2232: two ports, one per interface, one serial for both.
    f.addUsbAdapter({.path = kUsb + "1-2",
                     .vendorId = 0x0403,
                     .productId = 0x6010,
                     .manufacturer = "FTDI",
                     .product = "Dual RS232-HS",
                     .serial = "FT5X2ABC",
                     .driver = "ftdi_sio",
                     .ports = {{"ttyUSB1", 0, "usb-FTDI_Dual_RS232-HS_FT5X2ABC-if00-port0"},
                               {"ttyUSB2", 1, "usb-FTDI_Dual_RS232-HS_FT5X2ABC-if01-port0"}}});
    f.addUsbAdapter({.path = kUsb + "1-3",
                     .vendorId = 0x10c4,
                     .productId = 0xea60,
                     .manufacturer = "Silicon Labs",
                     .product = "CP2102 USB to UART Bridge Controller",
                     .serial = "0001",
                     .driver = "cp210x",
                     .ports = {{"ttyUSB3", 0,
                                "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0"}}});
    // An FT232R whose EEPROM was never written: no strings at all.
    f.addUsbAdapter({.path = kUsb + "1-4",
                     .vendorId = 0x0403,
                     .productId = 0x6001,
                     .driver = "ftdi_sio",
                     .ports = {{"ttyUSB4", 0, "usb-0403_6001-if00-port0"}}});
    // CH340: a product string, no manufacturer, no serial; the interface's
    // driver is named apart from the port's.
    f.addUsbAdapter({.path = kUsb + "1-5/1-5.2",
                     .vendorId = 0x1a86,
                     .productId = 0x7523,
                     .product = "USB Serial",
                     .driver = "ch341-uart",
                     .interfaceDriver = "ch341",
                     .ports = {{"ttyUSB10", 0, "usb-1a86_USB_Serial-if00-port0"}}});
    // A board running Zephyr's CDC-ACM sample: the tty belongs to the
    // interface, and the product starts with the manufacturer (in other
    // capitals).
    f.addUsbAdapter({.path = kUsb + "1-6",
                     .vendorId = 0x2fe3,
                     .productId = 0x0100,
                     .manufacturer = "ZEPHYR",
                     .product = "Zephyr CDC ACM sample",
                     .serial = "9E8B1F3C5A2D4E60",
                     .driver = "cdc_acm",
                     .acm = true,
                     .ports = {{"ttyACM0", 0, "usb-ZEPHYR_Zephyr_CDC_ACM_sample_9E8B1F3C5A2D4E60-if00"}}});
}

void AddVirtualTtys(SysfsFixture& f) {
    for (const char* name : {"console", "ptmx", "tty", "tty0", "tty1", "tty63"}) f.addVirtualTty(name);
}

// A PC on a kernel before 6.5: each tty's device is its hardware. One
// UART on the board (PnP), the chipset's serial-over-LAN UART on PCI, the
// 8250 driver's placeholders ttyS1 to ttyS3, and the adapters.
void BuildPc(SysfsFixture& f) {
    f.addUart({.tty = "ttyS0", .hardware = "pnp0/00:05", .bus = "pnp", .driver = "serial", .type = 4});
    for (const char* tty : {"ttyS1", "ttyS2", "ttyS3"}) {
        f.addUart({.tty = tty, .hardware = "platform/serial8250", .bus = "platform", .driver = "serial8250",
                   .type = 0});
    }
    f.addUart({.tty = "ttyS4", .hardware = "pci0000:00/0000:00:16.3", .bus = "pci", .driver = "serial",
               .type = 4});
    AddAdapters(f);
    AddVirtualTtys(f);
}

// A PC on Linux 6.5 or later, where each UART's tty belongs to a port of
// the serial-base bus between it and the hardware (this layout is read
// from a real machine's /sys). The legacy probe found a UART at ttyS1.
void BuildSerialBasePc(SysfsFixture& f) {
    f.addUart({.tty = "ttyS0", .hardware = "pnp0/00:00", .bus = "pnp", .driver = "serial", .type = 4,
               .serialBase = true});
    for (int n = 1; n <= 3; ++n) {
        f.addUart({.tty = "ttyS" + std::to_string(n), .hardware = "platform/serial8250", .bus = "platform",
                   .driver = "serial8250", .type = n == 1 ? 4 : 0, .serialBase = true, .portIndex = n});
    }
    f.addUart({.tty = "ttyS4", .hardware = "pci0000:00/0000:00:16.3", .bus = "pci", .driver = "serial",
               .type = 4, .serialBase = true});
    AddVirtualTtys(f);
}

DiscoveredPort Uart(const std::string& device, const std::string& description, const std::string& driver) {
    DiscoveredPort port;
    port.device = device;
    port.description = description;
    port.driver = driver;
    return port;
}

DiscoveredPort Usb(const std::string& tty, const std::string& byId, const std::string& description,
                   const std::string& driver, uint16_t vendorId, uint16_t productId,
                   const std::string& manufacturer, const std::string& product, const std::string& serial,
                   int interfaceNumber) {
    return {.device = "/dev/" + tty,
            .byId = "/dev/serial/by-id/" + byId,
            .description = description,
            .driver = driver,
            .usb = true,
            .vendorId = vendorId,
            .productId = productId,
            .manufacturer = manufacturer,
            .product = product,
            .serial = serial,
            .interfaceNumber = interfaceNumber};
}

// What BuildPc's tree lists, in order (ttyUSB10 after ttyUSB4).
DiscoveredPorts PcPorts() {
    return {
        Usb("ttyACM0", "usb-ZEPHYR_Zephyr_CDC_ACM_sample_9E8B1F3C5A2D4E60-if00",
            "Zephyr CDC ACM sample, serial 9E8B1F3C5A2D4E60", "cdc_acm", 0x2fe3, 0x0100, "ZEPHYR",
            "Zephyr CDC ACM sample", "9E8B1F3C5A2D4E60", 0),
        Uart("/dev/ttyS0", "Built-in serial port", "serial"),
        Uart("/dev/ttyS4", "PCI serial port", "serial"),
        Usb("ttyUSB0", "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FTDI FT232R USB UART, serial A50285BI",
            "ftdi_sio", 0x0403, 0x6001, "FTDI", "FT232R USB UART", "A50285BI", 0),
        Usb("ttyUSB1", "usb-FTDI_Dual_RS232-HS_FT5X2ABC-if00-port0",
            "FTDI Dual RS232-HS, serial FT5X2ABC, interface 0", "ftdi_sio", 0x0403, 0x6010, "FTDI",
            "Dual RS232-HS", "FT5X2ABC", 0),
        Usb("ttyUSB2", "usb-FTDI_Dual_RS232-HS_FT5X2ABC-if01-port0",
            "FTDI Dual RS232-HS, serial FT5X2ABC, interface 1", "ftdi_sio", 0x0403, 0x6010, "FTDI",
            "Dual RS232-HS", "FT5X2ABC", 1),
        Usb("ttyUSB3", "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0",
            "Silicon Labs CP2102 USB to UART Bridge Controller, serial 0001", "cp210x", 0x10c4, 0xea60,
            "Silicon Labs", "CP2102 USB to UART Bridge Controller", "0001", 0),
        Usb("ttyUSB4", "usb-0403_6001-if00-port0", "USB serial adapter 0403:6001", "ftdi_sio", 0x0403, 0x6001,
            "", "", "", 0),
        Usb("ttyUSB10", "usb-1a86_USB_Serial-if00-port0", "USB Serial", "ch341-uart", 0x1a86, 0x7523, "",
            "USB Serial", "", 0),
    };
}

// A port as one line, the fixture's /dev shown as /dev.
std::string Shown(const DiscoveredPort& p, const std::string& dev) {
    const auto fromDev = [&dev](std::string path) {
        if (path.compare(0, dev.size(), dev) == 0) path = "/dev" + path.substr(dev.size());
        return path;
    };
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", p.vendorId, p.productId);
    return fromDev(p.device) + " | " + fromDev(p.byId) + " | " + p.description + " | " + p.driver + " | " +
           (p.usb ? "usb " : "not usb ") + ids + " | " + p.manufacturer + " | " + p.product + " | " + p.serial +
           " | interface " + std::to_string(p.interfaceNumber) + " | COM" + std::to_string(p.comNumber);
}

std::vector<std::string> Shown(const DiscoveredPorts& ports, const std::string& dev = "/dev") {
    std::vector<std::string> lines;
    for (const DiscoveredPort& p : ports) lines.push_back(Shown(p, dev));
    return lines;
}

DiscoveredPorts Discover(const SysfsFixture& f) { return DiscoverSerialPorts({f.sys(), f.dev()}); }

TEST(SysfsPorts, ListsTheSerialDevicesOfEachLayout) {
    struct Case {
        const char* layout;
        std::function<void(SysfsFixture&)> build;
        DiscoveredPorts expected;
    };
    const std::vector<Case> cases = {
        {"a PC, kernel before 6.5: adapters, UARTs, placeholders, virtual ttys", BuildPc, PcPorts()},
        {"a PC, serial-base layout of Linux 6.5 and later", BuildSerialBasePc,
         {Uart("/dev/ttyS0", "Built-in serial port", "serial"),
          Uart("/dev/ttyS1", "Built-in serial port", "serial8250"),
          Uart("/dev/ttyS4", "PCI serial port", "serial")}},
        {"only virtual ttys", AddVirtualTtys, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        SysfsFixture f;
        c.build(f);
        ASSERT_EQ(f.problem(), "");
        EXPECT_EQ(Shown(Discover(f), f.dev()), Shown(c.expected));
    }
}

TEST(SysfsPorts, WithoutByIdLinksEveryPortIsStillListed) {
    // A container, or a system without udev: no /dev/serial at all.
    SysfsFixture f;
    BuildPc(f);
    ASSERT_EQ(f.problem(), "");
    fs::remove_all(f.dev() + "/serial");
    DiscoveredPorts expected = PcPorts();
    for (DiscoveredPort& p : expected) p.byId.clear();
    EXPECT_EQ(Shown(Discover(f), f.dev()), Shown(expected));
}

TEST(SysfsPorts, RootsWithATrailingSlashGiveTheSamePaths) {
    SysfsFixture f;
    BuildPc(f);
    ASSERT_EQ(f.problem(), "");
    EXPECT_EQ(Shown(DiscoverSerialPorts({f.sys() + "/", f.dev() + "//"}), f.dev()), Shown(PcPorts()));
}

TEST(SysfsPorts, ASysfsThatCannotBeReadListsNothing) {
    SysfsFixture f;
    BuildPc(f);
    ASSERT_EQ(f.problem(), "");
    EXPECT_TRUE(DiscoverSerialPorts({f.sys() + "/absent", f.dev()}).empty());
    EXPECT_TRUE(DiscoverSerialPorts({f.sys() + "/class/tty/ttyUSB0/device/idVendor", f.dev()}).empty());
    fs::remove_all(f.sys() + "/class");
    EXPECT_TRUE(Discover(f).empty());
}

// A part of the tree that is missing or cannot be read leaves out what it
// would have told, and nothing else.
TEST(SysfsPorts, WhatCannotBeReadIsLeftOut) {
    const auto toFolder = [](const std::string& path) {
        fs::remove(path);
        fs::create_directory(path);
    };
    struct Case {
        const char* what;
        std::function<void(SysfsFixture&)> build;
        std::function<void(SysfsFixture&)> damage;
        std::string device;
        std::optional<DiscoveredPort> expected;  // nullopt: not listed
    };
    DiscoveredPort ft232r = PcPorts()[3];
    ASSERT_EQ(ft232r.device, "/dev/ttyUSB0");
    DiscoveredPort noManufacturer = ft232r;
    noManufacturer.manufacturer.clear();
    noManufacturer.description = "FT232R USB UART, serial A50285BI";
    DiscoveredPort noSerial = ft232r;
    noSerial.serial.clear();
    noSerial.description = "FTDI FT232R USB UART";
    DiscoveredPort ft2232b = PcPorts()[5];
    ASSERT_EQ(ft2232b.device, "/dev/ttyUSB2");
    DiscoveredPort noInterface = ft2232b;
    noInterface.interfaceNumber = -1;
    noInterface.description = "FTDI Dual RS232-HS, serial FT5X2ABC";
    const std::string usb = "/devices/" + kUsb;

    const std::vector<Case> cases = {
        {"a folder where the manufacturer should be", BuildPc,
         [&](SysfsFixture& f) { toFolder(f.sys() + usb + "1-1/manufacturer"); }, "ttyUSB0", noManufacturer},
        {"the serial leads to a device node, which is not opened", BuildPc,
         [&](SysfsFixture& f) {
             fs::remove(f.sys() + usb + "1-1/serial");
             fs::create_symlink("/dev/urandom", f.sys() + usb + "1-1/serial");
         },
         "ttyUSB0", noSerial},
        {"no serial file", BuildPc, [&](SysfsFixture& f) { fs::remove(f.sys() + usb + "1-1/serial"); },
         "ttyUSB0", noSerial},
        {"the interface number is not a number", BuildPc,
         [&](SysfsFixture& f) { f.attribute("sys" + usb + "1-2/1-2:1.1/bInterfaceNumber", "x1"); },
         "ttyUSB2", noInterface},
        {"a folder where a UART's type should be", BuildPc,
         [&](SysfsFixture& f) { toFolder(f.sys() + "/devices/pci0000:00/0000:00:16.3/tty/ttyS4/type"); },
         "ttyS4", std::nullopt},
        {"an 8250 port with no type", BuildSerialBasePc,
         [&](SysfsFixture& f) {
             fs::remove(f.sys() + "/devices/platform/serial8250/serial8250:0/serial8250:0.1/tty/ttyS1/type");
         },
         "ttyS1", std::nullopt},
        {"an adapter pulled out while the list is made: its port's folder is gone", BuildPc,
         [&](SysfsFixture& f) { fs::remove_all(f.sys() + usb + "1-3/1-3:1.0/ttyUSB3"); }, "ttyUSB3",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysfsFixture f;
        c.build(f);
        ASSERT_EQ(f.problem(), "");
        c.damage(f);
        ASSERT_EQ(f.problem(), "");
        std::vector<std::string> found;
        for (const DiscoveredPort& p : Discover(f)) {
            if (p.device == f.dev() + "/" + c.device) found.push_back(Shown(p, f.dev()));
        }
        std::vector<std::string> expected;
        if (c.expected) expected.push_back(Shown(*c.expected, "/dev"));
        EXPECT_EQ(found, expected);
    }
}

// This machine's own /sys, read as the program reads it: whatever it lists,
// nothing is a tty without a device, nor a UART whose type is 0.
TEST(SysfsPorts, ThisMachinesSysfsListsNoPlaceholder) {
    for (const DiscoveredPort& p : DiscoverSerialPorts()) {
        SCOPED_TRACE(p.device);
        ASSERT_EQ(p.device.compare(0, 5, "/dev/"), 0);
        const std::string tty = "/sys/class/tty/" + p.device.substr(5);
        struct stat info{};
        EXPECT_EQ(::stat((tty + "/device").c_str(), &info), 0);
        if (::stat((tty + "/type").c_str(), &info) == 0) {
            FILE* type = std::fopen((tty + "/type").c_str(), "r");
            ASSERT_NE(type, nullptr);
            int value = 0;
            EXPECT_EQ(std::fscanf(type, "%d", &value), 1);
            std::fclose(type);
            EXPECT_NE(value, 0);
        }
        EXPECT_FALSE(p.description.empty());
    }
}

}  // namespace
}  // namespace orlant
