/*
 * Keeps the service history as lines appended to one file in the user's state folder, and supplies
 * the machine's name and the current time for its records. path() works out where the file lives
 * without touching the disk. append() then makes the folders on that path, opens only a regular
 * file there, and writes the whole line in one write() call, retried only when a signal interrupts
 * it.
 */
#include "platform/posix/posix_history_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "platform/posix/regular_file.h"
#include "platform/posix/system_error.h"
#include "platform/posix/user_folders.h"

namespace orlant {

namespace {

constexpr const char* kAppDirectory = "orlant-download";
constexpr const char* kFileName = "history.jsonl";

}  // namespace

std::string PosixHistoryStore::path(SysError& error) const {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    // XDG_STATE_HOME counts only as an absolute path; otherwise a home of /home/a gives
    // /home/a/.local/state/orlant-download/history.jsonl.
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const std::string home = HomeDirectory();
        if (home.empty()) {
            error = SysError(ErrorKind::NotFound,
                             "No home folder is known: neither HOME nor XDG_STATE_HOME is set.");
            return {};
        }
        base = home + "/.local/state";
    }
    return base + "/" + kAppDirectory + "/" + kFileName;
}

SysError PosixHistoryStore::append(const std::string& path, const std::string& line) {
    const size_t slash = path.rfind('/');
    // A path with no slash, or only a leading one such as "/history.jsonl", needs no folder made.
    if (slash != std::string::npos && slash > 0) {
        const std::string dir = path.substr(0, slash);
        if (const int err = MakePrivateDirectories(dir); err != 0) return posixError(err, dir);
    }
    // O_APPEND: each write() goes to the file's end as one piece, whoever
    // else appends at the same moment.
    const RegularFileOpen opened = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    // A folder at the path reports EISDIR; any other kind of file that is not regular is refused
    // as Invalid.
    if (opened.notRegular) {
        return opened.type == S_IFDIR ? posixError(EISDIR, path)
                                      : SysError(ErrorKind::Invalid, path + ": not a regular file");
    }
    if (opened.fd < 0) return posixError(opened.err, path);
    ssize_t wrote = -1;
    do {
        wrote = ::write(opened.fd, line.data(), line.size());
    } while (wrote < 0 && errno == EINTR);
    SysError error;
    if (wrote < 0) {
        error = lastPosixError(path);
    } else if (static_cast<size_t>(wrote) != line.size()) {
        // Only a full disk (or the user's share of it) takes part of a line.
        error = posixError(ENOSPC, path);
    }
    // A close failure is reported only when the write succeeded, so the first error wins.
    if (::close(opened.fd) != 0 && !error.isError()) error = lastPosixError(path);
    return error;
}

std::string PosixHistoryStore::computerName() const {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back and zeroed, so the name stays terminated even if gethostname truncates
    // it without one.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

int64_t PosixHistoryStore::utcNowMs() const {
    using namespace std::chrono;
    // Milliseconds since the system clock's epoch; the value can step back if the clock is reset.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace orlant
