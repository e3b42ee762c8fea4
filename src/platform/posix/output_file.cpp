#include "platform/posix/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/system_error.h"

namespace orlant {

PosixOutputFile::~PosixOutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

SysError PosixOutputFile::write(const uint8_t* bytes, size_t n) {
    if (fd_ < 0) return posixError(EBADF, label_);
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd_, bytes + done, n - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return lastPosixError(label_);
        }
        done += static_cast<size_t>(put);
        size_ += static_cast<uint64_t>(put);
    }
    return {};
}

SysError PosixOutputFile::close() {
    if (fd_ < 0) return {};
    // The bytes reach the disk before the file may take another's place:
    // after a crash the name holds the old file or the whole new one.
    int err = ::fsync(fd_) == 0 ? 0 : errno;
    // A file system that cannot sync (a pipe-like mount) still keeps the
    // bytes; only a real failure of the data counts.
    if (err == EINVAL || err == EROFS) err = 0;
    if (::close(fd_) != 0 && err == 0 && errno != EINTR) err = errno;
    fd_ = -1;
    return posixError(err, label_);
}

SysError PosixOutputFile::moveTo(const std::string& destination) {
    if (SysError closed = close(); closed.isError()) return closed;
    if (::rename(path_.c_str(), destination.c_str()) != 0) return lastPosixError(destination);
    path_ = destination;
    // The rename itself reaches the disk with the folder.
    const size_t slash = destination.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : destination.substr(0, slash + 1);
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

SysError PosixOutputFile::remove() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return ::unlink(path_.c_str()) == 0 ? SysError() : lastPosixError(path_);
}

}  // namespace orlant
