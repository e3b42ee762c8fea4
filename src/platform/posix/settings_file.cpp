#include "platform/posix/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/posix/ini_document.h"
#include "platform/posix/regular_file.h"
#include "platform/posix/system_error.h"
#include "platform/posix/user_folders.h"

namespace orlant {
namespace {

constexpr const char* kAppDirectory = "orlant-download";
constexpr const char* kFileName = "settings.ini";
// A settings file is a few lines; anything this big is not one.
constexpr size_t kMaxFileBytes = 64 * 1024;

// A failure at `place` (the file, or the directory it goes in) as the log
// shows it: which place, then the system's text.
SysError failureAt(const std::string& place, int err) { return posixError(err, place); }

// The file is there but is no settings file the program can use.
SysError unusable(const std::string& path, const std::string& why) {
    return SysError(ErrorKind::Invalid, path + ": " + why);
}

// What opening the file found, as the callers expect it: a missing file is
// NotFound with the system's text alone (a first start, nothing to report),
// anything else names the file. A link that leads nowhere is no first
// start: the person who made it keeps the settings elsewhere, and a new
// file put in its place would quietly end that.
SysError openFailure(const std::string& path, int err) {
    if (err != ENOENT) return failureAt(path, err);
    if (const std::optional<std::string> target = LinkTarget(path)) {
        return unusable(path, "a symbolic link to " + *target +
                                  ", which does not exist; mend or remove the link, and the "
                                  "program starts a new settings file there");
    }
    return posixError(ENOENT);
}

// Anything but a regular file in the settings file's place: a directory
// reads as the system says it, the rest (a FIFO, a device, a socket) as
// what they are not.
SysError notRegular(const std::string& path, mode_t type) {
    if (S_ISDIR(type)) return failureAt(path, EISDIR);
    return unusable(path,
                    "not a regular file; move it away, and the program starts a new settings "
                    "file there");
}

// Returns 0 or the errno value of the write that failed.
int writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
        } else if (put < 0 && errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

}  // namespace

std::string SettingsFile::defaultPath() {
    // The XDG base directory rules say to ignore a relative XDG_CONFIG_HOME.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const std::string home = HomeDirectory();
        if (home.empty()) return {};
        base = home + "/.config";
    }
    return base + "/" + kAppDirectory + "/" + kFileName;
}

SysError SettingsFile::load(IniDocument& document) const {
    if (path_.empty()) return posixError(ENOENT);
    // A FIFO or a device in its place must neither hold up the start nor be
    // opened at all.
    const RegularFileOpen opened = OpenRegularFile(path_, O_RDONLY);
    if (opened.notRegular) return notRegular(path_, opened.type);
    if (opened.fd < 0) return openFailure(path_, opened.err);
    const int fd = opened.fd;
    SysError error;
    std::string text;
    char chunk[4096];
    while (!error.isError()) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = lastPosixError(path_);
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
        if (text.size() > kMaxFileBytes) {
            error = unusable(path_, "too large for a settings file");
            break;
        }
    }
    ::close(fd);
    return error.isError() ? error : document.parse(text, path_);
}

SysError SettingsFile::save(const IniDocument& document) const {
    // Settings kept with a person's other dotfiles: the file a link leads
    // to is replaced, the link stays.
    const std::string path = LinkedFile(path_);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return posixError(EINVAL);
    const std::string dir = path.substr(0, slash);
    if (const int err = MakePrivateDirectories(dir); err != 0) return failureAt(dir, err);

    std::string temp = dir + "/." + kFileName + ".XXXXXX";
    // mkostemp makes the file 0600 and never reuses one that is there.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return lastPosixError(dir);
    int err = writeAll(fd, document.text());
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    SysError error = failureAt(path, err);
    // The rename would put the settings in place of whatever is there; only
    // a settings file (or nothing) may be replaced.
    struct stat info{};
    if (!error.isError() && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = notRegular(path, info.st_mode);
    }
    if (!error.isError() && rename(temp.c_str(), path.c_str()) != 0) {
        error = lastPosixError(path);
    }
    if (error.isError()) {
        unlink(temp.c_str());
        return error;
    }
    // The rename itself reaches the disk with the directory.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

bool SettingsFile::openKey(const std::string& key, SysError& error) {
    IniDocument document;
    error = load(document);
    if (!error.isError()) error = document.findSection(key);
    return !error.isError();
}

bool SettingsFile::createKey(const std::string& key, SysError& error) {
    if (!isWritableKey(key)) {
        error = posixError(EINVAL);
        return false;
    }
    IniDocument document;
    error = load(document);
    if (error.kind() == ErrorKind::NotFound) error = {};
    if (error.isError()) return false;
    error = document.findSection(key);
    if (!error.isError()) return true;
    // Only a section surely not there is added: one that may stand under a
    // faulty line fails with that line's complaint.
    if (error.kind() != ErrorKind::NotFound) return false;
    document.addSection(key);
    error = save(document);
    return !error.isError();
}

bool SettingsFile::readValue(const std::string& key, const std::string& name, uint32_t& value,
                             SysError& error) {
    IniDocument document;
    error = load(document);
    if (error.isError()) return false;
    std::string text;
    error = document.value(key, name, text);
    if (error.isError()) return false;
    const std::optional<uint32_t> number = parseNumber(text);
    if (!number) {
        error = posixError(ENOENT);
        return false;
    }
    value = *number;
    return true;
}

bool SettingsFile::writeValue(const std::string& key, const std::string& name, uint32_t value,
                              SysError& error) {
    if (!isWritableKey(key) || !isWritableName(name)) {
        error = posixError(EINVAL);
        return false;
    }
    IniDocument document;
    error = load(document);
    if (!error.isError()) error = document.findSection(key);
    if (error.isError()) return false;
    document.setValue(key, name, formatNumber(value));
    error = save(document);
    return !error.isError();
}

SysError SettingsFile::setDevicePath(int n, const std::string& path) {
    if (n < 1 || !isWritableDevice(path)) return posixError(EINVAL);
    IniDocument document;
    SysError error = load(document);
    if (error.kind() == ErrorKind::NotFound) error = {};
    if (error.isError()) return error;
    error = document.findSection(kDevicesKey);
    if (error.kind() == ErrorKind::NotFound) {
        document.addSection(kDevicesKey);
        error = {};
    }
    if (error.isError()) return error;
    document.setValue(kDevicesKey, "Com" + std::to_string(n), path);
    return save(document);
}

std::map<int, std::string> SettingsFile::devicePaths(SysError& error) {
    std::vector<std::string> lineProblems;
    return devicePaths(error, lineProblems);
}

std::map<int, std::string> SettingsFile::devicePaths(SysError& error,
                                                     std::vector<std::string>& lineProblems) {
    lineProblems.clear();
    IniDocument document;
    error = load(document);
    if (!error.isError()) error = document.findSection(kDevicesKey);
    if (error.kind() == ErrorKind::NotFound) {
        error = {};  // no file or no section: the user keeps no paths
        return {};
    }
    return error.isError() ? std::map<int, std::string>{} : document.devicePaths(lineProblems);
}

}  // namespace orlant
