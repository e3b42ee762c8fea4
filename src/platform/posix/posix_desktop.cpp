#include "platform/posix/posix_desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/posix/output_file.h"
#include "platform/posix/regular_file.h"
#include "platform/posix/system_error.h"

extern char** environ;

namespace orlant {
namespace {

// Names drawn before giving up: with 64 random bits, a second draw is
// already only needed when someone made files to block the first.
constexpr int kNameAttempts = 100;
// The most of the file's own name the private name repeats, so that it
// stays within a file name's 255 bytes.
constexpr size_t kNameKept = 200;

// 64 random bits as 16 hex digits; empty when the random source fails.
std::string randomName() {
    uint8_t bits[8];
    if (getentropy(bits, sizeof bits) != 0) return {};
    static const char digits[] = "0123456789abcdef";
    std::string name;
    for (uint8_t byte : bits) {
        name += digits[byte >> 4];
        name += digits[byte & 0xF];
    }
    return name;
}

}  // namespace

std::optional<TempFile> PosixDesktop::makeTempFile(const std::string& prefix) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
    if (pattern.back() != '/') pattern += '/';
    pattern += prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file 0600 with O_EXCL: private, and never one that
    // someone else put there first.
    int fd = mkstemp(name.data());
    if (fd < 0) return std::nullopt;
    std::FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
        close(fd);
        return std::nullopt;
    }
    return TempFile{name.data(), file};
}

std::string PosixDesktop::linkedFile(const std::string& path) { return LinkedFile(path); }

SysError PosixDesktop::mayReplace(const std::string& file) {
    // The caller's own rights, as root's too: what open(O_WRONLY) would
    // allow, which a rename alone would never ask.
    if (::access(file.c_str(), W_OK) == 0 || errno == ENOENT) return {};
    return lastPosixError(file);
}

std::unique_ptr<OutputFile> PosixDesktop::makeFileBeside(const std::string& file, SysError& error) {
    const size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string random = randomName();
        if (random.empty()) {
            error = lastPosixError(file);
            return nullptr;
        }
        const std::string path = dir + "." + name.substr(0, kNameKept) + "." + random;
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            error = {};
            return std::make_unique<PosixOutputFile>(fd, path, file);
        }
        if (errno == EEXIST) continue;
        error = lastPosixError(file);
        return nullptr;
    }
    error = posixError(EEXIST, file);
    return nullptr;
}

bool PosixDesktop::openInTextViewer(const std::string& path) {
    std::vector<char*> argv{const_cast<char*>(viewer_.c_str()), const_cast<char*>(path.c_str()),
                            nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, viewer_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    // Reap the viewer whenever it ends, without making the caller wait.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace orlant
