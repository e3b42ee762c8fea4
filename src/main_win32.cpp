// The Windows program's entry: read the command line, then put the window,
// the desktop, the clock, the ports, the settings and the linked images
// together with the core's shell and run until the shell ends the program.
// What the program does is the shell's business.
//
// A window program has no console of its own: --help, --version and a
// mistaken command line are written to the console it was started from,
// or shown in a box when there is none.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "common/command_line.h"
#include "model/event_log.h"
#include "platform/ids.h"
#include "platform/resources.h"
#include "platform/win32/win32_window.h"
#include "services/front_end_services.h"

#include <windows.h>

namespace {

// Points stdout and stderr at the console of the process that started this
// one, unless they already lead somewhere (a file, a pipe). False when
// there is neither.
bool ReachConsole() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const bool outUsable = out != nullptr && out != INVALID_HANDLE_VALUE;
    const bool errUsable = err != nullptr && err != INVALID_HANDLE_VALUE;
    if (outUsable && errUsable) return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return outUsable || errUsable;
    if (!outUsable) std::freopen("CONOUT$", "w", stdout);
    if (!errUsable) std::freopen("CONOUT$", "w", stderr);
    return true;
}

// Says `text` where the operator will read it: the console, else a box.
void Tell(const std::string& text, bool problem) {
    if (ReachConsole()) {
        std::FILE* to = problem ? stderr : stdout;
        std::fputs(text.c_str(), to);
        std::fflush(to);
        return;
    }
    MessageBoxA(nullptr, text.c_str(), orlant::ProgramName,
                MB_OK | (problem ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orlant;

    ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok()) {
        Tell(std::string(ProgramName) + ": " + parsed.error + "\n\n" + UsageText(), true);
        return EXIT_USAGE;
    }
    const SharedOptions& options = parsed.options;
    if (options.help) {
        Tell(UsageText(), false);
        return 0;
    }
    if (options.version) {
        Tell(VersionText() + "\nfirmware images: " + linkedImagesOrigin() + "\n", false);
        return 0;
    }

    std::FILE* logFile = nullptr;
    std::string logFileProblem;
    if (options.logFile) {
        logFile = OpenLogFile(*options.logFile, logFileProblem);
        if (logFile == nullptr && ReachConsole()) {
            std::fprintf(stderr, "%s: %s\n", ProgramName, logFileProblem.c_str());
        }
    }

    win32::Win32Window window(GetModuleHandleA(nullptr));
    if (!window.created()) {
        // The dialog template could not be made into a window.
        if (logFile != nullptr) std::fclose(logFile);
        return -1;
    }
    FrontEndServices services(options.portOptions);
    Shell shell(services.forShell(window));
    if (logFile != nullptr) {
        MirrorLogTo(shell.log(), logFile, *options.logFile, [](const std::string& report) {
            if (ReachConsole()) std::fprintf(stderr, "%s: %s\n", ProgramName, report.c_str());
        });
    }
    services.reportSettingsProblems(shell.log());
    window.attach(&shell, [&shell] { shell.teardown(); });
    // Before the window shows, as the dialog's own start-up would: a port
    // that cannot be opened is said in a box first.
    shell.start();
    window.show();
    if (!logFileProblem.empty()) {
        // Told once the window is up, so the program is seen to run on.
        window.messageBox(logFileProblem, WindowTitle, BoxButtons::Ok, BoxIcon::Error, true);
    }
    int exitCode = window.run();

    window.attach(nullptr, {});
    return exitCode;
}
