/*
 * Opens paths that must be regular files, and finds the file a symbolic link stands for.
 * OpenRegularFile() checks the type with stat() before open() and with fstat() after it, and it
 * returns a descriptor only for a regular file, switched back to blocking. LinkTarget() reads one
 * link, and LinkedFile() follows the whole chain. OpenLogFile() wraps OpenRegularFile() in a stdio
 * stream and describes any failure in words.
 */
#include "platform/posix/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orlant {

namespace {
// The links followed before a chain counts as a loop, as the kernel counts
// them (ELOOP after 40).
constexpr int kLinkHops = 40;
}  // namespace

RegularFileOpen OpenRegularFile(const std::string& path, int flags, mode_t mode) {
    RegularFileOpen result;
    // Marks the result as another file type and keeps its type bits, so the caller can tell, for
    // example, a directory from a FIFO.
    auto other = [&result](const struct stat& info) {
        result.notRegular = true;
        result.type = info.st_mode & S_IFMT;
        return result;
    };
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return other(info);
    } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
        result.err = errno;
        return result;
    }
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) {
        result.err = errno;
        return result;
    }
    const int status = fcntl(fd, F_GETFL);
    // fstat() checks the object actually opened, in case the name changed after stat(). Clearing
    // O_NONBLOCK then makes later reads and writes block as usual.
    if (fstat(fd, &info) != 0 || status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        result.err = errno;
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return other(info);
    }
    result.fd = fd;
    return result;
}

std::optional<std::string> LinkTarget(const std::string& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
    // readlink() does not NUL-terminate, so the returned length is used. A link that cannot be
    // read gives an empty string rather than nullopt.
    return n < 0 ? std::string() : std::string(target.data(), static_cast<size_t>(n));
}

std::string LinkedFile(const std::string& path) {
    if (!LinkTarget(path)) return path;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        std::string file = resolved;
        std::free(resolved);
        return file;
    }
    // A link that leads nowhere: the place it names, link by link, as far
    // as there are links (the system's own limit on a chain of them).
    std::string place = path;
    for (int hop = 0; hop < kLinkHops; ++hop) {
        const std::optional<std::string> target = LinkTarget(place);
        if (!target) break;
        // A link whose target cannot be read gives back the original path.
        if (target->empty()) return path;
        const size_t slash = place.rfind('/');
        const bool relative = (*target)[0] != '/' && slash != std::string::npos;
        // A relative target is joined to the link's folder. For example, "/a/b/s.ini" pointing to
        // "../c/s.ini" becomes "/a/b/../c/s.ini".
        place = relative ? place.substr(0, slash + 1) + *target : *target;
    }
    return place;
}

std::FILE* OpenLogFile(const std::string& path, std::string& problem) {
    // With O_CREAT, a missing log file is created with mode 0666, reduced by the umask.
    const RegularFileOpen opened = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (opened.notRegular) {
        problem = "The log file " + path +
                  " is not a regular file; name a plain file for --log-file (it is made if "
                  "missing).";
        return nullptr;
    }
    int err = opened.err;
    if (opened.fd >= 0) {
        if (std::FILE* file = fdopen(opened.fd, "a")) return file;
        err = errno;
        ::close(opened.fd);
    }
    problem = "The log file " + path + " cannot be opened: " + std::strerror(err) + ".";
    return nullptr;
}

}  // namespace orlant
