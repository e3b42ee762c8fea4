/*
 * Maps a COM number to a device path and opens that device as a terminal held by this process
 * alone, turning each failure into an error plus advice the operator can act on. devicePath()
 * picks the named path by precedence, resolve() turns a way to find the adapter into one of the
 * discovered devices, and open() and describe() both build on resolve(). discover() lists the
 * serial devices present minus the kernel's consoles, and open() checks for a console before any
 * open() call. When openExclusive() fails, openAdvice() picks its text by the native errno.
 */
#include "platform/posix/posix_ports.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <charconv>
#include <vector>

#include "platform/posix/sysfs_ports.h"
#include "platform/posix/system_error.h"
#include "platform/posix/termios_device.h"

namespace orlant {
namespace {

// The name of the group with id `gid`, or empty when it has none.
std::string groupName(gid_t gid) {
    // A non-positive answer means the system gives no size hint, so a fixed 16384-byte buffer is
    // used instead.
    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    group entry{};
    group* found = nullptr;
    // A failed lookup and a gid with no group entry both give an empty name, which
    // permissionAdvice() treats as having no group to suggest.
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return {};
    }
    return found->gr_name;
}

// `path` as advice shows it: one too long to read is cut in the middle.
std::string shown(const std::string& path) {
    constexpr size_t kLongest = 120;
    if (path.size() <= kLongest) return path;
    // For a 200-character path this keeps the first 60 characters, then "...", then the last 57,
    // so the result is exactly 120 characters long.
    return path.substr(0, kLongest / 2) + "..." + path.substr(path.size() - (kLongest / 2 - 3));
}

// How to name the device for COM `com`, for the end of a sentence.
std::string howToName(const std::string& com) {
    return "--port " + com + "=PATH (for example --port " + com + "=/dev/ttyUSB0), or Com" + com +
           "=PATH in the Devices section of the settings file";
}

// The group advice is given only when the node can be stat'ed and its group has a name other than
// gid 0's; every other case falls back to asking the administrator.
std::string permissionAdvice(const std::string& path) {
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) {
        return "Ask your administrator for read and write access to " + shown(path) + ".";
    }
    const std::string group = groupName(info.st_gid);
    if (group.empty() || info.st_gid == 0) {
        return "Ask your administrator for read and write access to " + shown(path) + ".";
    }
    return "Add your user to the group '" + group + "' that owns " + path +
           " (sudo usermod -aG " + group + " $USER), then log in again.";
}

// Opens `path` as a terminal that this process alone uses, or returns -1
// with errno set.
int openExclusive(const std::string& path) {
    // O_NONBLOCK keeps open() from waiting on the line's state, and O_NOCTTY keeps the port from
    // becoming the controlling terminal; the mode is left as it is here.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    int err = 0;
    // The terminal check comes first, so a file that is no terminal is never locked. Then flock()
    // runs, and then TIOCEXCL, which also keeps out a root process that ignores the lock.
    if (!isatty(fd)) {
        err = ENOTTY;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another program of ours, or any program that locks the way
        // minicom and picocom do, holds the device.
        err = errno == EWOULDBLOCK ? EBUSY : errno;
    } else if (ioctl(fd, TIOCEXCL) != 0) {
        err = errno;
    }
    if (err == 0) return fd;
    ::close(fd);
    // The code is saved before close() and set again afterwards, because close() may change errno.
    errno = err;
    return -1;
}

// COM `n` leads to the system console at `device` (reached through `path`):
// why it is not opened, and what to do instead.
OpenResult consoleRefused(int n, const std::string& path, const std::string& device,
                          bool guessed, const DiscoveredPorts& present) {
    const std::string com = std::to_string(n);
    // A path that leads to the console through a link shows both names, as in "/dev/serial/by-id/x
    // (/dev/ttyS0)".
    std::string what = device == path ? shown(path) : shown(path) + " (" + shown(device) + ")";
    what += " is this computer's system console";
    OpenResult result;
    // A guessed path was named by nobody, so the advice is to plug in an adapter. A path the user
    // named gets the longer text on why the console is refused.
    if (guessed) {
        result.error =
            SysError(ErrorKind::Denied, "Com" + com + " has no device of its own, and " + what);
        const std::string pluggedIn = PluggedInAdvice(n, present);
        result.advice = "The system console is never opened as the unit's port. " +
                        (pluggedIn.empty() ? "Plug in the adapter and name its device with " +
                                                 howToName(com) + "."
                                           : pluggedIn);
        return result;
    }
    result.error = SysError(ErrorKind::Denied, what);
    result.advice =
        "The system console is never opened as the unit's port: locking it and setting its "
        "line would disturb what runs there. Name the device of the unit's cable with " +
        howToName(com) + ". If the unit really is on that port, first take the console off it "
        "(remove console=" + device.substr(device.rfind("/dev/", 0) == 0 ? 5 : 0) +
        " from the kernel's command line and restart).";
    return result;
}

}  // namespace

