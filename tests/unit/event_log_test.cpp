/*
 * Tests how the event log renders and keeps lines: raw trace bytes and event masks as text,
 * LogMessage's formatting with an optional system error line, lines from another thread reaching
 * the window while a box is open, and mirroring to a file. A flood test checks that the list shown
 * stays bounded while the file gets every line. SaveLog tests check the file written for the
 * viewer, its place, name and permissions, and what happens when no viewer or no file can be had.
 * FakeWindow records what the window is told and RecordingDesktop records what it was asked to
 * open; an EventLog is built over the window and handed to the free functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "model/event_log.h"
#include "platform/posix/posix_desktop.h"
#include "support/fake_window.h"
#include "support/scoped_env.h"
#include "support/shell_fixture.h"

namespace orlant {
namespace {

using test::FakeWindow;

// A file of this run's own in the temporary directory: two test runs side
// by side (two checkouts built at once) must not write the same file.
std::filesystem::path runOwnTempFile(const std::string& name) {
    // The process id in the name keeps two runs side by side from writing the same file.
    return std::filesystem::temp_directory_path() /
           (name + "-" + std::to_string(::getpid()) + ".log");
}

struct TraceCase {
    std::vector<uint8_t> bytes;
    std::string line;
};

// The rows show the rule: bytes 32 to 126 show as characters, any other byte shows as its value as
// a signed byte in brackets, so 127 gives [127], 128 gives [-128] and 255 gives [-1]. An empty
// chunk leaves only the prefix, and "%" passes untouched.
TEST(RawTrace, RendersEachByteClass) {
    const std::vector<TraceCase> cases = {
        {{126, 126, 10, 0, 65, 255}, "RAW_DATA: ~~[10][0]A[-1]"},
        {{0, 31, 32, 126, 127, 128, 255}, "RAW_DATA: [0][31] ~[127][-128][-1]"},
        {{}, "RAW_DATA: "},
        {{'%', 'd', '%', 's'}, "RAW_DATA: %d%s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RenderRawTrace(c.bytes.data(), c.bytes.size()), c.line);
    }
}

TEST(RawTrace, AWholeChunkOfWideBytesRendersWhole) {
    std::vector<uint8_t> chunk(511, 0x80);  // each renders as "[-128]"
    std::string line = RenderRawTrace(chunk.data(), chunk.size());
    // The 10-character "RAW_DATA: " prefix plus 6 characters for each of 511 bytes makes 3076, so
    // a trace line is not cut at LogMessage's 1023.
    EXPECT_EQ(line.size(), 10u + 6u * 511u);
    EXPECT_EQ(line.substr(line.size() - 12), "[-128][-128]");
}

TEST(EventMaskLine, ShowsTheMaskInDecimal) {
    EXPECT_EQ(RenderEventMask(128), "WaitCommEvent dwEvtMask: 128");
}

// A default error adds no second line, an error with text adds that text as a second line, and the
// message is formatted printf style.
TEST(LogMessage, AddsTheSystemTextOnlyForAnError) {
    FakeWindow window;
    EventLog log{window};
    LogMessage(log, {}, "Opening Device Com%d ...", 3);
    ASSERT_EQ(window.log.size(), 1u);
    EXPECT_EQ(window.log[0], "Opening Device Com3 ...");

    const SysError missing(ErrorKind::NotFound, "No such file or directory");
    LogMessage(log, missing, "Unable to open com port.");
    ASSERT_EQ(window.log.size(), 3u);
    EXPECT_EQ(window.log[1], "Unable to open com port.");
    EXPECT_EQ(window.log[2], "No such file or directory");

    LogMessage(log, SysError(ErrorKind::Invalid, "line 3: not a number"),
               "RegQueryValueEx failed.");
    EXPECT_EQ(window.log.back(), "line 3: not a number");

    // An error without a text adds no empty second line.
    LogMessage(log, SysError(ErrorKind::Other, ""), "odd");
    EXPECT_EQ(window.log.back(), "odd");
}

TEST(LogMessage, CutsALongLineAt1023Characters) {
    FakeWindow window;
    EventLog log{window};
    std::string longText(3000, 'x');
    LogMessage(log, {}, "%s!", longText.c_str());
    ASSERT_EQ(window.log.size(), 1u);
    // The 3000 x's plus "!" are cut to 1023 characters, so the "!" is lost.
    EXPECT_EQ(window.log[0], std::string(1023, 'x'));
}

TEST(LogMessage, LinesFromAnotherThreadArriveWhileABoxIsOpen) {
    FakeWindow window;
    EventLog log{window};
    std::thread worker;
    // The box stays "open" until the worker's lines have been taken, the way
    // a modal box keeps handling the window's messages.
    window.onBox = [&](const test::BoxCall&) {
        // The worker starts from inside the box call, and the pump must deliver both of its lines
        // before the box call returns.
        worker = std::thread([&] {
            LogMessage(log, {}, "Loading new bootloader ... ");
            LogMessage(log, {}, "Done loading.");
        });
        EXPECT_TRUE(window.pumpUntil([&] { return window.log.size() == 2; }));
    };
    window.messageBox("question", "caption", BoxButtons::YesNo, BoxIcon::Question, true);
    // Joined only after the box returns; a std::thread still joinable when destroyed would end the
    // program.
    worker.join();
    EXPECT_EQ(window.log, (std::vector<std::string>{"Loading new bootloader ... ", "Done loading."}));
}

TEST(LogMessage, MirrorsEachLineToTheLogFile) {
    auto path = runOwnTempFile("orlant-mirror-test");
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    FakeWindow window;
    EventLog log{window};
    log.mirrorTo(file);
    LogMessage(log, SysError(ErrorKind::NotFound, "No such file or directory"), "first %d%%",
               100);
    // Flushed line by line: readable before anything is closed.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Read while the file is still open, so each line must be flushed as it is logged; "%%" gives
    // a single "%".
    EXPECT_EQ(text.str(), "first 100%\nNo such file or directory\n");
    std::filesystem::remove(path);
}

// A flood of trace lines, far more than the list keeps: the list stays
// bounded with the newest lines in order, the log file gets every one. Lines
// from a worker (as the receive thread adds them) and from the window thread
// take the same bound.
TEST(LogList, AFloodKeepsTheNewestLinesInTheListAndEveryLineInTheFile) {
    // More than three times the list's bound, so the oldest lines are dropped several times over.
    const int total = 3 * LOG_LIST_MAX_LINES + 123;
    auto lineNo = [](int i) { return "RAW_DATA: " + std::to_string(i); };
    for (bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "from a worker" : "from the window thread");
        auto path = runOwnTempFile("orlant-flood-test");
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        FakeWindow window;
        EventLog log{window};
        log.mirrorTo(file);
        size_t longest = 0;
        if (fromWorker) {
            std::thread worker([&] {
                for (int i = 0; i < total; ++i) AppendLogLine(log, lineNo(i));
            });
            // Pumps until the worker's last line shows, keeping the largest list size seen along
            // the way.
            EXPECT_TRUE(window.pumpUntil(
                [&] {
                    longest = std::max(longest, window.log.size());
                    return window.log.size() > 0 && window.log.back() == lineNo(total - 1);
                },
                60000));
            worker.join();
            // Every worker line must have gone through the batched path.
            EXPECT_EQ(window.batchedLines, total) << "a worker's lines are shown in batches";
        } else {
            for (int i = 0; i < total; ++i) {
                AppendLogLine(log, lineNo(i));
                longest = std::max(longest, window.log.size());
            }
            EXPECT_EQ(window.batchedLines, 0) << "the window thread's own lines show at once";
        }
        log.mirrorTo(nullptr);  // closes the file

        // The list never held more than its bound at any moment observed.
        EXPECT_LE(longest, static_cast<size_t>(LOG_LIST_MAX_LINES));
        // The core's lines and the list's are the same lines.
        EXPECT_EQ(std::vector<std::string>(log.lines().begin(), log.lines().end()), window.log);
        const auto kept = static_cast<int>(window.log.size());
        // More than MAX minus DROP lines must remain after the flood.
        EXPECT_GT(kept, LOG_LIST_MAX_LINES - LOG_LIST_DROP_LINES);
        EXPECT_LE(kept, LOG_LIST_MAX_LINES);
        // The lines kept must be exactly the last ones added, in order.
        for (int i = 0; i < kept; ++i) {
            ASSERT_EQ(window.log[static_cast<size_t>(i)], lineNo(total - kept + i)) << "line " << i;
        }

        std::ifstream in(path);
        std::string line;
        int mirrored = 0;
        while (std::getline(in, line)) {
            ASSERT_EQ(line, lineNo(mirrored)) << "mirror line " << mirrored;
            ++mirrored;
        }
        // The file gets every line from the first, in order, not only those the list kept.
        EXPECT_EQ(mirrored, total);
        std::filesystem::remove(path);
    }
}

using test::RecordingDesktop;

class SaveLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id plus the test's name gives each test its own directory; TMPDIR pointed
        // there makes SaveLog's file land in it.
        dir = std::filesystem::temp_directory_path() /
              ("orlant-save-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        tmpdir.emplace("TMPDIR", dir.string());
    }
    void TearDown() override {
        // TMPDIR is restored before the directory is removed.
        tmpdir.reset();
        std::filesystem::remove_all(dir);
    }
    std::string savedText() {
        // Exactly one file is expected to be opened; an empty text is returned when none was, so
        // the test goes on without reading past an empty vector.
        EXPECT_EQ(desktop.opened.size(), 1u);
        if (desktop.opened.empty()) return {};
        std::ifstream in(desktop.opened[0]);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The lines the core keeps, as the shell would have added them.
    void seed(const std::vector<std::string>& lines) {
        for (const auto& line : lines) AppendLogLine(log, line);
    }
    std::filesystem::path dir;
    std::optional<test::ScopedEnv> tmpdir;
    FakeWindow window;
    EventLog log{window};
    RecordingDesktop desktop;
};

TEST_F(SaveLogTest, WritesEveryLineAsShown) {
    // The % signs and the 2000-character line are written as they are, with no formatting or cut.
    seed({"100% done", "%s %d", std::string(2000, 'L')});
    SaveLog(log, desktop, false);
    EXPECT_EQ(savedText(), "100% done\n%s %d\n" + std::string(2000, 'L') + "\n");
    auto name = std::filesystem::path(desktop.opened[0]);
    EXPECT_EQ(name.parent_path(), dir);
    // The file lies in TMPDIR, its name starts with "dvl", and group and others get no permissions
    // on it.
    EXPECT_EQ(name.filename().string().rfind("dvl", 0), 0u);
    auto perms = std::filesystem::status(name).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

TEST_F(SaveLogTest, SavesTheCoresLinesNotWhatTheViewHolds) {
    seed({"a", "b"});
    // The view's own lines are replaced, yet the file holds the core's lines.
    window.log = {"edited in the view"};
    SaveLog(log, desktop, false);
    EXPECT_EQ(savedText(), "a\nb\n");
}

TEST_F(SaveLogTest, WritesOnlyTheSelectedLines) {
    seed({"a", "b", "c", "d"});
    // Indices 1 and 3 choose b and d.
    window.selected = {1, 3};
    SaveLog(log, desktop, true);
    EXPECT_EQ(savedText(), "b\nd\n");
}

TEST_F(SaveLogTest, AnEmptyLogOrEmptySelectionStillMakesAFile) {
    // An empty log, and later a selection of nothing, still write an empty file and open it.
    SaveLog(log, desktop, false);
    EXPECT_EQ(savedText(), "");
    desktop.opened.clear();
    seed({"a"});
    SaveLog(log, desktop, true);
    EXPECT_EQ(savedText(), "");
}

TEST_F(SaveLogTest, EachSaveGetsANewFile) {
    seed({"a"});
    SaveLog(log, desktop, false);
    SaveLog(log, desktop, false);
    ASSERT_EQ(desktop.opened.size(), 2u);
    // Two saves of the same lines give two different files.
    EXPECT_NE(desktop.opened[0], desktop.opened[1]);
}

TEST_F(SaveLogTest, WithoutAViewerTheLogSaysWhereTheFileIs) {
    desktop.viewerStarts = false;
    seed({"a"});
    SaveLog(log, desktop, false);
    EXPECT_EQ(savedText(), "a\n");
    // When no viewer starts, a second log line names the file and the window beeps once.
    ASSERT_EQ(window.log.size(), 2u);
    EXPECT_EQ(window.log[1], "The log was saved to " + desktop.opened[0] +
                                 ", but no text viewer could be started to show it.");
    EXPECT_EQ(window.beeps, 1);
}

TEST_F(SaveLogTest, BeepsWhenNoFileCanBeMade) {
    // TMPDIR is pointed at a directory that does not exist, so no file can be made, nothing is
    // opened, and the window beeps once.
    setenv("TMPDIR", (dir / "missing").c_str(), 1);
    seed({"a"});
    SaveLog(log, desktop, false);
    EXPECT_EQ(window.beeps, 1);
    EXPECT_TRUE(desktop.opened.empty());
}

}  // namespace
}  // namespace orlant
