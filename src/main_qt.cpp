// The program's entry: read the command line, then put the window, the
// desktop, the clock, the ports, the settings file and the linked images
// together with the core's shell and run until the shell ends the program.
// What the program does is the shell's business.
#include <QApplication>
#include <QTimer>

#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "model/event_log.h"
#include "platform/ids.h"
#include "app/shell.h"
#include "platform/clock.h"
#include "common/command_line.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/signal_watch.h"
#include "platform/qt/startup_probe.h"
#include "platform/qt/readout_window.h"
#include "platform/resources.h"
#include "services/front_end_services.h"

int main(int argc, char** argv) {
    using namespace orlant;

    ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\n\n%s", ProgramName, parsed.error.c_str(), UsageText().c_str());
        return EXIT_USAGE;
    }
    const SharedOptions& options = parsed.options;
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\nfirmware images: %s\n", VersionText().c_str(), linkedImagesOrigin());
        return 0;
    }

    std::FILE* logFile = nullptr;
    std::string logFileProblem;
    if (options.logFile) {
        logFile = OpenLogFile(*options.logFile, logFileProblem);
        if (logFile == nullptr) {
            std::fprintf(stderr, "%s: %s\n", ProgramName, logFileProblem.c_str());
        }
    }

    QApplication app(argc, argv);
    // The program ends when the shell says so, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    qt::QtWindow window;
    if (qt::StartupProbeRequested()) {
        // bench/startup.sh: the time to the first page and the memory once idle.
        window.onFirstPaint([&window] {
            std::fprintf(stderr, "first-paint-ms %ld\n",
                         qt::MillisecondsSinceProcessStart().value_or(-1));
            std::fflush(stderr);
            QTimer::singleShot(1000, &window, [&window] {
                std::fprintf(stderr, "idle-rss-kb %ld\n", qt::ResidentKilobytes().value_or(-1));
                std::fflush(stderr);
                window.endProgram(0);
            });
        });
    }
    FrontEndServices services(options.portOptions);
    std::unique_ptr<qt::ReadoutWindow> readoutWindow;
    if (services.readout()) readoutWindow = std::make_unique<qt::ReadoutWindow>(*services.readout());
    Shell shell(services.forShell(window));
    if (logFile != nullptr) {
        MirrorLogTo(shell.log(), logFile, *options.logFile, [](const std::string& report) {
            std::fprintf(stderr, "%s: %s\n", ProgramName, report.c_str());
        });
    }
    services.reportSettingsProblems(shell.log());
    window.attach(&shell, [&shell] { shell.teardown(); });
    shell.start();
    window.show();
    if (readoutWindow) {
        // Beside the main window, as the unit stands beside the PC.
        readoutWindow->move(window.frameGeometry().right() + 16, window.frameGeometry().top());
        readoutWindow->show();
    }
    if (!logFileProblem.empty()) {
        // Told once the window is up, so the program is seen to run on.
        QTimer::singleShot(0, &window, [&window, &logFileProblem] {
            window.messageBox(logFileProblem, WindowTitle, BoxButtons::Ok, BoxIcon::Error, true);
        });
    }
    // Watched only from here on: during start-up (which may wait in a box)
    // a signal keeps its default action and ends the program at once, as
    // there is no loop yet to end it in order.
    qt::SignalWatch signalWatch([&window](int) { window.endProgram(0); });
    int exitCode = window.run();

    window.attach(nullptr, {});
    return exitCode;
}
