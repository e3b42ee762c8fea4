#include "platform/posix/system_error.h"

#include <cerrno>
#include <cstring>

namespace orlant {

std::string systemErrorText(int err) {
    if (err == 0) return {};
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be in `buffer`.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return {};
    return text;
}

ErrorKind posixErrorKind(int err) {
    switch (err) {
        case 0: return ErrorKind::None;
        case ENOENT: return ErrorKind::NotFound;
        // EWOULDBLOCK is EAGAIN: a lock another process holds.
        case EBUSY:
        case EAGAIN:
        case ETXTBSY: return ErrorKind::Busy;
        case EACCES:
        case EPERM:
        case EROFS: return ErrorKind::Denied;
        // What a terminal answers once its adapter is unplugged or its far
        // side closed, and a device node with no hardware behind it.
        case EIO:
        case ENXIO:
        case ENODEV: return ErrorKind::Gone;
        // EBADF: the port was closed under the call. ENOTSUP is EOPNOTSUPP.
        case EBADF:
        case EINVAL:
        case ENOTTY:
        case ENOTSUP:
        case ENOTDIR:
        case EISDIR:
        case ENAMETOOLONG:
        case ELOOP: return ErrorKind::Invalid;
        case ETIMEDOUT: return ErrorKind::TimedOut;
        case ENOSPC:
        case EDQUOT: return ErrorKind::Full;
        default: return ErrorKind::Other;
    }
}

SysError posixError(int err, const std::string& context) {
    if (err == 0) return {};
    std::string text = systemErrorText(err);
    if (text.empty()) text = "error " + std::to_string(err);
    if (!context.empty()) text = context + ": " + text;
    return SysError(posixErrorKind(err), std::move(text), static_cast<uint32_t>(err));
}

SysError lastPosixError(const std::string& context) { return posixError(errno, context); }

}  // namespace orlant
