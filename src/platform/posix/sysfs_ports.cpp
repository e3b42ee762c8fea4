#include "platform/posix/sysfs_ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace orlant {
namespace {

// The most read of one attribute: a USB string is at most 126 UTF-16 units,
// 378 bytes of UTF-8; the rest are numbers and names.
constexpr size_t kAttributeBytes = 512;
// The folders looked at for the USB device, from a tty's device up: a
// usb-serial port (ttyUSB), its interface, the device; for ttyACM the
// interface and the device.
constexpr int kUsbLevels = 3;
// The serial-base bus puts two folders (the port and its controller)
// between a serial core port and its hardware.
constexpr int kSerialBaseLevels = 2;

bool exists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

// The text of the attribute file at `path`, control characters turned to
// spaces and the white space around it trimmed; nullopt when it cannot be
// read. Only a regular file is opened: a device node, a FIFO or a folder
// where an attribute should be is left alone.
std::optional<std::string> readAttribute(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    char buffer[kAttributeBytes];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0) return std::nullopt;
    std::string text(buffer, static_cast<size_t>(n));
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = ' ';
    }
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string attribute(const std::string& path) { return readAttribute(path).value_or(""); }

// A hexadecimal attribute ("0403", "01"); nullopt when missing or not one.
std::optional<unsigned> hexAttribute(const std::string& path) {
    const auto text = readAttribute(path);
    if (!text || text->empty()) return std::nullopt;
    unsigned value = 0;
    const char* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, value, 16);
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

std::string linkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return {};
    return std::string(target, static_cast<size_t>(n));
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The last part of the symbolic link at `path` ("ftdi_sio" of
// ../../bus/usb-serial/drivers/ftdi_sio); empty when there is none.
std::string linkName(const std::string& path) { return baseName(linkTarget(path)); }

std::string resolved(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

// Whether `dir` lies strictly beneath `root`.
bool beneath(const std::string& dir, const std::string& root) {
    return dir.size() > root.size() + 1 && dir.compare(0, root.size(), root) == 0 &&
           dir[root.size()] == '/';
}

std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

std::string normalPath(const std::string& path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

// Each device path a link in <dev>/serial/by-id leads to, with the link.
// The targets are compared as written ("../../ttyUSB0" from that folder):
// the device nodes are never looked at.
std::map<std::string, std::string> byIdLinks(const std::string& dev) {
    std::map<std::string, std::string> links;
    const std::string folder = dev + "/serial/by-id";
    for (const std::string& name : folderNames(folder)) {
        const std::string link = folder + "/" + name;
        const std::string target = linkTarget(link);
        if (target.empty()) continue;
        const std::string device = normalPath(target[0] == '/' ? target : folder + "/" + target);
        links.emplace(device, link);  // the first name in order wins
    }
    return links;
}

bool startsWithIgnoringCase(const std::string& text, const std::string& start) {
    if (start.size() > text.size()) return false;
    return std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xffffu);
    return text;
}

// "FTDI FT232R USB UART, serial A50285BI" (see the header).
std::string usbDescription(const DiscoveredPort& port, bool manyPorts) {
    std::string words;
    if (port.product.empty()) {
        words = port.manufacturer.empty() ? "" : port.manufacturer + " ";
        words += "USB serial adapter " + hex4(port.vendorId) + ":" + hex4(port.productId);
    } else if (port.manufacturer.empty() || startsWithIgnoringCase(port.product, port.manufacturer)) {
        words = port.product;
    } else {
        words = port.manufacturer + " " + port.product;
    }
    if (!port.serial.empty()) words += ", serial " + port.serial;
    if (manyPorts && port.interfaceNumber >= 0) words += ", interface " + std::to_string(port.interfaceNumber);
    return words;
}

// The bus a device folder sits on ("usb", "pci", "platform", "serial-base").
std::string busOf(const std::string& dir) { return linkName(dir + "/subsystem"); }

// Whether the UART port of tty folder `ttyDir` is there: its type is a
// number other than 0 (PORT_UNKNOWN).
bool uartPresent(const std::string& ttyDir) {
    const auto text = readAttribute(ttyDir + "/type");
    if (!text) return false;
    int type = 0;
    const char* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, type);
    return error == std::errc() && at == end && type != 0;
}

struct Found {
    DiscoveredPort port;
    std::string usbDevice;  // the USB device's folder; empty for others
};

// The port of tty `name`, or nullopt when it is not a serial device that
// is there.
std::optional<Found> describeTty(const DiscoveryRoots& roots, const std::string& sysfsReal,
                                 const std::string& name) {
    const std::string ttyDir = roots.sysfs + "/class/tty/" + name;
    const std::string device = resolved(ttyDir + "/device");
    if (device.empty()) return std::nullopt;

    Found found;
    DiscoveredPort& port = found.port;
    std::string devName = name;
    // sysfs writes a '/' in a device's name as '!'.
    std::replace(devName.begin(), devName.end(), '!', '/');
    port.device = roots.dev + "/" + devName;
    port.driver = linkName(device + "/driver");

    std::string interface;
    std::string dir = device;
    for (int level = 0; level < kUsbLevels && beneath(dir, sysfsReal); ++level, dir = parentOf(dir)) {
        if (interface.empty() && exists(dir + "/bInterfaceNumber")) interface = dir;
        if (exists(dir + "/idVendor") && exists(dir + "/idProduct")) {
            found.usbDevice = dir;
            break;
        }
    }

    if (!found.usbDevice.empty()) {
        port.usb = true;
        const std::string& usb = found.usbDevice;
        port.vendorId = static_cast<uint16_t>(hexAttribute(usb + "/idVendor").value_or(0));
        port.productId = static_cast<uint16_t>(hexAttribute(usb + "/idProduct").value_or(0));
        port.manufacturer = attribute(usb + "/manufacturer");
        port.product = attribute(usb + "/product");
        port.serial = attribute(usb + "/serial");
        if (!interface.empty()) {
            const auto number = hexAttribute(interface + "/bInterfaceNumber");
            if (number && *number <= 0xff) port.interfaceNumber = static_cast<int>(*number);
        }
    } else {
        std::string hardware = device;
        for (int level = 0; level < kSerialBaseLevels && busOf(hardware) == "serial-base"; ++level) {
            const std::string up = parentOf(hardware);
            if (!beneath(up, sysfsReal)) break;
            hardware = up;
        }
        port.driver = linkName(hardware + "/driver");
        const std::string bus = busOf(hardware);
        if (bus == "pci") {
            port.description = "PCI serial port";
        } else if (bus == "platform" || bus == "pnp" || bus == "amba") {
            port.description = "Built-in serial port";
        } else {
            port.description = port.driver.empty() ? "Serial port" : port.driver;
        }
    }

    if ((exists(ttyDir + "/type") || port.driver == "serial8250") && !uartPresent(ttyDir)) {
        return std::nullopt;
    }
    return found;
}

// a before b, runs of digits compared as numbers: ttyS2 before ttyS10.
bool naturalLess(const std::string& a, const std::string& b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            while (i + 1 < a.size() && a[i] == '0' && digit(a[i + 1])) ++i;
            while (j + 1 < b.size() && b[j] == '0' && digit(b[j + 1])) ++j;
            size_t iEnd = i;
            size_t jEnd = j;
            while (iEnd < a.size() && digit(a[iEnd])) ++iEnd;
            while (jEnd < b.size() && digit(b[jEnd])) ++jEnd;
            if (iEnd - i != jEnd - j) return iEnd - i < jEnd - j;
            const int order = a.compare(i, iEnd - i, b, j, jEnd - j);
            if (order != 0) return order < 0;
            i = iEnd;
            j = jEnd;
        } else {
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // ttyS01 and ttyS1: any fixed order
}

}  // namespace

