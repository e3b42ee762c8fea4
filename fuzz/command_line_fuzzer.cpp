// The command lines of both programs: orlant-download's options and
// orlant-cli's options, command and arguments.
//
// The input: bit 0 of byte 0 picks the program (0 the window program, 1
// orlant-cli); the rest is the arguments, each ended by a zero byte (a last
// one without its zero counts too).
//
// Checked: an option that takes a value reads the same as "--name=value"
// and as "--name value" (the options that take one are those the usage
// text shows with a value); what a line that was understood sets is within
// the bounds its options promise; a complaint is a line, not much longer
// than the argument it names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "cli/cli_options.h"
#include "common/command_line.h"
#include "transfers/service_transfers.h"

namespace {

using Args = std::vector<std::string>;

// The options the usage text shows with a value: "  --name VALUE  help".
std::vector<std::string> ValueOptions(const std::string& usage) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at < usage.size()) {
        size_t end = usage.find('\n', at);
        if (end == std::string::npos) end = usage.size();
        const std::string line = usage.substr(at, end - at);
        at = end + 1;
        if (line.rfind("  --", 0) != 0) continue;
        const size_t space = line.find(' ', 2);
        if (space != std::string::npos && space + 1 < line.size() && line[space + 1] != ' ') {
            names.push_back(line.substr(2, space - 2));
        }
    }
    return names;
}

// Every "--name=value" of an option that takes a value, as two arguments.
// An argument that is the value of the option before it stays as it is.
Args SplitValues(const Args& args, const std::vector<std::string>& valueOptions) {
    const auto takesValue = [&](const std::string& name) {
        return std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end();
    };
    Args split;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos && takesValue(arg.substr(0, eq))) {
            split.push_back(arg.substr(0, eq));
            split.push_back(arg.substr(eq + 1));
            continue;
        }
        split.push_back(arg);
        if (arg.rfind("--", 0) == 0 && takesValue(arg) && i + 1 < args.size()) split.push_back(args[++i]);
    }
    return split;
}

void CheckPorts(const std::map<int, std::string>& ports) {
    for (const auto& [n, path] : ports) FUZZ_CHECK(n >= 1 && !path.empty());
}

void CheckComplaint(const std::string& error, const Args& args) {
    size_t longest = 0;
    for (const std::string& arg : args) longest = std::max(longest, arg.size());
    FUZZ_CHECK(error.size() <= longest + 200);
}

std::string Describe(const orlant::ParsedCommandLine& p) {
    const orlant::SharedOptions& o = p.options;
    const orlant::PortOptions& po = o.portOptions;
    std::string s = p.error + "|" + std::to_string(o.help) + std::to_string(o.version) +
                    std::to_string(po.simulate) + std::to_string(po.simulateOn) + "|" +
                    o.logFile.value_or("-") + "|" + std::to_string(po.simulateAuto) +
                    std::to_string(po.simulateSpeed) + "|" + std::to_string(po.simulateTimeScale);
    for (const auto& [n, path] : po.ports) s += "|" + std::to_string(n) + "=" + path;
    return s;
}

std::string Describe(const orlant::cli::ParsedCli& p) {
    const orlant::cli::CliOptions& o = p.options;
    const orlant::PortOptions& po = o.portOptions;
    std::string s = p.error + "|" + std::to_string(o.help) + std::to_string(o.version) +
                    std::to_string(o.trace) + std::to_string(o.yes) + std::to_string(o.json) +
                    std::to_string(o.quiet) + std::to_string(o.bootloader) +
                    std::to_string(o.baudGiven) + std::to_string(o.noWait) +
                    std::to_string(po.simulate) + std::to_string(po.simulateOn) +
                    std::to_string(po.simulateAuto) + "|" + std::to_string(po.simulateSpeed) + "|" +
                    std::to_string(po.simulateTimeScale) + "|" + std::to_string(o.com.value_or(0)) +
                    "|" + o.logFile.value_or("-") + "|" + std::to_string(static_cast<int>(o.command)) +
                    "|" + std::to_string(o.baud) + "|" + std::to_string(o.seconds.value_or(0)) + "|" +
                    (o.transfer ? std::string(o.transfer->verb) + " " + o.transfer->what : "-") +
                    "|" + o.programName + "|" + o.file;
    for (const auto& [n, path] : po.ports) s += "|" + std::to_string(n) + "=" + path;
    return s;
}

void CheckWindowProgram(const Args& args) {
    static const std::vector<std::string> valueOptions = ValueOptions(orlant::UsageText());
    const orlant::ParsedCommandLine parsed = orlant::ParseCommandLine(args);
    FUZZ_CHECK(Describe(orlant::ParseCommandLine(SplitValues(args, valueOptions))) == Describe(parsed));
    if (!parsed.ok()) {
        CheckComplaint(parsed.error, args);
        return;
    }
    const orlant::SharedOptions& o = parsed.options;
    const orlant::PortOptions& po = o.portOptions;
    CheckPorts(po.ports);
    FUZZ_CHECK(po.simulateTimeScale >= 0.01 && po.simulateTimeScale <= 10000);
    FUZZ_CHECK(po.simulateSpeed == 0 || po.simulateSpeed == 115200 || po.simulateSpeed == 57600);
    FUZZ_CHECK(po.simulateAuto || po.simulateSpeed == 0);
    FUZZ_CHECK(!po.simulateOn || po.simulate);
    FUZZ_CHECK(!o.logFile || !o.logFile->empty());
}

void CheckCli(const Args& args) {
    using namespace orlant::cli;
    static const std::vector<std::string> valueOptions = ValueOptions(CliUsage());
    const ParsedCli parsed = ParseCli(args);
    FUZZ_CHECK(Describe(ParseCli(SplitValues(args, valueOptions))) == Describe(parsed));
    if (!parsed.ok()) {
        CheckComplaint(parsed.error, args);
        return;
    }
    const CliOptions& o = parsed.options;
    CheckPorts(o.portOptions.ports);
    FUZZ_CHECK(o.portOptions.simulateTimeScale >= 0.01 && o.portOptions.simulateTimeScale <= 10000);
    FUZZ_CHECK(!o.com || (*o.com >= 1 && *o.com <= 255));
    FUZZ_CHECK(!o.seconds || (*o.seconds >= 1 && *o.seconds <= MONITOR_SECONDS_MAX));
    FUZZ_CHECK(o.baud == 115200 || o.baud == 57600 || o.baud == 38400);
    FUZZ_CHECK(!o.logFile || !o.logFile->empty());
    if (o.help || o.version) return;
    // A line that was understood names a command, with all it needs.
    FUZZ_CHECK(o.command != Command::None);
    FUZZ_CHECK((o.command == Command::Transfer) == (o.transfer != nullptr));
    if (o.transfer != nullptr) {
        FUZZ_CHECK(!o.file.empty());
        FUZZ_CHECK(o.transfer->named == !o.programName.empty());
        FUZZ_CHECK(o.programName.size() <= orlant::PROGRAM_NAME_MAX);
    }
    FUZZ_CHECK(!o.baudGiven || o.command == Command::Download);
    FUZZ_CHECK(!o.seconds || o.command == Command::Monitor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Args args;
    size_t at = 1;
    while (at < size) {
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
        const size_t end = zero ? static_cast<size_t>(zero - data) : size;
        args.emplace_back(reinterpret_cast<const char*>(data + at), end - at);
        at = end + 1;
    }
    if (data[0] & 1) {
        CheckCli(args);
    } else {
        CheckWindowProgram(args);
    }
    return 0;
}
