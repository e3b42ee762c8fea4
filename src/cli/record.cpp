#include "cli/record.h"

#include <cstdio>

namespace orlant::cli {

namespace {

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

}  // namespace

std::string RecordJson(const Record& r) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    std::string out = "{\"command\": " + JsonText(r.command) + ", \"image\": " + jsonOrNull(r.image) +
                      ", \"program\": " + jsonOrNull(r.program) + ", \"file\": " +
                      jsonOrNull(r.file) + ", \"bytes\": " + numberOrNull(r.bytes) +
                      ", \"part\": " + jsonOrNull(r.part) + ", \"baud\": " + numberOrNull(r.baud) + ", \"seconds\": " + seconds +
                      ", \"resends\": " + std::to_string(r.resends) +
                      ", \"result\": " + JsonText(ResultWord(r.result));
    if (r.ports) out += ", \"ports\": " + portsJson(*r.ports);
    return out + "}";
}

void PrintRecord(const Record& record) {
    std::printf("%s\n", RecordJson(record).c_str());
    std::fflush(stdout);
}

}  // namespace orlant::cli
