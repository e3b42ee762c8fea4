// A pseudo-terminal pair for tests of the termios back end: the program
// opens the slave through PosixPorts as its serial port, the test plays the
// far end on the master. An observer descriptor on the slave keeps it open
// throughout and shows the line settings the kernel kept. closeMaster()
// hangs the slave up the way a USB adapter that is pulled out does: reads
// and writes on it then fail with EIO, and poll() says POLLHUP.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orlant::test {

// Bounds every wait on the kernel, so that a fault fails the test instead
// of hanging it. Nothing is asserted about timing.
constexpr std::chrono::seconds PTY_WAIT_BOUND{10};

class PtyPair {
public:
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[PATH_MAX] = {};
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
            ptsname_r(master, name, sizeof name) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        slavePath = name;
        observer = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // Raw from the start: no echo of the test's bytes back to the master,
        // and FIONREAD counts bytes, not finished lines.
        termios t{};
        tcgetattr(observer, &t);
        cfmakeraw(&t);
        tcsetattr(observer, TCSANOW, &t);
    }
    ~PtyPair() {
        closeMaster();
        if (observer >= 0) ::close(observer);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    void send(const std::vector<uint8_t>& bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Waits until the slave holds at least `n` unread bytes.
    bool awaitQueued(int n) const {
        const auto deadline = std::chrono::steady_clock::now() + PTY_WAIT_BOUND;
        int count = 0;
        while (ioctl(observer, FIONREAD, &count) == 0 && count < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return count >= n;
    }
    // Reads `n` bytes from the master, or fewer if they do not come.
    std::vector<uint8_t> receive(size_t n) const {
        std::vector<uint8_t> bytes(n);
        size_t got = 0;
        pollfd readable{master, POLLIN, 0};
        const int boundMs = static_cast<int>(std::chrono::milliseconds(PTY_WAIT_BOUND).count());
        while (got < n && poll(&readable, 1, boundMs) > 0) {
            const ssize_t r = ::read(master, bytes.data() + got, n - got);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        bytes.resize(got);
        return bytes;
    }
    termios line() const {
        termios t{};
        tcgetattr(observer, &t);
        return t;
    }

    int master = -1;
    int observer = -1;
    std::string slavePath;
};

// A fixed device path for a COM port, as /dev/ttyUSB0 is for an adapter: a
// symbolic link in a private folder, pointed at whichever pseudo-terminal
// stands for the adapter now. After a pull-out a new pair is plugged in at
// the same path.
class PtyPlace {
public:
    PtyPlace() {
        char name[] = "/tmp/orlant-pty-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            ADD_FAILURE() << "no folder for the port's link";
            return;
        }
        folder_ = name;
        path = folder_ + "/ttyUSB0";
    }
    ~PtyPlace() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    PtyPlace(const PtyPlace&) = delete;
    PtyPlace& operator=(const PtyPlace&) = delete;

    // The path now leads to `pty`'s slave.
    void plug(const PtyPair& pty) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::filesystem::create_symlink(pty.slavePath, path);
    }

    std::string path;
    // `name` in the same private folder, for the files a test sends or
    // fetches.
    std::string file(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
};

// How many descriptors this process holds open.
inline int OpenDescriptors() {
    int n = 0;
    const std::filesystem::directory_iterator listing("/proc/self/fd");
    for ([[maybe_unused]] const auto& entry : listing) ++n;
    return n - 1;  // the iterator's own
}

}  // namespace orlant::test
