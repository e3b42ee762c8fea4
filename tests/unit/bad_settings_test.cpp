// The settings file as a technician may leave it after editing it by hand,
// or as a broken home directory may present it: empty, binary, one huge
// line, port numbers out of range or no numbers, sections written twice, a
// folder, a symbolic link (to the file, to nothing, to itself) or an
// unreadable file in its place. At start the program reads the remembered
// port as the shell does; choosing a port then writes it. Each row says
// what start-up logs and reads, what the device list says, and what the
// file (or what stands in its place) holds after the read and after the
// write. Nothing is overwritten but by the program's own write of the
// port, and that write keeps a folder a folder and a link a link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/port_selection.h"
#include "platform/posix/ini_document.h"
#include "platform/posix/settings_file.h"
#include "support/fake_window.h"
#include "support/test_files.h"

namespace orlant {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = std::string("[") + PORT_KEY + "]\n";

class BadSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "bad-settings-" + std::to_string(::getpid()) + "/";
        fs::remove_all(dir);
        fs::create_directories(dir + "config");
        path = dir + "config/settings.ini";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    // What stands at `where`: a file's bytes, "<folder>", "<link to X>", or
    // nothing.
    static std::optional<std::string> state(const std::string& where) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(where, error);
        if (status.type() == fs::file_type::not_found) return std::nullopt;
        if (fs::is_symlink(status)) return "<link to " + fs::read_symlink(where).string() + ">";
        if (fs::is_directory(status)) return std::string("<folder>");
        return test::ReadFile(where);
    }

    std::string dir;
    std::string path;
};

