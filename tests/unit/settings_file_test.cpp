// The settings file: the outcomes the remembered port relies on, as one
// table, then corrupt files, places that cannot be written, and rewrites
// that must keep what a person put in the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/port_selection.h"
#include "platform/posix/ini_document.h"
#include "platform/posix/posix_ports.h"
#include "platform/posix/settings_file.h"
#include "support/error_kind.h"
#include "support/fake_window.h"

namespace orlant {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "SOFTWARE\\Kestrum\\DalvoCommPort";
const std::string kName = "PortId";
const std::string kHeader = "[" + kKey + "]\n";

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orlant-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/config/orlant-download/settings.ini";
    }
    void TearDown() override { fs::remove_all(dir); }

    void put(const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::optional<std::string> contents() const {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir;
    std::string path;
};

// What the program does with its remembered port, against each state of
// the file: open the key, read the value; when the key is missing, create
// it and store 1.
TEST_F(SettingsFileTest, OutcomesOfEachStateOfTheFile) {
    struct Case {
        const char* what;
        std::optional<std::string> file;  // nothing: no file at all
        ErrorKind openError;
        ErrorKind readError;
        uint32_t value;
    };
    constexpr ErrorKind None = ErrorKind::None, NotFound = ErrorKind::NotFound;
    const Case cases[] = {
        {"no file", std::nullopt, NotFound, NotFound, 0},
        {"other key only", "[SOFTWARE\\Other]\nPortId=3\n", NotFound, NotFound, 0},
        {"key without value", kHeader, None, NotFound, 0},
        {"key with another value", kHeader + "Other=2\n", None, NotFound, 0},
        {"zero", kHeader + "PortId=0\n", None, None, 0},
        {"minus five", kHeader + "PortId=-5\n", None, None, 0xFFFFFFFBu},
        {"three", kHeader + "PortId=3\n", None, None, 3},
        {"seven", kHeader + "PortId=7\n", None, None, 7},
        {"nine, blanks and CRLF", "# kept\r\n[ " + kKey + " ]\r\n  PortId = 9 \r\n", None, None,
         9},
        {"largest", kHeader + "PortId=4294967295\n", None, None, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(fs::path(path).parent_path());
        if (c.file) put(*c.file);
        SettingsFile settings(path);
        SysError error;
        EXPECT_EQ(settings.openKey(kKey, error), c.openError == None);
        EXPECT_EQ(error.kind(), c.openError);
        uint32_t value = 12345;
        EXPECT_EQ(settings.readValue(kKey, kName, value, error), c.readError == None);
        EXPECT_EQ(error.kind(), c.readError);
        EXPECT_EQ(value, c.readError == None ? c.value : 12345u);
        EXPECT_EQ(contents(), c.file) << "reading must not change the file";
    }
}

TEST_F(SettingsFileTest, CreateKeyMakesAPrivateFileAndAValueIsAddedToIt) {
    SettingsFile settings(path);
    SysError error;
    ASSERT_TRUE(settings.createKey(kKey, error)) << error.text();
    EXPECT_TRUE(settings.openKey(kKey, error));
    EXPECT_EQ(contents(), kHeader);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(fs::path(path).parent_path()).permissions(), fs::perms::owner_all);

    uint32_t value = 0;
    EXPECT_FALSE(settings.readValue(kKey, kName, value, error));
    ASSERT_TRUE(settings.writeValue(kKey, kName, 1, error)) << error.text();
    EXPECT_EQ(contents(), kHeader + "PortId=1\n");
    ASSERT_TRUE(settings.createKey(kKey, error));  // an existing key is opened, not reset
    EXPECT_TRUE(settings.readValue(kKey, kName, value, error));
    EXPECT_EQ(value, 1u);
}

TEST_F(SettingsFileTest, ValuesRoundTrip) {
    SettingsFile settings(path);
    SysError error;
    ASSERT_TRUE(settings.createKey(kKey, error));
    for (int32_t stored : {0, -5, 3, 7, 9, INT32_MIN, INT32_MAX}) {
        const auto bits = static_cast<uint32_t>(stored);
        ASSERT_TRUE(settings.writeValue(kKey, kName, bits, error)) << stored;
        EXPECT_EQ(contents(), kHeader + "PortId=" + std::to_string(stored) + "\n");
        uint32_t value = 0;
        ASSERT_TRUE(settings.readValue(kKey, kName, value, error)) << error.text();
        EXPECT_EQ(value, bits);
    }
}

TEST_F(SettingsFileTest, WritingAValueNeedsTheKeyAndASafeName) {
    SettingsFile settings(path);
    SysError error;
    EXPECT_FALSE(settings.writeValue(kKey, kName, 1, error));
    EXPECT_EQ(error.kind(), ErrorKind::NotFound);
    EXPECT_FALSE(contents());
    ASSERT_TRUE(settings.createKey(kKey, error));
    for (const std::string name : {"", "Port=Id", "[PortId]", "Port\nId", " PortId"}) {
        EXPECT_FALSE(settings.writeValue(kKey, name, 1, error)) << name;
        EXPECT_EQ(error.kind(), ErrorKind::Invalid);
    }
    for (const std::string& key : std::vector<std::string>{"", "A]B", "A\nB", kDevicesKey}) {
        EXPECT_FALSE(settings.createKey(key, error)) << key;
        EXPECT_EQ(error.kind(), ErrorKind::Invalid);
    }
    EXPECT_EQ(contents(), kHeader);
}

// No settings text at all, or a file whose key may stand in a line that
// cannot be placed in any section: nothing of the key is usable, and the
// program must not add a second copy of a section the user wrote.
TEST_F(SettingsFileTest, ACorruptFileFailsEveryCallWithWhereAndWhy) {
    struct Case {
        std::string file;
        std::string reason;  // after "<path>:"
    };
    const Case cases[] = {
        {"PortId=1\n", "1: \"PortId\" stands before any [KEY] line"},
        {"just words\n", "1: expected NAME=VALUE or [KEY], found \"just words\""},
        {"[" + kKey + "\nPortId=1\n", "1: a section must be written [KEY]"},
        {"[]\n", "1: a section must be written [KEY]"},
        {"[SOFTWARE\\Other]\n[ \n" + kHeader.substr(1), "2: a section must be written [KEY]"},
        {std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "1: unreadable characters"},
        {kHeader + "PortId=1\n\x01\x02\n", "3: unreadable characters"},
        {std::string(70000, '#'), " too large for a settings file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        put(c.file);
        SettingsFile settings(path);
        SysError error;
        uint32_t value = 0;
        const auto failsWithReason = [&](bool ok) {
            EXPECT_FALSE(ok);
            // Invalid, never NotFound: a first start would write over the file.
            EXPECT_EQ(error.kind(), ErrorKind::Invalid);
            EXPECT_EQ(error.text().rfind(path + ":" + c.reason, 0), 0u) << error.text();
        };
        failsWithReason(settings.openKey(kKey, error));
        failsWithReason(settings.createKey(kKey, error));
        failsWithReason(settings.readValue(kKey, kName, value, error));
        failsWithReason(settings.writeValue(kKey, kName, 1, error));
        const std::map<int, std::string> paths = settings.devicePaths(error);
        EXPECT_TRUE(paths.empty());
        EXPECT_TRUE(error.isError());
        EXPECT_EQ(contents(), c.file) << "a corrupt file is never rewritten";
    }
}

// A faulty value costs that value only: the key opens, the device paths
// beside it are used, reading it says where and why, and the program's next
// write replaces it and keeps every other line as written.
TEST_F(SettingsFileTest, AFaultyValueFailsOnlyItselfAndTheNextWriteReplacesIt) {
    const std::string devices = "\n[" + kDevicesKey + "]\nCom1=/dev/ttyUSB0\n";
    struct Case {
        std::string lines;      // the key's lines after its header
        std::string reason;     // after "<path>:"; empty: PortId reads as 2
        std::string rewritten;  // the key's lines once 3 is written
    };
    const Case cases[] = {
        {"PortId=abc\n", "2: the value of \"PortId\" is not a number: \"abc\"", "PortId=3\n"},
        {"Other=1\nPortId=4294967296\n",
         "3: the value of \"PortId\" is not a number: \"4294967296\"", "Other=1\nPortId=3\n"},
        {"PortId=\n", "2: the value of \"PortId\" is not a number: \"\"", "PortId=3\n"},
        {"PortId=0x3\n", "2: the value of \"PortId\" is not a number: \"0x3\"", "PortId=3\n"},
        {"# mine\nPortId=abc\nPortId=2\n", "3: the value of \"PortId\" is not a number: \"abc\"",
         "# mine\nPortId=3\nPortId=2\n"},
        {"just words\n", "2: expected NAME=VALUE or [KEY], found \"just words\"",
         "PortId=3\njust words\n"},
        {"PortId=2\nPortId=abc\n", "", "PortId=3\nPortId=abc\n"},  // the first one counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string file = kHeader + c.lines + devices;
        put(file);
        SettingsFile settings(path);
        SysError error;
        EXPECT_TRUE(settings.openKey(kKey, error)) << error.text();
        EXPECT_TRUE(settings.createKey(kKey, error)) << error.text();
        uint32_t value = 0;
        const bool read = settings.readValue(kKey, kName, value, error);
        if (c.reason.empty()) {
            EXPECT_TRUE(read) << error.text();
            EXPECT_EQ(value, 2u);
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(error.kind(), ErrorKind::Invalid);
            EXPECT_EQ(error.text(), path + ":" + c.reason);
        }
        std::vector<std::string> problems;
        EXPECT_EQ(settings.devicePaths(error, problems),
                  (std::map<int, std::string>{{1, "/dev/ttyUSB0"}}));
        EXPECT_FALSE(error.isError()) << error.text();
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(contents(), file) << "reading must not change the file";

        ASSERT_TRUE(settings.writeValue(kKey, kName, 3, error)) << error.text();
        EXPECT_EQ(contents(), kHeader + c.rewritten + devices);
        ASSERT_TRUE(settings.readValue(kKey, kName, value, error)) << error.text();
        EXPECT_EQ(value, 3u);
    }
}

// Each faulty line of the devices section is reported and the good ones are
// used. A line that stands in no section may be a device line that lost its
// header, so it is reported too; a section written twice is read as one.
TEST_F(SettingsFileTest, FaultyDeviceLinesAreReportedAndTheGoodOnesUsed) {
    const std::string devicesHeader = "[" + kDevicesKey + "]\n";
    put(kHeader + "PortId=2\n" +          // lines 1-2
        devicesHeader +                   // 3
        "Com1=/dev/ttyUSB0\n"             // 4
        "COM2=/dev/ttyUSB1\n"             // 5
        "Com0=/dev/ttyUSB2\n"             // 6
        "Com3=\n"                         // 7
        "Com1=/dev/ttyACM0\n"             // 8
        "/dev/ttyUSB3\n" +                // 9
        devicesHeader +                   // 10
        "Com4 = /dev/serial/by-id/usb-FTDI_a=b\n");
    SettingsFile settings(path);
    SysError error;
    std::vector<std::string> problems;
    EXPECT_EQ(settings.devicePaths(error, problems),
              (std::map<int, std::string>{{1, "/dev/ttyUSB0"},
                                          {4, "/dev/serial/by-id/usb-FTDI_a=b"}}));
    EXPECT_FALSE(error.isError()) << error.text();
    EXPECT_EQ(problems, (std::vector<std::string>{
                            path + ":5: expected ComN=PATH, found \"COM2=/dev/ttyUSB1\"",
                            path + ":6: expected ComN=PATH, found \"Com0=/dev/ttyUSB2\"",
                            path + ":7: \"Com3\" names no device",
                            path + ":8: \"Com1\" is given twice in [" + kDevicesKey + "]",
                            path + ":9: expected NAME=VALUE or [KEY], found \"/dev/ttyUSB3\"",
                        }));
    uint32_t value = 0;
    ASSERT_TRUE(settings.readValue(kKey, kName, value, error)) << error.text();
    EXPECT_EQ(value, 2u);

    put("Com2=/dev/ttyUSB1\n" + devicesHeader + "Com1=/dev/ttyUSB0\n");
    EXPECT_EQ(settings.devicePaths(error, problems),
              (std::map<int, std::string>{{1, "/dev/ttyUSB0"}}));
    EXPECT_FALSE(error.isError()) << error.text();
    EXPECT_EQ(problems, (std::vector<std::string>{
                            path + ":1: \"Com2\" stands before any [KEY] line"}));
}

// Runs `call` on a thread of its own. One that has not returned after a few
// seconds waits in open() on the FIFO `fifo`: that fails the test, and a
// writer opening the FIFO frees it, so a regression cannot hang the suite.
void returnsWithoutWaiting(const std::string& fifo, const std::function<void()>& call) {
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread worker([&] {
        call();
        done.set_value();
    });
    if (returned.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "a call waited on the FIFO " << fifo << " instead of refusing it";
        for (int i = 0; i < 200; ++i) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            const auto freed = returned.wait_for(std::chrono::milliseconds(50));
            if (freed == std::future_status::ready) break;
        }
    }
    worker.join();
}

// A settings file that cannot be read at all: every call fails, the reason
// names the file, none is NotFound (only a missing file is a first start),
// nothing waits, and nothing replaces what is there.
TEST_F(SettingsFileTest, AFileThatCannotBeReadNamesItselfAndNeverWaits) {
    enum Kind { Directory, Fifo, DeviceNode, Unreadable };
    struct Case {
        const char* what;
        Kind kind;
        ErrorKind error;
        std::string reason;  // after "<path>: "
    };
    const std::string notRegular =
        "not a regular file; move it away, and the program starts a new settings file there";
    const Case cases[] = {
        {"a directory", Directory, ErrorKind::Invalid, "Is a directory"},
        {"a FIFO", Fifo, ErrorKind::Invalid, notRegular},
        {"a device node", DeviceNode, ErrorKind::Invalid, notRegular},
        {"no permission", Unreadable, ErrorKind::Denied, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Root reads whatever the mode says.
        if (c.kind == Unreadable && geteuid() == 0) continue;
        fs::remove_all(fs::path(path).parent_path());
        fs::create_directories(fs::path(path).parent_path());
        std::string where = path;
        switch (c.kind) {
        case Directory: fs::create_directory(path); break;
        case Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case DeviceNode: where = "/dev/null"; break;
        case Unreadable:
            put(kHeader + "PortId=2\n");
            fs::permissions(path, fs::perms::none);
            break;
        }
        const fs::file_type type = fs::status(where).type();
        SettingsFile settings(where);
        returnsWithoutWaiting(where, [&] {
            SysError error;
            uint32_t value = 0;
            const auto failsNamingTheFile = [&](bool ok) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error.kind(), c.error);
                EXPECT_EQ(error.text(), where + ": " + c.reason);
            };
            failsNamingTheFile(settings.openKey(kKey, error));
            failsNamingTheFile(settings.createKey(kKey, error));
            failsNamingTheFile(settings.readValue(kKey, kName, value, error));
            failsNamingTheFile(settings.writeValue(kKey, kName, 3, error));
            std::vector<std::string> problems;
            EXPECT_TRUE(settings.devicePaths(error, problems).empty());
            failsNamingTheFile(false);
        });
        EXPECT_EQ(fs::status(where).type(), type) << "it must never be replaced";
        if (c.kind == Unreadable) {
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        }
    }

    fs::remove_all(fs::path(path).parent_path());
    SettingsFile missing(path);
    SysError error;
    EXPECT_FALSE(missing.openKey(kKey, error));
    EXPECT_EQ(error.kind(), ErrorKind::NotFound) << "a first start";
    EXPECT_EQ(error.text(), "No such file or directory") << "the system's words, no file named";
}