std::string DevRoot() {
    const char* root = std::getenv("ORLANT_DEV_ROOT");
    // An empty ORLANT_DEV_ROOT counts the same as an unset one.
    return root != nullptr && *root != '\0' ? root : "/dev";
}

bool PosixPorts::guessed(int n) const {
    // True only when none of the three maps names `n`, which means devicePath() used the built-in
    // fallback.
    return assigned_.count(n) == 0 && commandLine_.count(n) == 0 && settings_.count(n) == 0;
}

DiscoveredPorts PosixPorts::presentFor(int n) const {
    // Only a way to find the adapter needs the devices present, so a plain path never reads sysfs.
    return IsPortSelector(devicePath(n)) ? discover() : DiscoveredPorts{};
}

bool PosixPorts::isSystemConsole(int n) const {
    PortChoice choice;
    const std::string path = resolve(n, presentFor(n), choice);
    std::string device;
    // An empty path means there is no device, so it cannot be the console.
    return !path.empty() && IsSystemConsole(path, SystemConsoles(places_.sysfsRoot), device);
}

DiscoveredPorts PosixPorts::discover() const {
    DiscoveredPorts present = DiscoverSerialPorts({places_.sysfsRoot, places_.devRoot});
    // The kernel names its consoles as it names the ttys: "ttyS0".
    const std::vector<std::string> consoles = SystemConsoles(places_.sysfsRoot);
    const std::string under = places_.devRoot + "/";
    // A device under devRoot is dropped when its name below devRoot is one of the consoles. For
    // example, "/dev/ttyS0" is dropped when the consoles include "ttyS0". Devices outside devRoot
    // are kept.
    present.erase(std::remove_if(present.begin(), present.end(),
                                 [&](const DiscoveredPort& port) {
                                     return port.device.rfind(under, 0) == 0 &&
                                            std::find(consoles.begin(), consoles.end(),
                                                      port.device.substr(under.size())) !=
                                                consoles.end();
                                 }),
                  present.end());
    return present;
}

SysError PosixPorts::assign(int n, const std::string& device, bool remember) {
    // Nothing is stored for a number below 1 or an empty device.
    if (n < 1 || device.empty()) {
        return SysError(ErrorKind::Invalid, "No device to give Com" + std::to_string(n));
    }
    // The assignment is kept for this run even if remembering it fails below; the caller gets that
    // failure as the result.
    assigned_[n] = device;
    if (remember && remember_) return remember_(n, device);
    return {};
}

std::optional<DiscoveredPort> PosixPorts::portFor(int n, const DiscoveredPorts& present) const {
    PortChoice choice;
    const std::string path = resolve(n, present, choice);
    for (const DiscoveredPort& port : present) {
        // A port matches by its device node or by its by-id link, and the first match wins. An
        // empty path never matches.
        if (!path.empty() && (port.device == path || port.byId == path)) return port;
    }
    return std::nullopt;
}

std::string PosixPorts::resolve(int n, const DiscoveredPorts& present, PortChoice& choice) const {
    const std::string path = devicePath(n);
    // A plain path is returned unchanged and leaves `choice` untouched.
    if (!IsPortSelector(path)) return path;
    choice = ChoosePort(path, present, n);
    return choice.device;
}

std::string PosixPorts::devicePath(int n) const {
    if (auto it = assigned_.find(n); it != assigned_.end()) return it->second;
    if (auto it = commandLine_.find(n); it != commandLine_.end()) return it->second;
    if (auto it = settings_.find(n); it != settings_.end()) return it->second;
    // While the settings file has a problem, no guess is made, so a COM number without its own
    // path has no device.
    if (!settingsProblem_.empty()) return {};
    // COM1 falls back to "/dev/ttyS0" and COM5 to "/dev/ttyS4" under the default prefix.
    return places_.builtinPrefix + std::to_string(n - 1);
}

