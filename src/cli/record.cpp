/*
 * Turns a Record into the single JSON line that --json prints. Each optional field becomes a
 * quoted string, a bare number or null. The ports and devices lists become arrays of objects, and
 * every piece of text goes through JsonText. RecordJson builds the line without its end, and
 * PrintRecord adds the newline and writes it to stdout.
 */
#include "cli/record.h"

#include <cstdio>

#include "platform/console.h"

namespace orlant::cli {

namespace {

// A present value is quoted by JsonText; an absent one becomes the bare word null.
std::string jsonOrNull(const std::optional<std::string>& text) {
    return text ? JsonText(*text) : std::string("null");
}

// Used for bytes (int64_t) and baud (uint32_t); a present number is written unquoted through
// std::to_string.
template <typename Number>
std::string numberOrNull(const std::optional<Number>& n) {
    return n ? std::to_string(*n) : std::string("null");
}

std::string portsJson(const std::vector<PortRow>& ports) {
    std::string out = "[";
    for (const PortRow& port : ports) {
        // A size above 1 means an element already follows the opening "[", so the separator goes
        // only between elements.
        if (out.size() > 1) out += ", ";
        // "why" is written as null for a port that opens, even when the row's why holds text.
        out += "{\"com\": " + std::to_string(port.com) + ", \"device\": " + JsonText(port.device) +
               ", \"opens\": " + (port.opens ? "true" : "false") +
               ", \"why\": " + (port.opens ? std::string("null") : JsonText(port.why)) + "}";
    }
    return out + "]";
}

// Four lowercase hex digits, zero-padded, so 0x403 gives "0403"; the buffer holds those four and
// the terminator.
std::string hex4(uint16_t n) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", n);
    return text;
}

// An empty string counts as absent and gives null; description and device are always quoted, even
// when empty.
std::string textOrNull(const std::string& text) {
    return text.empty() ? std::string("null") : JsonText(text);
}

std::string devicesJson(const std::vector<DeviceRow>& devices) {
    std::string out = "[";
    for (const DeviceRow& row : devices) {
        const DiscoveredPort& p = row.port;
        if (out.size() > 1) out += ", ";
        std::string coms = "[";
        // The same separator test as the outer array, so COM numbers {3, 5} give "[3, 5]".
        for (int n : row.coms) coms += (coms.size() > 1 ? ", " : "") + std::to_string(n);
        coms += "]";
        // vendorId and productId are given only for a USB device, and interface is null when
        // interfaceNumber is negative.
        out += "{\"device\": " + JsonText(p.device) + ", \"byId\": " + textOrNull(p.byId) +
               ", \"description\": " + JsonText(p.description) +
               ", \"driver\": " + textOrNull(p.driver) + ", \"usb\": " +
               (p.usb ? "true" : "false") + ", \"vendorId\": " +
               (p.usb ? JsonText(hex4(p.vendorId)) : "null") + ", \"productId\": " +
               (p.usb ? JsonText(hex4(p.productId)) : "null") +
               ", \"manufacturer\": " + textOrNull(p.manufacturer) +
               ", \"product\": " + textOrNull(p.product) +
               ", \"serial\": " + textOrNull(p.serial) + ", \"interface\": " +
               (p.interfaceNumber >= 0 ? std::to_string(p.interfaceNumber) : "null") +
               ", \"com\": " + coms + "}";
    }
    return out + "]";
}

}  // namespace

std::string RecordJson(const Record& r) {
    char seconds[32];
    // Written as an unquoted number with three decimals, so 2.5 s gives 2.500.
    std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    std::string out = "{\"command\": " + JsonText(r.command) + ", \"image\": " + jsonOrNull(r.image) +
                      ", \"program\": " + jsonOrNull(r.program) + ", \"file\": " +
                      jsonOrNull(r.file) + ", \"bytes\": " + numberOrNull(r.bytes) +
                      ", \"part\": " + jsonOrNull(r.part) + ", \"baud\": " + numberOrNull(r.baud) + ", \"seconds\": " + seconds +
                      ", \"resends\": " + std::to_string(r.resends) +
                      ", \"result\": " + JsonText(ResultWord(r.result));
    // The devices and ports keys appear only when set and are left out entirely otherwise, not
    // written as null.
    if (r.devices) out += ", \"devices\": " + devicesJson(*r.devices);
    if (r.ports) out += ", \"ports\": " + portsJson(*r.ports);
    return out + "}";
}

void PrintRecord(const Record& record) {
    WriteText(stdout, RecordJson(record) + "\n");
}

}  // namespace orlant::cli
