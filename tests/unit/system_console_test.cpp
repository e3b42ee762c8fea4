// The system console is never opened as the unit's port: not when COM1
// falls back to the built-in port, not when a COM number is named by --port
// or in the settings file (through a symbolic link or not). The kernel's
// list of consoles is read from a sysfs folder of the test's own, which
// names a pseudo-terminal, and the built-in ports are looked for in a
// folder of the test's own: no real serial device is opened, even when the
// code under test is at fault.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell.h"
#include "platform/posix/posix_ports.h"
#include "platform/posix/system_console.h"
#include "support/fake_window.h"
#include "support/manual_clock.h"
#include "support/memory_resources.h"
#include "support/pty_pair.h"
#include "support/shell_fixture.h"

namespace orlant {
namespace {

namespace fs = std::filesystem;

// A sysfs of the test's own whose console list holds `active`; none at all
// with `hasList` false.
class FakeSysfs {
public:
    explicit FakeSysfs(const std::string& active, bool hasList = true) {
        char name[] = "/tmp/orlant-sysfs-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            ADD_FAILURE() << "no folder for the fake sysfs";
            return;
        }
        root = name;
        if (!hasList) return;
        fs::create_directories(root + "/class/tty/console");
        std::ofstream(ConsoleListPath(root)) << active;
    }
    ~FakeSysfs() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    std::string root;
};

// "/dev/pts/5" -> "pts/5", as the kernel would name that terminal.
std::string nameUnderDev(const std::string& path) { return path.substr(std::string("/dev/").size()); }

bool sameLine(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b);
}

TEST(SystemConsole, TheKernelsListIsReadWordForWord) {
    struct Case {
        std::string active;
        bool hasList;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"tty0 ttyS0\n", true, {"tty0", "ttyS0"}},
        {"ttyS0\n", true, {"ttyS0"}},
        {"hvc0", true, {"hvc0"}},
        // sysfs writes a '/' in a name as '!'.
        {"tty0 pts!7\n", true, {"tty0", "pts/7"}},
        {"", true, {}},
        {"", false, {}},  // no sysfs: nothing is known to be a console
    };
    for (const Case& c : cases) {
        FakeSysfs sysfs(c.active, c.hasList);
        EXPECT_EQ(SystemConsoles(sysfs.root), c.names) << c.active;
    }
}

TEST(SystemConsole, APathIsTheConsoleWhenTheDeviceItLeadsToIsListed) {
    test::PtyPair console;
    test::PtyPair other;
    test::PtyPlace place;  // a link to the console, as /dev/serial0 is
    place.plug(console);
    const std::vector<std::string> consoles = {"tty0", nameUnderDev(console.slavePath)};
    struct Case {
        std::string path;
        bool isConsole;
        std::string device;
    };
    const Case cases[] = {
        {console.slavePath, true, console.slavePath},
        {place.path, true, console.slavePath},
        {other.slavePath, false, other.slavePath},
        {"/dev/console", true, "/dev/console"},
        {place.file("missing"), false, place.file("missing")},
    };
    for (const Case& c : cases) {
        std::string device;
        EXPECT_EQ(IsSystemConsole(c.path, consoles, device), c.isConsole) << c.path;
        EXPECT_EQ(device, c.device) << c.path;
    }
}

// Named on the command line or in the settings file, directly or through a
// link: refused with why and what to do, and the terminal is not touched.
TEST(SystemConsole, ANamedConsoleIsRefusedWithWhyAndWhatToDo) {
    test::PtyPair console;
    test::PtyPlace place;
    place.plug(console);
    FakeSysfs sysfs("tty0 " + nameUnderDev(console.slavePath) + "\n");
    struct Case {
        const char* how;
        PortPaths commandLine, settings;
        std::string named;
    };
    const Case cases[] = {
        {"--port", {{1, console.slavePath}}, {}, console.slavePath},
        {"--port, a link", {{1, place.path}}, {}, place.path + " (" + console.slavePath + ")"},
        {"the settings file", {}, {{1, console.slavePath}}, console.slavePath},
        {"the settings file, a link", {}, {{1, place.path}},
         place.path + " (" + console.slavePath + ")"},
    };
    const termios before = console.line();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        PosixPorts ports(c.commandLine, c.settings, {}, {sysfs.root, place.file("ttyS")});
        EXPECT_TRUE(ports.isSystemConsole(1));
        EXPECT_FALSE(ports.isSystemConsole(2));
        const OpenResult result = ports.open(1);
        EXPECT_FALSE(result.device);
        EXPECT_EQ(result.error.kind(), ErrorKind::Denied);
        EXPECT_EQ(result.error.text(), c.named + " is this computer's system console");
        EXPECT_NE(result.advice.find("never opened as the unit's port"), std::string::npos)
            << result.advice;
        EXPECT_NE(result.advice.find("--port 1=PATH"), std::string::npos) << result.advice;
        EXPECT_NE(result.advice.find("Com1=PATH in the Devices section of the settings file"),
                  std::string::npos)
            << result.advice;
    }
    EXPECT_TRUE(sameLine(console.line(), before)) << "the console's line was set";
    // Nothing holds it either: the same terminal opens when it is not the
    // console.
    FakeSysfs none("tty0\n");
    PosixPorts elsewhere({{1, console.slavePath}}, {}, {}, {none.root, place.file("ttyS")});
    EXPECT_FALSE(elsewhere.isSystemConsole(1));
    OpenResult opened = elsewhere.open(1);
    ASSERT_TRUE(opened.device) << opened.error.text();
    opened.device->close();
}

// With no device named for COM1 the ports fall back to the built-in port
// (/dev/ttyS0 on a PC; here a link to a pseudo-terminal in place of it);
// when the kernel lists that as its console it is not opened, neither by
// the window's start nor by orlant-cli.
TEST(SystemConsole, TheFallbackToTheConsoleIsNeverOpened) {
    test::PtyPair console;
    test::PtyPlace place;
    std::filesystem::create_symlink(console.slavePath, place.file("ttyS0"));
    FakeSysfs sysfs("tty0 " + nameUnderDev(console.slavePath) + "\n");
    PosixPorts ports({}, {}, {}, {sysfs.root, place.file("ttyS")});
    ASSERT_EQ(ports.devicePath(1), place.file("ttyS0"));
    EXPECT_TRUE(ports.isSystemConsole(1));
    EXPECT_FALSE(ports.isSystemConsole(2));
    const termios before = console.line();

    test::FakeWindow window;
    test::ManualClock clock;
    test::RecordingDesktop desktop;
    test::MemorySettings settings;
    test::MemoryResources resources;
    Shell shell{Services{window, clock, desktop, ports, settings, resources}};
    window.attach(&shell);
    shell.start();
    window.pump();
    EXPECT_FALSE(shell.port().isOpen());
    const std::string advice =
        "The system console is never opened as the unit's port. Plug in the adapter and name its "
        "device with --port 1=PATH (for example --port 1=/dev/ttyUSB0), or Com1=PATH in the "
        "Devices section of the settings file.";
    EXPECT_EQ(window.log, (std::vector<std::string>{
                              "Opening Device Com1 ...", "Unable to open com port.",
                              "Com1 has no device of its own, and " + place.file("ttyS0") + " (" +
                                  console.slavePath + ") is this computer's system console",
                              advice}));
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Unable to open the selected com port.  " + advice);
    window.close();
    shell.teardown();
    EXPECT_TRUE(sameLine(console.line(), before)) << "the console's line was set";
}

}  // namespace
}  // namespace orlant