// What the operator reads in the log at start-up over the real file: the
// failed read names the file and line, the program goes on with COM1, and
// choosing a port writes a good value over the faulty one.
TEST_F(SettingsFileTest, TheRememberedPortSaysWhichFileFailed) {
    const std::string devices = "[" + kDevicesKey + "]\nCom1=/dev/ttyUSB0\n";
    put(kHeader + "PortId=abc\n" + devices);
    SettingsFile settings(path);
    test::FakeWindow window;
    EventLog log{window};
    EXPECT_EQ(ReadPortId(log, settings), 0u);
    EXPECT_EQ(window.log, (std::vector<std::string>{
                              "RegQueryValueEx failed.",
                              path + ":2: the value of \"PortId\" is not a number: \"abc\""}));
    EXPECT_EQ(contents(), kHeader + "PortId=abc\n" + devices);
    EXPECT_EQ(WritePortId(log, settings, 2), 2u);
    EXPECT_EQ(contents(), kHeader + "PortId=2\n" + devices);

    fs::remove(path);
    fs::create_directory(path);
    window.log.clear();
    EXPECT_EQ(ReadPortId(log, settings), 0u);
    EXPECT_EQ(window.log,
              (std::vector<std::string>{"RegQueryValueEx failed.", path + ": Is a directory"}));
}

