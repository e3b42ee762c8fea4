#include "cli/record.h"

#include <cstdio>

namespace orlant::cli {

namespace {

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when the
// byte there starts none: a stray continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF or a sequence cut short.
size_t utf8SequenceAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // The second byte's range narrows after some leads; the rest take 80..BF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(at + i);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

void appendEscaped(std::string& out, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
    out += escaped;
}

std::string jsonOrNull(const std::optional<std::string>& text) {
    return text ? JsonText(*text) : std::string("null");
}

template <typename Number>
std::string numberOrNull(const std::optional<Number>& n) {
    return n ? std::to_string(*n) : std::string("null");
}

std::string portsJson(const std::vector<PortRow>& ports) {
    std::string out = "[";
    for (const PortRow& port : ports) {
        if (out.size() > 1) out += ", ";
        out += "{\"com\": " + std::to_string(port.com) + ", \"device\": " + JsonText(port.device) +
               ", \"opens\": " + (port.opens ? "true" : "false") +
               ", \"why\": " + (port.opens ? std::string("null") : JsonText(port.why)) + "}";
    }
    return out + "]";
}

std::string hex4(uint16_t n) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", n);
    return text;
}

std::string textOrNull(const std::string& text) {
    return text.empty() ? std::string("null") : JsonText(text);
}

std::string devicesJson(const std::vector<DeviceRow>& devices) {
    std::string out = "[";
    for (const DeviceRow& row : devices) {
        const DiscoveredPort& p = row.port;
        if (out.size() > 1) out += ", ";
        std::string coms = "[";
        for (int n : row.coms) coms += (coms.size() > 1 ? ", " : "") + std::to_string(n);
        coms += "]";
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

const std::vector<ResultRow>& Results() {
    // Each meaning's lines fit --help's 80 columns beside the word.
    static const std::vector<ResultRow> rows = {
        {Result::Done, "done",
         "it completed (a monitor: its time ran out, or Ctrl-C\n"
         "ended it)"},
        {Result::Failed, "failed",
         "it did not complete: the sums differed, the port took no\n"
         "data, the unit did not confirm the erase, or the FILE\n"
         "could not be written"},
        {Result::Refused, "refused", "the unit refused the transfer (its text is shown)"},
        {Result::RetryLimit, "retry limit", "the unit stopped answering (six resends)"},
        {Result::PortLost, "port lost", "the port went away (an adapter pulled out)"},
        {Result::PortNotOpened, "port not opened", "the port did not open"},
        {Result::NotStarted, "not started",
         "nothing was sent: the FILE could not be opened or\n"
         "created, or is no regular file; or the image could not\n"
         "be streamed"},
        {Result::NotConfirmed, "not confirmed",
         "the command asks first, and there was no --yes and no\n"
         "terminal"},
        {Result::Cancelled, "cancelled", "the operator answered no"},
        {Result::TimedOut, "timed out",
         "the unit did not signal (CTS) in time, or the operation\n"
         "did not end"},
        {Result::Stopped, "stopped", "Ctrl-C, a hang-up (SIGHUP) or SIGTERM stopped it"},
    };
    return rows;
}

const char* ResultWord(Result result) {
    for (const ResultRow& row : Results()) {
        if (row.result == result) return row.word;
    }
    return "failed";
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const size_t length = utf8SequenceAt(text, at);
        if (length == 0 || byte < 0x20) {
            appendEscaped(out, byte);
            at += 1;
            continue;
        }
        if (byte == '"' || byte == '\\') out += '\\';
        out.append(text, at, length);
        at += length;
    }
    return out + "\"";
}

std::string RecordJson(const Record& r) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    std::string out = "{\"command\": " + JsonText(r.command) + ", \"image\": " + jsonOrNull(r.image) +
                      ", \"program\": " + jsonOrNull(r.program) + ", \"file\": " +
                      jsonOrNull(r.file) + ", \"bytes\": " + numberOrNull(r.bytes) +
                      ", \"part\": " + jsonOrNull(r.part) + ", \"baud\": " + numberOrNull(r.baud) + ", \"seconds\": " + seconds +
                      ", \"resends\": " + std::to_string(r.resends) +
                      ", \"result\": " + JsonText(ResultWord(r.result));
    if (r.devices) out += ", \"devices\": " + devicesJson(*r.devices);
    if (r.ports) out += ", \"ports\": " + portsJson(*r.ports);
    return out + "}";
}

void PrintRecord(const Record& record) {
    std::printf("%s\n", RecordJson(record).c_str());
    std::fflush(stdout);
}

}  // namespace orlant::cli
