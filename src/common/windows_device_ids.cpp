#include "common/windows_device_ids.h"

#include <cstddef>
#include <string_view>

namespace orlant {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (upper(text[i]) != upper(prefix[i])) return false;
    }
    return true;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithNoCase(a, b);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = upper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of `digits` hexadecimal digits, exactly; -1 otherwise.
long hexValue(std::string_view text, size_t digits) {
    if (text.size() != digits) return -1;
    long value = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// The parts of `text` between `separators`, empty parts kept.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find_first_of(separators, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// What a serial number in an instance id may hold: Windows takes a USB
// serial number only when every character is printable ASCII other than
// a space and a comma (and makes a location id otherwise); '\' would end
// the part, and '&' is what the location ids are made of.
bool isSerial(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == ',' || c == '\\' || c == '&') return false;
    }
    return true;
}

// The ids one device id holds. `keys` are the DEVICE part's fields
// (VID_xxxx, PID_xxxx, MI_xx and the rest, split at '&' or, for FTDI's bus,
// '+'); `last` is the part after it.
struct OneId {
    bool vid = false, pid = false;
    uint16_t vendorId = 0, productId = 0;
    int interfaceNumber = -1;
    std::string serial;
};

// An enumerator whose devices carry USB vendor and product ids.
enum class Bus { Usb, Ftdi, Other };

Bus busOf(std::string_view enumerator) {
    if (equalNoCase(enumerator, "USB")) return Bus::Usb;
    if (equalNoCase(enumerator, "FTDIBUS")) return Bus::Ftdi;
    return Bus::Other;
}

// Reads "VID_xxxx", "PID_xxxx" and "MI_xx" among `fields`; false when one
// of them is there but malformed or given twice, which spoils the id.
bool readFields(const std::vector<std::string_view>& fields, OneId& id) {
    bool mi = false;
    for (std::string_view field : fields) {
        if (startsWithNoCase(field, "VID_")) {
            const long value = hexValue(field.substr(4), 4);
            if (value < 0 || id.vid) return false;
            id.vid = true;
            id.vendorId = static_cast<uint16_t>(value);
        } else if (startsWithNoCase(field, "PID_")) {
            const long value = hexValue(field.substr(4), 4);
            if (value < 0 || id.pid) return false;
            id.pid = true;
            id.productId = static_cast<uint16_t>(value);
        } else if (startsWithNoCase(field, "MI_")) {
            const long value = hexValue(field.substr(3), 2);
            if (value < 0 || mi) return false;
            mi = true;
            id.interfaceNumber = static_cast<int>(value);
        }
    }
    return true;
}

// The ids in one device id ("USB\VID_...\...", "FTDIBUS\...\0000"); nothing
// when it is malformed or of another bus. `instance`: the id is an instance
// id, whose last part may be a serial number.
OneId parseOne(std::string_view text, bool instance) {
    const std::vector<std::string_view> parts = split(text, "\\");
    if (parts.size() < 2 || parts[1].empty()) return {};
    const Bus bus = busOf(parts[0]);
    if (bus == Bus::Other) return {};
    // An instance id is exactly ENUMERATOR\DEVICE\INSTANCE.
    if (instance && parts.size() != 3) return {};

    OneId id;
    const bool ftdiPort = bus == Bus::Ftdi && parts[1].find('+') != std::string_view::npos;
    const std::vector<std::string_view> fields = split(parts[1], ftdiPort ? "+" : "&");
    if (!readFields(fields, id) || !id.vid || !id.pid) return {};

    if (!instance) return id;
    if (ftdiPort) {
        // VID_xxxx+PID_xxxx+<serial><letter>, in that order.
        if (fields.size() != 3 || !startsWithNoCase(fields[0], "VID_") ||
            !startsWithNoCase(fields[1], "PID_")) {
            return {};
        }
        const std::string_view named = fields[2];
        const char letter = named.empty() ? '\0' : named.back();
        if (named.size() >= 2 && letter >= 'A' && letter <= 'D' &&
            isSerial(named.substr(0, named.size() - 1))) {
            id.serial = std::string(named.substr(0, named.size() - 1));
            id.interfaceNumber = letter - 'A';
        }
        // A location id (with '&') or anything else: no serial, no port.
        return id;
    }
    // An interface's last part is always a location; the device's own is
    // its serial number when Windows took one.
    if (bus == Bus::Usb && id.interfaceNumber < 0 && isSerial(parts[2])) {
        id.serial = std::string(parts[2]);
    }
    return id;
}

}  // namespace

WindowsDeviceIds ParseWindowsDeviceIds(const std::string& hardwareId,
                                       const std::string& instanceId,
                                       const std::string& parentInstanceId) {
    const OneId instance = parseOne(instanceId, true);
    const OneId hardware = parseOne(hardwareId, false);
    // The ids that name the device: the instance id's, or else the hardware
    // id's. Both are made from the device's descriptor, so when both are
    // readable they agree; when they do not, the instance id counts.
    const OneId& named = instance.vid ? instance : hardware;
    WindowsDeviceIds ids;
    if (!named.vid) return ids;
    ids.usb = true;
    ids.vendorId = named.vendorId;
    ids.productId = named.productId;
    ids.interfaceNumber = named.interfaceNumber;
    if (&named == &instance) {
        ids.serial = instance.serial;
        if (ids.interfaceNumber < 0 && hardware.vid && hardware.vendorId == ids.vendorId &&
            hardware.productId == ids.productId) {
            ids.interfaceNumber = hardware.interfaceNumber;
        }
    }
    // An interface of a composite device: the serial is its parent's, when
    // the parent is the same USB device.
    if (ids.serial.empty() && ids.interfaceNumber >= 0) {
        const OneId parent = parseOne(parentInstanceId, true);
        if (parent.vid && parent.vendorId == ids.vendorId && parent.productId == ids.productId) {
            ids.serial = parent.serial;
        }
    }
    return ids;
}

int ComNumberOf(const std::string& name) {
    std::string_view text = name;
    if (text.substr(0, 4) == "\\\\.\\") text.remove_prefix(4);
    if (!startsWithNoCase(text, "COM")) return 0;
    const std::string_view digits = text.substr(3);
    if (digits.empty() || digits.size() > 4 || digits[0] == '0') return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= 4096 ? n : 0;
}

int ComNumberInFriendlyName(const std::string& friendlyName) {
    if (friendlyName.empty() || friendlyName.back() != ')') return 0;
    const size_t open = friendlyName.rfind('(');
    if (open == std::string::npos) return 0;
    const std::string inside = friendlyName.substr(open + 1, friendlyName.size() - open - 2);
    // The bare name only: "(\\.\COM7)" is not how the class writes it.
    if (inside.find('\\') != std::string::npos) return 0;
    return ComNumberOf(inside);
}

std::string OpenableDeviceName(const std::string& name) {
    if (ComNumberOf(name) > 0 && name.find('\\') == std::string::npos) return "\\\\.\\" + name;
    return name;
}

std::string PortDescription(const std::string& friendlyName, const std::string& serial) {
    if (serial.empty() || friendlyName.find(serial) != std::string::npos) return friendlyName;
    if (friendlyName.empty()) return "serial " + serial;
    return friendlyName + ", serial " + serial;
}

std::string DescribeDevice(const std::string& device, const DiscoveredPorts& present) {
    const int com = ComNumberOf(device);
    if (com == 0) return device;
    const std::string shortName = "COM" + std::to_string(com);
    for (const DiscoveredPort& port : present) {
        if (port.comNumber == com && !port.description.empty()) {
            return shortName + " (" + port.description + ")";
        }
    }
    return shortName;
}

}  // namespace orlant