// A COM number with no path of its own is /dev/ttyS<N-1> on a first start,
// but never while the settings file, which may name its device, cannot be
// read whole: on a PC with a built-in port that guess opens the wrong
// device. No ttyS device is opened here.
TEST_F(SettingsFileTest, PortsGuessADeviceOnlyWhenTheFileIsReadWhole) {
    SettingsFile settings(path);
    SysError error;
    std::vector<std::string> problems;
    PortPaths paths = settings.devicePaths(error, problems);
    ASSERT_FALSE(error.isError());
    ASSERT_TRUE(problems.empty());
    const PosixPorts firstStart({}, paths);
    EXPECT_EQ(firstStart.devicePath(1), "/dev/ttyS0");
    EXPECT_EQ(firstStart.describe(2), "/dev/ttyS1");

    struct Case {
        const char* what;
        std::string problem;  // as the program passes it on
    };
    fs::create_directories(path);
    paths = settings.devicePaths(error, problems);
    ASSERT_TRUE(error.isError());
    const std::string unreadable = error.text();
    EXPECT_EQ(unreadable, path + ": Is a directory");
    fs::remove(path);
    put("[" + kDevicesKey + "]\nCom2=/dev/ttyACM1\nCOM1=/dev/ttyUSB0\n");
    const PortPaths goodLines = settings.devicePaths(error, problems);
    ASSERT_FALSE(error.isError());
    ASSERT_EQ(problems.size(), 1u);
    const Case cases[] = {
        {"unreadable", unreadable},
        {"a faulty device line", problems[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PosixPorts ports({{3, "/dev/ttyUSB3"}}, goodLines, c.problem);
        EXPECT_EQ(ports.devicePath(2), "/dev/ttyACM1");
        EXPECT_EQ(ports.devicePath(3), "/dev/ttyUSB3");
        EXPECT_EQ(ports.describe(3), "/dev/ttyUSB3");
        EXPECT_EQ(ports.describe(1), "No device known for Com1: " + c.problem +
                                         ". Mend the settings file, or use --port 1=PATH.");
        // Only a port with no path is opened here: it is refused untouched.
        ASSERT_EQ(ports.devicePath(1), "");
        const OpenResult result = ports.open(1);
        EXPECT_FALSE(result.device);
        EXPECT_EQ(result.error.text(), "The device for Com1 is unknown: " + c.problem);
        EXPECT_EQ(result.advice,
                  "Mend the settings file, or name the device with --port 1=PATH (for example "
                  "--port 1=/dev/ttyUSB0).");
    }
}

TEST_F(SettingsFileTest, APlaceThatCannotHoldTheFileGivesTheSystemsReason) {
    // A regular file where a directory should be fails for root as well.
    put("");
    const std::string underFile = path + "/settings.ini";
    SettingsFile settings(underFile);
    SysError error;
    uint32_t value = 0;
    // Not NotFound: the place is wrong, and a first start could not mend it.
    EXPECT_FALSE(settings.openKey(kKey, error));
    EXPECT_EQ(error.kind(), ErrorKind::Invalid);
    EXPECT_FALSE(settings.createKey(kKey, error));
    EXPECT_EQ(error.kind(), ErrorKind::Invalid);
    EXPECT_FALSE(settings.readValue(kKey, kName, value, error));
    EXPECT_EQ(error.kind(), ErrorKind::Invalid);
    EXPECT_EQ(error.text(), underFile + ": Not a directory");

    SettingsFile aDirectory(fs::path(path).parent_path().string());
    EXPECT_FALSE(aDirectory.openKey(kKey, error));
    EXPECT_TRUE(error.isError());
}

TEST_F(SettingsFileTest, PermissionsAreTheSystemsToRefuse) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads and writes whatever the mode says";
    put(kHeader + "PortId=2\n");
    const fs::path folder = fs::path(path).parent_path();
    SettingsFile settings(path);
    SysError error;

    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(settings.writeValue(kKey, kName, 3, error));
    EXPECT_EQ(error.kind(), ErrorKind::Denied);
    fs::permissions(folder, fs::perms::owner_all);

    fs::permissions(path, fs::perms::none);
    EXPECT_FALSE(settings.openKey(kKey, error));
    EXPECT_EQ(error.kind(), ErrorKind::Denied);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(contents(), kHeader + "PortId=2\n");
}

TEST_F(SettingsFileTest, ARewriteKeepsEverythingElseAndLeavesNoTemporaryFile) {
    const std::string before =
        "# written by hand\n"
        "[SOFTWARE\\Other]\n"
        "Colour=3\n"
        "\n" +
        kHeader +
        "Other=1\n"
        "\n"
        "[" + kDevicesKey + "]\n"
        "Com1=/dev/ttyUSB0\n"
        "Com7=/dev/serial/by-id/usb-FTDI_a=b\n";
    put(before);
    SettingsFile settings(path);
    SysError error;
    ASSERT_TRUE(settings.writeValue(kKey, kName, 3, error)) << error.text();
    std::string expected = before;
    expected.insert(expected.find("Other=1\n") + 8, "PortId=3\n");
    EXPECT_EQ(contents(), expected);

    ASSERT_TRUE(settings.writeValue(kKey, kName, 4, error));
    expected.replace(expected.find("PortId=3"), 8, "PortId=4");
    EXPECT_EQ(contents(), expected);

    ASSERT_TRUE(settings.createKey("SOFTWARE\\Third", error));
    EXPECT_EQ(contents(), expected + "\n[SOFTWARE\\Third]\n");

    int entries = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(fs::path(path).parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    const std::map<int, std::string> paths = settings.devicePaths(error);
    EXPECT_FALSE(error.isError());
    EXPECT_EQ(paths, (std::map<int, std::string>{{1, "/dev/ttyUSB0"},
                                                 {7, "/dev/serial/by-id/usb-FTDI_a=b"}}));
}

TEST_F(SettingsFileTest, NoDevicesSectionMeansNoPaths) {
    SettingsFile settings(path);
    SysError error;
    EXPECT_TRUE(settings.devicePaths(error).empty());
    EXPECT_FALSE(error.isError());
    put(kHeader + "PortId=1\n");
    EXPECT_TRUE(settings.devicePaths(error).empty());
    EXPECT_FALSE(error.isError());
}

TEST(SettingsFileLocationTest, FollowsTheXdgConfigDirectory) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";

    setenv("HOME", "/home/tech", 1);
    setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
    EXPECT_EQ(SettingsFile::defaultPath(), "/srv/conf/orlant-download/settings.ini");
    setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // not absolute: ignored
    EXPECT_EQ(SettingsFile::defaultPath(), "/home/tech/.config/orlant-download/settings.ini");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFile::defaultPath(), "/home/tech/.config/orlant-download/settings.ini");

    savedXdg ? setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace orlant