std::string PosixPorts::describe(int n, const DiscoveredPorts& present) const {
    const std::string named = devicePath(n);
    PortChoice choice;
    const std::string path = resolve(n, present, choice);
    if (!path.empty()) {
        std::string text = path;
        for (const DiscoveredPort& port : present) {
            // If several ports match, the last one's label is used.
            if (port.device == path || port.byId == path) text = PortLabel(port);
        }
        if (path == named) return text;
        // A way to find the adapter shows as, for example, "auto: " followed by the chosen port's
        // label.
        return named + ": " + text;
    }
    // The path was named but could not be resolved, so the chooser's reason is shown.
    if (!named.empty()) return named + ": " + choice.problem;
    const std::string com = std::to_string(n);
    return "No device known for Com" + com + ": " + settingsProblem_ +
           ". Mend the settings file, or use --port " + com + "=PATH.";
}

OpenResult PosixPorts::open(int n) {
    OpenResult result;
    // A COM number below 1 cannot name a device, so it fails like a missing one.
    if (n < 1) {
        result.error = posixError(ENOENT);
        return result;
    }
    // A path opens as it is; only a way to find the adapter picks among the
    // devices present, and only a refusal names them.
    const bool selector = IsPortSelector(devicePath(n));
    const DiscoveredPorts present = presentFor(n);
    // For a way to find the adapter, the discovery already done is reused. For a plain path, sysfs
    // is read only if a refusal needs to list the devices present.
    const auto pluggedIn = [&] { return selector ? present : discover(); };
    PortChoice choice;
    const std::string path = resolve(n, present, choice);
    // The chooser found no matching device, so its own problem and advice are passed on.
    if (path.empty() && !choice.problem.empty()) {
        result.error = SysError(ErrorKind::NotFound, choice.problem);
        result.advice = choice.advice;
        return result;
    }
    // An empty path with no chooser problem can only come from the settings problem that blocked
    // the guess.
    if (path.empty()) {
        const std::string com = std::to_string(n);
        result.error = SysError(ErrorKind::Invalid,
                                "The device for Com" + com + " is unknown: " + settingsProblem_);
        result.advice = "Mend the settings file, or name the device with --port " + com +
                        "=PATH (for example --port " + com + "=/dev/ttyUSB0).";
        return result;
    }
    // The console check runs on the resolved path before openExclusive(), so a console is never
    // opened, locked or configured.
    if (std::string device; IsSystemConsole(path, SystemConsoles(places_.sysfsRoot), device)) {
        return consoleRefused(n, path, device, guessed(n), pluggedIn());
    }
    const int fd = openExclusive(path);
    if (fd < 0) {
        result.error = lastPosixError();
        result.advice = openAdvice(n, path, result.error, pluggedIn());
        return result;
    }
    // The descriptor is passed to TermiosDevice::adopt, and any failure it reports lands in
    // result.error.
    result.device = TermiosDevice::adopt(fd, result.error);
    return result;
}

std::string openAdvice(int n, const std::string& path, const SysError& error,
                       const DiscoveredPorts& present) {
    const std::string com = std::to_string(n);
    const std::string name = howToName(com);
    // The kind alone cannot tell a missing node from a node that is no
    // terminal; the back end's own code can.
    switch (static_cast<int>(error.native())) {
        case EACCES:
        case EPERM: return permissionAdvice(path);
        case ENOENT:
            // When devices are present, a missing node is answered with the adapters that are
            // plugged in rather than the generic text.
            if (!present.empty()) {
                return "There is no " + shown(path) + ". " + PluggedInAdvice(n, present);
            }
            return "There is no device " + shown(path) +
                   ". Plug in the adapter, or name the device for Com" + com + " with " + name + ".";
        case EBUSY:
            return "Another program is using " + shown(path) + ". Close it, or pick another port.";
        case ENOTTY:
            return shown(path) + " is not a serial device. Name the right one with --port " + com +
                   "=PATH.";
        case EISDIR:
            return shown(path) + " is a directory, not a serial device. Name the device with " +
                   name + ".";
        case ENAMETOOLONG:
            return "The device path for Com" + com + " is too long (" +
                   std::to_string(path.size()) + " characters): " + shown(path) +
                   ". Name the device with " + name + ".";
        default:
            return "Com" + com + " is " + shown(path) +
                   ", which cannot be opened as a serial device. Check the path, or name the "
                   "device with " + name + ".";
    }
}

}  // namespace orlant