TEST_F(BadSettingsTest, EachStateOfTheFileAtStartAndWhenAPortIsChosen) {
    enum Kind { Text, Folder, LinkToFile, DanglingLink, LinkLoop, Unreadable };
    struct Case {
        const char* what;
        Kind kind;
        std::string text;  // the file's (or the link target's) text
        uint32_t port;     // what the start reads; 0: none, Com1 is used
        std::vector<std::string> log;  // after "<path>" is put for "@"
        std::optional<std::string> afterStart;  // the file (target) after the start
        bool written;                           // choosing Com2 writes it
        std::optional<std::string> afterWrite;  // the file (target) after that
    };
    const std::string huge(4 << 20, '#');
    const std::string elf("\x7f" "ELF\x02\x01\x01\0\0\0", 10);
    const std::string twice = kHeader + "PortId=3\n" + kHeader + "PortId=4\n";
    const Case cases[] = {
        {"empty", Text, "", 1, {}, kHeader + "PortId=1\n", true, kHeader + "PortId=2\n"},
        {"binary", Text, elf, 0,
         {"RegQueryValueEx failed.", "@:1: unreadable characters; this is not a settings text"},
         elf, false, elf},
        {"one line of 4 MB", Text, huge, 0,
         {"RegQueryValueEx failed.", "@: too large for a settings file"}, huge, false, huge},
        {"a port beyond 32 bits", Text, kHeader + "PortId=4294967296\n", 0,
         {"RegQueryValueEx failed.",
          "@:2: the value of \"PortId\" is not a number: \"4294967296\""},
         kHeader + "PortId=4294967296\n", true, kHeader + "PortId=2\n"},
        {"port zero", Text, kHeader + "PortId=0\n", 0,
         {"The remembered port 0 is no COM port number; Com1 is used."}, kHeader + "PortId=0\n",
         true, kHeader + "PortId=2\n"},
        {"a negative port", Text, kHeader + "PortId=-1\n", static_cast<uint32_t>(-1),
         {"The remembered port -1 is no COM port number; Com1 is used."},
         kHeader + "PortId=-1\n", true, kHeader + "PortId=2\n"},
        {"port 99999", Text, kHeader + "PortId=99999\n", 99999, {}, kHeader + "PortId=99999\n",
         true, kHeader + "PortId=2\n"},
        {"no number", Text, kHeader + "PortId=COM3\n", 0,
         {"RegQueryValueEx failed.", "@:2: the value of \"PortId\" is not a number: \"COM3\""},
         kHeader + "PortId=COM3\n", true, kHeader + "PortId=2\n"},
        {"the section twice", Text, twice, 3, {}, twice, true,
         kHeader + "PortId=2\n" + kHeader + "PortId=4\n"},
        {"a folder", Folder, "", 0, {"RegQueryValueEx failed.", "@: Is a directory"}, "<folder>",
         false, "<folder>"},
        {"a link to a settings file", LinkToFile, kHeader + "PortId=3\n", 3, {},
         kHeader + "PortId=3\n", true, kHeader + "PortId=2\n"},
        {"a link to nothing", DanglingLink, "", 0,
         {"RegQueryValueEx failed.",
          "@: a symbolic link to elsewhere.ini, which does not exist; mend or remove the link, "
          "and the program starts a new settings file there"},
         std::nullopt, false, std::nullopt},
        {"a link to itself", LinkLoop, "", 0,
         {"RegQueryValueEx failed.", "@: Too many levels of symbolic links"},
         "<link to settings.ini>", false, "<link to settings.ini>"},
        {"unreadable", Unreadable, kHeader + "PortId=3\n", 0,
         {"RegQueryValueEx failed.", "@: Permission denied"}, kHeader + "PortId=3\n", false,
         kHeader + "PortId=3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Root reads and writes whatever the mode says.
        if (c.kind == Unreadable && geteuid() == 0) continue;
        fs::remove_all(dir + "config");
        fs::create_directories(dir + "config");
        const std::string target = dir + "config/elsewhere.ini";
        switch (c.kind) {
        case Text: test::WriteFile(path, c.text); break;
        case Folder: fs::create_directory(path); break;
        case LinkToFile:
            test::WriteFile(target, c.text);
            fs::create_symlink("elsewhere.ini", path);
            break;
        case DanglingLink: fs::create_symlink("elsewhere.ini", path); break;
        case LinkLoop: fs::create_symlink("settings.ini", path); break;
        case Unreadable:
            test::WriteFile(path, c.text);
            fs::permissions(path, fs::perms::none);
            break;
        }
        const bool link = c.kind == LinkToFile || c.kind == DanglingLink || c.kind == LinkLoop;
        const std::string placeBefore = state(path).value_or("");
        // Where the text is: the file, or the file the link leads to.
        const std::string file = c.kind == LinkToFile || c.kind == DanglingLink ? target : path;

        SettingsFile settings(path);
        test::FakeWindow window;
        EventLog log{window};
        EXPECT_EQ(ReadPortId(log, settings), c.port);
        std::vector<std::string> expected;
        for (std::string line : c.log) {
            if (line.rfind("@", 0) == 0) line = path + line.substr(1);
            expected.push_back(line);
        }
        EXPECT_EQ(window.log, expected);
        if (c.kind == Unreadable) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(state(file), c.afterStart);
        if (link) {
            EXPECT_EQ(state(path), placeBefore) << "the link stays a link";
        }

        // The device list fails whole with the same reason when the file
        // cannot be read: no device is guessed while it may name one.
        if (c.kind == Unreadable) fs::permissions(path, fs::perms::none);
        SysError error;
        std::vector<std::string> problems;
        settings.devicePaths(error, problems);
        if (!c.log.empty() && c.log[0] == "RegQueryValueEx failed." && c.kind != Text) {
            EXPECT_EQ(error.text(), expected[1]);
        }

        window.log.clear();
        EXPECT_EQ(WritePortId(log, settings, 2), c.written ? 2u : 0u);
        if (c.kind == Unreadable) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(state(file), c.afterWrite);
        if (link) {
            EXPECT_EQ(state(path), placeBefore) << "the link stays a link";
        }
        if (!c.written) {
            EXPECT_FALSE(window.log.empty()) << "a refused write says why";
        }
        // No temporary file is left behind, wherever the write went.
        for (const auto& entry : fs::directory_iterator(dir + "config")) {
            EXPECT_NE(entry.path().filename().string().rfind(".settings.ini.", 0), 0u)
                << entry.path();
        }
    }
}

}  // namespace
}  // namespace orlant
