#include "cli/cli_run.h"

#include <cstdio>

#include "cli/history_command.h"
#include "cli/session.h"
#include "model/event_log.h"
#include "platform/console.h"

namespace orlant::cli {

namespace {

// COM1 to COM4: the device each stands for and whether it opens now. A
// device that is the system console is not tried.
int listPorts(const CliOptions& options) {
    FrontEndServices services(options.portOptions);
    SerialPorts& ports = services.ports();
    Record record = RecordOf(options);
    record.result = Result::Done;
    record.ports.emplace();
    for (int n = 1; n <= 4; ++n) {
        PortRow row;
        row.com = n;
        row.device = ports.describe(n);
        std::string state;
        if (ports.isSystemConsole(n)) {
            row.why = state = "the system console, not used";
        } else if (OpenResult result = ports.open(n); result.device) {
            result.device->close();
            row.opens = true;
            state = "opens";
        } else {
            row.why = result.error.text();
            if (!result.advice.empty()) {
                row.why += (row.why.empty() ? "(" : " (") + result.advice + ")";
            }
            state = "cannot be opened" + (row.why.empty() ? "" : ": " + row.why);
        }
        std::printf("COM%d  %s  %s\n", n, row.device.c_str(), state.c_str());
        record.ports->push_back(std::move(row));
    }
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
        if (logFile == nullptr) std::fprintf(stderr, "%s: %s\n", CliName, problem.c_str());
    }
    Session session(options, interruption, logFile);
    return session.run();
}

}  // namespace orlant::cli
