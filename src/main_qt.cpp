// The program's entry: read the command line, then put the window, the
// desktop, the clock, the ports, the settings file and the linked images
// together with the core's shell and run until the shell ends the program.
// What the program does is the shell's business.
#include <QApplication>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/event_log.h"
#include "platform/ids.h"
#include "app/shell.h"
#include "platform/clock.h"
#include "platform/posix/posix_desktop.h"
#include "platform/posix/posix_ports.h"
#include "platform/posix/settings_file.h"
#include "common/command_line.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/signal_watch.h"
#include "platform/qt/readout_window.h"
#include "platform/resources.h"
#include "sim/sim_serial.h"

namespace {

// Opens the --log-file for appending, or says in `problem` why not. Only a
// regular file is taken: a FIFO without a reader would hold open() (and the
// program, before any window) for good, and a device such as /dev/full or a
// terminal is no place to keep a session's log. The path is looked at
// before it is opened, so no device node is ever opened, and the open
// itself never waits.
std::FILE* openLogFile(const std::string& path, std::string& problem) {
    const std::string notRegular = "The log file " + path +
                                   " is not a regular file; name a plain file for --log-file "
                                   "(it is made if missing).";
    const auto failed = [&](int err) {
        problem = "The log file " + path + " cannot be opened: " + std::strerror(err) + ".";
        return nullptr;
    };
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        problem = notRegular;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY |
                                            O_NONBLOCK, 0666);
    if (fd < 0) return failed(errno);
    // Looked at again: something else may have taken the name meanwhile.
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return failed(err);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        problem = notRegular;
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        const int err = errno;
        ::close(fd);
        return failed(err);
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orlant;

    ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\n\n%s", ProgramName, parsed.error.c_str(), UsageText().c_str());
        return EXIT_USAGE;
    }
    const CommandLine& options = parsed.options;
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
        logFile = openLogFile(*options.logFile, logFileProblem);
        if (logFile == nullptr) {
            std::fprintf(stderr, "%s: %s\n", ProgramName, logFileProblem.c_str());
        }
    }

    QApplication app(argc, argv);
    // The program ends when the shell says so, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    qt::QtWindow window;
    PosixDesktop desktop;
    if (logFile != nullptr) {
        // A disk that fills up mid-session: said once, in the log and on
        // stderr, then the lines stay in the window only.
        SetLogMirror(logFile, [&window, path = *options.logFile] {
            const std::string report = "The log file " + path + " cannot be written: " +
                                       std::strerror(errno) +
                                       ". No more lines go to it; save the log from the "
                                       "service panel instead.";
            std::fprintf(stderr, "%s: %s\n", ProgramName, report.c_str());
            AppendLogLine(window, report);
        });
    }
    SettingsFile settings;
    // A settings file that cannot be read yields no device paths here; the
    // shell reports the file's problem when it reads the remembered port,
    // and the ports refuse to guess a device the file may name.
    SysError devicePathsError;
    std::vector<std::string> deviceLineProblems;
    std::unique_ptr<SerialPorts> ports;
    std::shared_ptr<sim::SimulatedReadout> readout;
    std::unique_ptr<qt::ReadoutWindow> readoutWindow;
    if (options.simulate) {
        sim::ReadoutSettings unit;
        unit.autoActs.enabled = options.simulateAuto != 0;
        unit.autoActs.speed = options.simulateAuto;
        readout = std::make_shared<sim::SimulatedReadout>(systemClock(), options.simulateTimeScale,
                                                          unit);
        ports = std::make_unique<sim::SimSerialPorts>(readout);
        readoutWindow = std::make_unique<qt::ReadoutWindow>(*readout);
    } else {
        PortPaths fromSettings = settings.devicePaths(devicePathsError, deviceLineProblems);
        std::string settingsProblem;
        if (devicePathsError.isError()) {
            settingsProblem = devicePathsError.text();
            if (settingsProblem.empty()) settingsProblem = settings.path() + ": cannot be read";
        } else if (!deviceLineProblems.empty()) {
            settingsProblem = deviceLineProblems.front();
        }
        ports = std::make_unique<PosixPorts>(options.ports, std::move(fromSettings),
                                             std::move(settingsProblem));
    }
    // The good lines are in use; each faulty one is said before the port
    // opens, so the operator sees why a port has no device.
    for (const std::string& problem : deviceLineProblems) {
        LogMessage(window, SysError(ErrorKind::Invalid, problem), "Settings file line ignored.");
    }
    Shell shell(Services{window, systemClock(), desktop, *ports, settings, linkedResources()});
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
    SetLogMirror(nullptr);
    if (logFile != nullptr) std::fclose(logFile);
    return exitCode;
}
