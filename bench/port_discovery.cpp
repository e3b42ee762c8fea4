// How long DiscoverSerialPorts takes over a sysfs tree with 64 USB serial
// adapters plugged in, as the window's port menu would call it.
//
// The tree is the tests' fixture (tests/support/sysfs_fixture.h), laid out
// as the kernel lays out /sys, in a new folder under $TMPDIR (or /tmp): 64
// adapters of four kinds (FT232R, CP2102, CH340 on usb-serial; a CDC-ACM
// board), 16 behind a hub on each of four buses, each with its by-id link;
// beside them what every PC has in /sys/class/tty: 64 virtual terminals,
// console, ptmx, tty and the 8250 placeholders ttyS0 to ttyS3. It is read
// from the page cache after a first call: this is the cost of the calls,
// not of a cold disk.
//
//   port_discovery [calls]      (default 500)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/sysfs_ports.h"
#include "support/sysfs_fixture.h"

using namespace orlant;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAdapters = 64;
constexpr int kPerBus = 16;
constexpr double kGoalMs = 10.0;

void buildTree(test::SysfsFixture& f) {
    for (int i = 0; i < kAdapters; ++i) {
        const int bus = i / kPerBus + 1;
        const std::string hub = "pci0000:00/0000:00:14.0/usb" + std::to_string(bus) + "/" +
                                std::to_string(bus) + "-1";
        test::UsbAdapterLayout a;
        a.path = hub + "/" + std::to_string(bus) + "-1." + std::to_string(i % kPerBus + 1);
        char serial[16];
        std::snprintf(serial, sizeof serial, "A5%06d", i);
        switch (i % 4) {
        case 0:
            a.vendorId = 0x0403;
            a.productId = 0x6001;
            a.manufacturer = "FTDI";
            a.product = "FT232R USB UART";
            a.serial = serial;
            a.driver = "ftdi_sio";
            break;
        case 1:
            a.vendorId = 0x10c4;
            a.productId = 0xea60;
            a.manufacturer = "Silicon Labs";
            a.product = "CP2102 USB to UART Bridge Controller";
            a.serial = serial;
            a.driver = "cp210x";
            break;
        case 2:
            a.vendorId = 0x1a86;
            a.productId = 0x7523;
            a.product = "USB Serial";
            a.driver = "ch341-uart";
            a.interfaceDriver = "ch341";
            break;
        default:
            a.vendorId = 0x2fe3;
            a.productId = 0x0100;
            a.manufacturer = "ZEPHYR";
            a.product = "Zephyr CDC ACM sample";
            a.serial = serial;
            a.driver = "cdc_acm";
            a.acm = true;
            break;
        }
        const std::string tty = (a.acm ? "ttyACM" : "ttyUSB") + std::to_string(i);
        a.ports = {{tty, 0, "usb-" + std::to_string(i) + "-" + tty + "-if00"}};
        f.addUsbAdapter(a);
    }
    for (int n = 0; n < 64; ++n) f.addVirtualTty("tty" + std::to_string(n));
    for (const char* name : {"console", "ptmx", "tty"}) f.addVirtualTty(name);
    for (int n = 0; n < 4; ++n) {
        f.addUart({.tty = "ttyS" + std::to_string(n), .hardware = "platform/serial8250", .bus = "platform",
                   .driver = "serial8250", .type = 0, .serialBase = true, .portIndex = n});
    }
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;

    test::SysfsFixture fixture;
    buildTree(fixture);
    if (!fixture.problem().empty()) {
        std::fprintf(stderr, "the sysfs tree: %s\n", fixture.problem().c_str());
        return 1;
    }
    const DiscoveryRoots roots{fixture.sys(), fixture.dev()};

    // The first call brings the tree into the caches; it is shown apart.
    const auto firstStart = Clock::now();
    const DiscoveredPorts first = DiscoverSerialPorts(roots);
    const double firstMs = ms(Clock::now() - firstStart);
    const auto withById = std::count_if(first.begin(), first.end(), [](const DiscoveredPort& p) {
        return p.usb && !p.byId.empty() && !p.description.empty();
    });
    if (first.size() != kAdapters || withById != kAdapters) {
        std::fprintf(stderr, "found %zu ports (%ld USB with by-id link and description), not %d\n",
                     first.size(), static_cast<long>(withById), kAdapters);
        return 1;
    }

    std::vector<double> times;
    times.reserve(static_cast<size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        const auto start = Clock::now();
        const DiscoveredPorts ports = DiscoverSerialPorts(roots);
        times.push_back(ms(Clock::now() - start));
        if (ports.size() != kAdapters) {
            std::fprintf(stderr, "call %d found %zu ports\n", i, ports.size());
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    std::printf("DiscoverSerialPorts, %d USB adapters among %zu ttys, %d calls: median %.3f ms, "
                "p99 %.3f ms, max %.3f ms, min %.3f ms (first call %.3f ms)\n",
                kAdapters, static_cast<size_t>(kAdapters + 64 + 3 + 4), calls, median, p99, times.back(),
                times.front(), firstMs);
    std::printf("goal: under %.0f ms a call: %s\n", kGoalMs, median < kGoalMs ? "met" : "NOT MET");
    return median < kGoalMs ? 0 : 2;
}
