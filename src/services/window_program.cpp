#include "services/window_program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/shell.h"
#include "common/command_line.h"
#include "platform/resources.h"
#include "services/front_end_services.h"

namespace orlant {

namespace {

// Mirrors every line of `log` to `file` (--log-file PATH), which the log
// keeps. A disk that fills up mid-session is said once, as a note and in the
// log; then the lines stay in the window, where they can still be saved.
void mirrorLog(EventLog& log, std::FILE* file, const std::string& path, WindowProgram& program) {
    log.mirrorTo(file, [&log, &program, path] {
        // Read at once, straight after the failed write.
        const std::string report = "The log file " + path + " cannot be written: " +
                                   std::strerror(errno) +
                                   ". No more lines go to it; save the log from the "
                                   "service panel instead.";
        program.note(std::string(ProgramName) + ": " + report + "\n");
        AppendLogLine(log, report);
    });
}

}  // namespace

int RunWindowProgram(const std::vector<std::string>& args, WindowProgram& program) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.ok()) {
        program.tell(std::string(ProgramName) + ": " + parsed.error + "\n\n" + UsageText(), true);
        return EXIT_USAGE;
    }
    const SharedOptions& options = parsed.options;
    if (options.help) {
        program.tell(UsageText(), false);
        return 0;
    }
    if (options.version) {
        program.tell(VersionText() + "\nfirmware images: " + linkedImagesOrigin() + "\n", false);
        return 0;
    }

    std::FILE* logFile = nullptr;
    std::string logFileProblem;
    if (options.logFile) {
        logFile = OpenLogFile(*options.logFile, logFileProblem);
        if (logFile == nullptr) {
            program.note(std::string(ProgramName) + ": " + logFileProblem + "\n");
        }
    }

    Window* window = program.makeWindow();
    if (window == nullptr) {
        if (logFile != nullptr) std::fclose(logFile);
        return -1;
    }
    FrontEndServices services(options.portOptions);
    // The window's operator names no unit; the history is theirs to turn off.
    Shell shell(services.forShell(*window, HistoryAuthor{"window", "", !options.noHistory, {}}));
    if (logFile != nullptr) mirrorLog(shell.log(), logFile, *options.logFile, program);
    services.reportSettingsProblems(shell.log());
    program.attach(&shell, [&shell] { shell.teardown(); });
    // Before the window shows, as the dialog's own start-up would: a port
    // that cannot be opened is said in a box first.
    shell.start();
    program.show(services);
    if (!logFileProblem.empty()) program.tellOnceUp(logFileProblem);
    const int exitCode = program.run();

    program.attach(nullptr, {});
    return exitCode;
}

}  // namespace orlant
