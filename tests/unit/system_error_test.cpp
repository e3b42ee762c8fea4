// The POSIX back end's one translation of errno values into the program's
// kinds, with the system's words for the log.
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/system_error.h"
#include "support/error_kind.h"

namespace orlant {
namespace {

TEST(PosixErrorTest, EachCodeHasItsKindTheSystemsWordsAndTheContext) {
    struct Case {
        int code;
        ErrorKind kind;
    };
    const Case cases[] = {
        {ENOENT, ErrorKind::NotFound},
        {EBUSY, ErrorKind::Busy},        // TIOCEXCL, or a port open already
        {EWOULDBLOCK, ErrorKind::Busy},  // flock() held by another program
        {EACCES, ErrorKind::Denied},
        {EPERM, ErrorKind::Denied},
        {EROFS, ErrorKind::Denied},
        {EIO, ErrorKind::Gone},          // an unplugged adapter, a closed far end
        {ENXIO, ErrorKind::Gone},
        {ENODEV, ErrorKind::Gone},
        {EBADF, ErrorKind::Invalid},     // the port was closed under the call
        {EINVAL, ErrorKind::Invalid},
        {ENOTTY, ErrorKind::Invalid},    // a file that is no terminal
        {ENOTSUP, ErrorKind::Invalid},
        {ENOTDIR, ErrorKind::Invalid},
        {EISDIR, ErrorKind::Invalid},
        {ETIMEDOUT, ErrorKind::TimedOut},
        {ENOSPC, ErrorKind::Full},       // a full disk
        {EDQUOT, ErrorKind::Full},       // the user's quota used up
        {EMFILE, ErrorKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.code));
        const SysError bare = posixError(c.code);
        EXPECT_TRUE(bare.isError());
        EXPECT_EQ(bare.kind(), c.kind);
        EXPECT_EQ(bare.text(), std::strerror(c.code));
        EXPECT_FALSE(bare.text().empty());
        EXPECT_EQ(bare.native(), static_cast<uint32_t>(c.code));

        const SysError named = posixError(c.code, "/home/u/.config/orlant-download");
        EXPECT_EQ(named.kind(), c.kind);
        EXPECT_EQ(named.text(), "/home/u/.config/orlant-download: " + bare.text());
        EXPECT_EQ(named.native(), bare.native());
    }
}

TEST(PosixErrorTest, NoCodeIsNoErrorAndAnUnknownOneStillReads) {
    EXPECT_FALSE(posixError(0).isError());
    EXPECT_EQ(posixError(0, "/dev/ttyUSB0").text(), "");

    const SysError odd = posixError(99999, "/dev/ttyUSB0");
    EXPECT_EQ(odd.kind(), ErrorKind::Other);
    EXPECT_EQ(odd.text(), "/dev/ttyUSB0: error 99999");

    errno = EACCES;
    const SysError now = lastPosixError("/dev/ttyS0");
    EXPECT_EQ(now.kind(), ErrorKind::Denied);
    EXPECT_EQ(now.text(), "/dev/ttyS0: Permission denied");
}

}  // namespace
}  // namespace orlant
