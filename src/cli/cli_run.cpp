/*
 * Runs one parsed orlant-cli command. ports and history are answered here and in ShowHistory
 * without a Session. Any other command first passes the confirmation check, then opens the
 * optional log file and hands everything to a Session, whose run() gives the exit code. For ports,
 * one discovery of the devices present feeds both the device list and the COM1 to COM4 table. Each
 * of the four is tested by opening and closing it at once. With --json, the same findings go into
 * a final record.
 */
#include "cli/cli_run.h"

#include <cstdio>

#include "cli/history_command.h"
#include "cli/session.h"
#include "model/event_log.h"
#include "platform/console.h"

namespace orlant::cli {

namespace {

// The serial devices present, with what is known of each and the COM
// numbers that lead to it.
std::vector<DeviceRow> listDevices(const SerialPorts& ports, const DiscoveredPorts& present) {
    std::vector<DeviceRow> rows;
    for (const DiscoveredPort& port : present) {
        DeviceRow row{port, {}};
        // A device can sit behind several Com buttons, and each one whose mapping resolves to this
        // device is listed.
        for (int n = 1; n <= 4; ++n) {
            if (ports.deviceFor(n, present) == port.device) row.coms.push_back(n);
        }
        // A device whose own COM number is beyond 4 is listed under that number too, but only when
        // the number maps back to it.
        if (port.comNumber > 4 && ports.deviceFor(port.comNumber, present) == port.device) {
            row.coms.push_back(port.comNumber);
        }
        rows.push_back(std::move(row));
    }
    std::printf("Serial devices present:%s\n", rows.empty() ? " none" : "");
    for (const DeviceRow& row : rows) {
        const DiscoveredPort& p = row.port;
        std::printf("%s  %s\n", p.device.c_str(), p.description.c_str());
        std::string facts;
        const auto add = [&facts](const std::string& fact) {
            // Skips empty facts, so only what is known is joined, with ", " between entries.
            if (!fact.empty()) facts += (facts.empty() ? "" : ", ") + fact;
        };
        if (p.usb) {
            char ids[16];
            // Four hex digits for each id: "USB 1234:abcd" is 13 characters plus the terminator,
            // which fits the 16 bytes.
            std::snprintf(ids, sizeof ids, "USB %04x:%04x", p.vendorId, p.productId);
            add(ids);
        }
        add(p.driver.empty() ? "" : "driver " + p.driver);
        add(p.serial.empty() ? "" : "serial " + p.serial);
        add(p.interfaceNumber < 0 ? "" : "interface " + std::to_string(p.interfaceNumber));
        if (!facts.empty()) std::printf("    %s\n", facts.c_str());
        if (!p.byId.empty()) std::printf("    %s\n", p.byId.c_str());
        std::string coms;
        for (int n : row.coms) coms += (coms.empty() ? "Com" : ", Com") + std::to_string(n);
        std::printf("    %s\n", coms.empty() ? "no Com button leads to it"
                                            : (coms + " leads to it").c_str());
    }
    return rows;
}

// The serial devices present, then COM1 to COM4: the device each stands
// for and whether it opens now. A device that is the system console is not
// tried.
int listPorts(const CliOptions& options) {
    FrontEndServices services(options.portOptions);
    SerialPorts& ports = services.ports();
    Record record = RecordOf(options);
    record.result = Result::Done;
    // One look at the devices present serves the whole list.
    const DiscoveredPorts present = ports.discover();
    record.devices = listDevices(ports, present);
    // --found stops after the device list, before any port is opened.
    if (options.foundOnly) {
        if (options.json) PrintRecord(record);
        return EXIT_DONE;
    }
    // Set only when the COM table is made, so a --found record carries no ports.
    record.ports.emplace();
    for (int n = 1; n <= 4; ++n) {
        PortRow row;
        row.com = n;
        row.device = ports.describe(n, present);
        std::string state;
        if (ports.isSystemConsole(n)) {
            row.why = state = "the system console, not used";
        } else if (OpenResult result = ports.open(n); result.device) {
            // Opened only to see whether it can be opened; closed at once so that nothing stays
            // held.
            result.device->close();
            row.opens = true;
            state = "opens";
        } else {
            row.why = result.error.text();
            if (!result.advice.empty()) {
                // The advice goes in parentheses after the error text, or stands alone in
                // parentheses when there is no error text.
                row.why += (row.why.empty() ? "(" : " (") + result.advice + ")";
            }
            state = "cannot be opened" + (row.why.empty() ? "" : ": " + row.why);
        }
        std::printf("COM%d  %s  %s\n", n, row.device.c_str(), state.c_str());
        record.ports->push_back(std::move(row));
    }
    // Written out so the listing is complete before the JSON record follows it.
    std::fflush(stdout);
    if (options.json) PrintRecord(record);
    return EXIT_DONE;
}

}  // namespace

int RunCli(const CliOptions& options, const std::function<Interrupt()>& interruption) {
    if (options.command == Command::Ports) return listPorts(options);
    if (options.command == Command::History) return ShowHistory(options);
    // The confirmation is checked before any port is touched.
    if (AsksFirst(options) && !options.yes && !StdinIsTerminal()) {
        std::fprintf(stderr, "%s: %s asks for confirmation: add --yes, or run it on a terminal.\n",
                     CliName, options.command == Command::Erase ? "erase" : "download bootloader");
        if (options.json) {
            Record record = RecordOf(options);
            record.result = Result::NotConfirmed;
            PrintRecord(record);
        }
        return EXIT_BAD_USAGE;
    }
    std::FILE* logFile = nullptr;
    if (options.logFile) {
        std::string problem;
        logFile = OpenLogFile(*options.logFile, problem);
        // A log file that cannot be opened only produces a warning; the session still runs, with a
        // null file.
        if (logFile == nullptr) WriteText(stderr, std::string(CliName) + ": " + problem + "\n");
    }
    Session session(options, interruption, logFile);
    return session.run();
}

}  // namespace orlant::cli