DiscoveredPorts DiscoverSerialPorts(const DiscoveryRoots& given) {
    try {
        // The paths found read as the roots were given, less any '/' at the
        // end: /dev/ttyUSB0 from "/dev/" too.
        DiscoveryRoots roots = given;
        for (std::string* root : {&roots.sysfs, &roots.dev}) {
            while (root->size() > 1 && root->back() == '/') root->pop_back();
        }
        const std::string sysfsReal = resolved(roots.sysfs);
        if (sysfsReal.empty()) return {};
        std::vector<Found> found;
        for (const std::string& name : folderNames(roots.sysfs + "/class/tty")) {
            if (auto port = describeTty(roots, sysfsReal, name)) found.push_back(std::move(*port));
        }

        std::map<std::string, int> portsOfDevice;
        for (const Found& f : found) {
            if (!f.usbDevice.empty()) ++portsOfDevice[f.usbDevice];
        }
        const auto byId = byIdLinks(roots.dev);
        DiscoveredPorts ports;
        ports.reserve(found.size());
        for (Found& f : found) {
            DiscoveredPort& port = f.port;
            if (port.usb) port.description = usbDescription(port, portsOfDevice[f.usbDevice] > 1);
            const auto link = byId.find(normalPath(port.device));
            if (link != byId.end()) port.byId = link->second;
            ports.push_back(std::move(port));
        }
        std::sort(ports.begin(), ports.end(), [](const DiscoveredPort& a, const DiscoveredPort& b) {
            return naturalLess(a.device, b.device);
        });
        return ports;
    } catch (...) {
        // Only memory can run out here; no list is better than a throw
        // into the window's menu.
        return {};
    }
}

}  // namespace orlant
