// What a technician may type after --port: COM numbers that are none, and
// paths that name no serial device (a folder, a file, a pipe, /dev/null, a
// path that is not there, one too long for the system, a link that leads
// round in a circle). The command line refuses the first, naming what it
// was given; opening the second fails at once, never waiting, with the
// system's words and advice that names the path and says what to do. No
// real serial device is opened.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "platform/posix/posix_ports.h"
#include "platform/posix/system_error.h"

namespace orlant {
namespace {

namespace fs = std::filesystem;

// orlant-cli reads --port with the same words; tests/system/bad_input.sh
// holds it to them.
TEST(BadPortOptions, ComNumbersThatAreNoneAreRefused) {
    struct Case {
        std::string value;
        bool taken;
    };
    const Case cases[] = {
        {"0=/dev/ttyUSB0", false},
        {"-1=/dev/ttyUSB0", false},
        {"abc=/dev/ttyUSB0", false},
        {"99999999999=/dev/ttyUSB0", false},  // beyond any int
        {"1.5=/dev/ttyUSB0", false},
        {" 1=/dev/ttyUSB0", false},
        {"=/dev/ttyUSB0", false},
        {"1=", false},
        {"/dev/ttyUSB0", false},
        // Windows numbers USB adapters well above 4; the window program
        // opens a remembered COM7 too, and orlant-cli takes --com 5.
        {"5=/dev/ttyUSB0", true},
        {"1=/dev/serial/by-id/usb-FTDI_a=b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string complaint = "--port takes N=PATH, N a COM port number from 1 and PATH its "
                                      "device (for example 1=/dev/ttyUSB0), not '" + c.value + "'";
        const ParsedCommandLine parsed = ParseCommandLine({"--port=" + c.value});
        EXPECT_EQ(parsed.error, c.taken ? std::string() : complaint);
        EXPECT_EQ(parsed.options.portOptions.ports.size(), c.taken ? 1u : 0u);
    }
}

class BadPortPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orlant-port-paths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(BadPortPathsTest, PathsThatAreNoSerialDeviceFailAtOnceNamingThePath) {
    fs::create_directory(dir + "/folder");
    std::FILE* file = std::fopen((dir + "/plain").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    fs::create_symlink("loop", dir + "/loop");
    fs::create_symlink("gone", dir + "/dangling");
    const std::string overlong = dir + "/" + std::string(PATH_MAX, 'd');
    const std::string longName = dir + "/" + std::string(NAME_MAX + 1, 'n');
    const std::string shortOverlong =
        overlong.substr(0, 60) + "..." + overlong.substr(overlong.size() - 57);
    const std::string portAdvice = "--port 1=PATH (for example --port 1=/dev/ttyUSB0), or Com1=PATH "
                                   "in the Devices section of the settings file.";
    struct Case {
        std::string path;
        ErrorKind kind;
        int err;             // the system's words are those of this error
        std::string advice;  // the whole advice
    };
    const Case cases[] = {
        {dir + "/folder", ErrorKind::Invalid, EISDIR,
         dir + "/folder is a directory, not a serial device. Name the device with " + portAdvice},
        {dir + "/plain", ErrorKind::Invalid, ENOTTY,
         dir + "/plain is not a serial device. Name the right one with --port 1=PATH."},
        {dir + "/pipe", ErrorKind::Invalid, ENOTTY,
         dir + "/pipe is not a serial device. Name the right one with --port 1=PATH."},
        {"/dev/null", ErrorKind::Invalid, ENOTTY,
         "/dev/null is not a serial device. Name the right one with --port 1=PATH."},
        {dir + "/missing", ErrorKind::NotFound, ENOENT,
         "There is no device " + dir + "/missing. Plug in the adapter, or name the device for "
                                       "Com1 with " + portAdvice},
        {dir + "/dangling", ErrorKind::NotFound, ENOENT,
         "There is no device " + dir + "/dangling. Plug in the adapter, or name the device for "
                                        "Com1 with " + portAdvice},
        {overlong, ErrorKind::Invalid, ENAMETOOLONG,
         "The device path for Com1 is too long (" + std::to_string(overlong.size()) +
             " characters): " + shortOverlong + ". Name the device with " + portAdvice},
        {longName, ErrorKind::Invalid, ENAMETOOLONG,
         "The device path for Com1 is too long (" + std::to_string(longName.size()) +
             " characters): " + longName.substr(0, 60) + "..." +
             longName.substr(longName.size() - 57) + ". Name the device with " + portAdvice},
        {dir + "/loop", ErrorKind::Invalid, ELOOP,
         "Com1 is " + dir + "/loop, which cannot be opened as a serial device. Check the path, "
                            "or name the device with " + portAdvice},
        {dir + "/plain/below", ErrorKind::Invalid, ENOTDIR,
         "Com1 is " + dir + "/plain/below, which cannot be opened as a serial device. Check the "
                            "path, or name the device with " + portAdvice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        PosixPorts ports({{1, c.path}});
        const auto started = std::chrono::steady_clock::now();
        const OpenResult result = ports.open(1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_FALSE(result.device);
        EXPECT_EQ(result.error.kind(), c.kind);
        EXPECT_EQ(result.error.text(), systemErrorText(c.err));
        EXPECT_EQ(result.advice, c.advice);
        EXPECT_EQ(ports.describe(1), c.path) << "the port's tool tip names the path as given";
    }
    EXPECT_TRUE(fs::is_fifo(dir + "/pipe"));
    EXPECT_TRUE(fs::is_directory(dir + "/folder"));
}

}  // namespace
}  // namespace orlant
