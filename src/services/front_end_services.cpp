#include "services/front_end_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/event_log.h"
#include "platform/posix/posix_ports.h"
#include "sim/sim_serial.h"

namespace orlant {

FrontEndServices::FrontEndServices(const PortOptions& options) {
    if (options.simulate) {
        sim::ReadoutSettings unit;
        unit.autoActs.enabled = options.simulateAuto;
        unit.autoActs.speed = options.simulateSpeed;
        readout_ = std::make_shared<sim::SimulatedReadout>(systemClock(), options.simulateTimeScale,
                                                           unit);
        ports_ = std::make_unique<sim::SimSerialPorts>(readout_);
        return;
    }
    // A settings file that cannot be read yields no device paths here; the
    // shell reports the file's problem when it reads the remembered port,
    // and the ports refuse to guess a device the file may name.
    SysError devicePathsError;
    PortPaths fromSettings = settings_.devicePaths(devicePathsError, deviceLineProblems_);
    std::string settingsProblem;
    if (devicePathsError.isError()) {
        settingsProblem = devicePathsError.text();
        if (settingsProblem.empty()) settingsProblem = settings_.path() + ": cannot be read";
    } else if (!deviceLineProblems_.empty()) {
        settingsProblem = deviceLineProblems_.front();
    }
    ports_ = std::make_unique<PosixPorts>(options.ports, std::move(fromSettings),
                                          std::move(settingsProblem));
}

FrontEndServices::~FrontEndServices() = default;

void FrontEndServices::reportSettingsProblems(EventLog& log) const {
    for (const std::string& problem : deviceLineProblems_) {
        LogMessage(log, SysError(ErrorKind::Invalid, problem), "Settings file line ignored.");
    }
}

// A FIFO without a reader would hold open() (and the program) for good, and
// a device such as /dev/full or a terminal is no place to keep a session's
// log. The path is looked at before it is opened, so no device node is
// ever opened, and the open itself never waits.
std::FILE* OpenLogFile(const std::string& path, std::string& problem) {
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

}  // namespace orlant
