// Service files a technician may be handed (an e-mail attachment, a file
// picked by mistake), through the transfers over a fake port: empty, huge,
// binary where text is expected, a directory, a pipe, a device, an
// unreadable file, names that need quoting; and places a fetch may be
// pointed at. Each either starts its transfer as the unit expects it, or
// is refused at once with the kind's line naming the file and why; nothing
// waits on a pipe, and nothing is written where it should not be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/ids.h"
#include "support/scoped_env.h"
#include "support/sent_frames.h"
#include "support/shell_fixture.h"
#include "support/test_files.h"
#include "transfers/bitmap_text.h"

namespace orlant {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadFile;
using test::Sent;
using test::WriteFile;

// Runs `call` on the window thread, as a button press runs. Should it still
// run after a few seconds, it is stuck in open() on the FIFO `fifo`: a
// watchdog then opens the other end to free it, and the test fails, so a
// regression cannot hang the suite.
void ReturnsWithoutWaiting(const std::string& fifo, const std::function<void()>& call) {
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::atomic<bool> freed{false};
    std::thread watchdog([&] {
        if (returned.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
        freed = true;
        std::vector<int> held;
        for (int i = 0; i < 200; ++i) {
            // A reader frees a writer's open, a writer a reader's.
            for (int mode : {O_RDONLY, O_WRONLY}) {
                const int fd = ::open(fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) held.push_back(fd);
            }
            if (returned.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) break;
        }
        for (int fd : held) ::close(fd);
    });
    call();
    done.set_value();
    watchdog.join();
    EXPECT_FALSE(freed) << "the transfer waited on the FIFO " << fifo << " instead of refusing it";
}

class BadServiceFilesTest : public test::ShellFixture {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "bad-files-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        fs::create_directories(dir);
        tmpdir.emplace("TMPDIR", dir);
        start();
        window.boxAnswers.clear();
    }
    void TearDown() override {
        tmpdir.reset();
        std::error_code ignored;
        fs::permissions(dir + "locked", fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    std::vector<Sent> written() { return sentFrames.next(com1->written()); }
    void unit(uint16_t code, const std::string& payload = "1") {
        shell.dispatcher().dispatch(test::Packet(code, payload));
    }
    // Presses the button, the file dialog answered with `path` (and the
    // program's name prompt with NAME).
    void press(int button, const std::string& path) {
        window.fileAnswers.push_back(path);
        if (button == ID_RECEIVE_PROGRAM) window.textAnswers.push_back(std::string("NAME"));
        shell.onCommand(button);
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> texts;
        for (const auto& b : window.boxes) texts.push_back(b.text);
        return texts;
    }
    const TransferContext& context() { return shell.transfers().context; }
    void finishRunning() {
        if (context().active != 0) shell.service().stopTransfer();
        written();
        shell.log().clear();
        window.boxes.clear();
    }

    std::string dir;
    std::optional<test::ScopedEnv> tmpdir;
    test::SentFrames sentFrames;
};

struct SendKind {
    const char* name;
    int button;
    const char* line;  // how its failure line names the file
    uint16_t first;    // its first frame
    const char* prefix;  // of that frame's payload, before the sum and size
};

const SendKind kSends[] = {
    {"NLEC table", ID_NLEC_SEND_OR_HALT, "The NLEC file ", RS232_CMD_NLEC_SEND_BEGIN, ""},
    {"bitmap", ID_SEND_BITMAP, "The bitmap text ", RS232_CMD_FILE_SEND_BEGIN, "24,"},
    {"settings", ID_SEND_SETTINGS, "The file ", RS232_CMD_FILE_SEND_BEGIN, "25,"},
    {"program", ID_SEND_PROGRAM, "The file ", RS232_CMD_FILE_SEND_BEGIN, "26,"},
};

struct FetchKind {
    const char* name;
    int button;
    const char* line;
};

const FetchKind kFetches[] = {
    {"NLEC table", ID_NLEC_RECEIVE, "The NLEC file "},
    {"settings", ID_RECEIVE_SETTINGS, "The file "},
    {"program", ID_RECEIVE_PROGRAM, "The file "},
};

// Files that are no file to send: nothing starts, nothing is sent, the
// kind's line names the file and says what it is; a pipe with nobody at
// its other end is refused at once, not waited on.
TEST_F(BadServiceFilesTest, SendsRefuseWhatIsNoFile) {
    fs::create_directories(dir + "folder");
    ASSERT_EQ(mkfifo((dir + "pipe").c_str(), 0600), 0);
    WriteFile(dir + "locked", "0x01\n");
    fs::permissions(dir + "locked", fs::perms::none);
    struct Case {
        std::string path;
        std::string why;  // after "<line><path> cannot be opened"
        bool rootReadsIt;
    };
    const Case cases[] = {
        {dir + "folder", ": it is a folder, not a file.", false},
        {dir + "pipe", ": it is a pipe (FIFO), not a file.", false},
        {"/dev/null", ": it is a device, not a file.", false},
        {dir + "missing", ".", false},
        {dir + "locked", ".", true},
    };
    for (const SendKind& kind : kSends) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.path);
            if (c.rootReadsIt && geteuid() == 0) continue;  // root reads whatever the mode says
            finishRunning();
            ReturnsWithoutWaiting(dir + "pipe", [&] { press(kind.button, c.path); });
            EXPECT_EQ(context().active, 0);
            EXPECT_TRUE(written().empty());
            EXPECT_EQ(window.log, std::vector<std::string>{kind.line + c.path + " cannot be opened" + c.why});
            EXPECT_TRUE(boxTexts().empty());
        }
    }
    EXPECT_TRUE(fs::is_directory(dir + "folder"));
    EXPECT_TRUE(fs::is_fifo(dir + "pipe"));
}

// Files that are files, however odd: each starts its transfer with the
// size and sum the unit checks, and ends when the unit confirms the sum.
// Names that need quoting in a shell are names like any other.
TEST_F(BadServiceFilesTest, SendsTakeAnyFileThatIsOne) {
    std::string binary;
    for (int i = 0; i < 1024; ++i) binary.push_back(static_cast<char>(i * 37 + 11));
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", "empty.txt", ""},
        {"binary", "binary.bin", binary},
        {"only line ends", "lines.txt", "\r\n\r\n\n\n"},
        {"a name with blanks and quotes", "it's \"the\" table.txt", "0x01 0x02\n"},
        {"a name with a line break", "two\nlines.txt", "0x03\n"},
        {"a name in another script", "t\xC3\xA4\xC3\x9F\xE2\x82\xAC-\xE8\xA1\xA8.txt", "0x04\n"},
        {"a name that starts with a dash", "-rf.txt", "0x05\n"},
        {"a name that looks like an option", "--port=1.txt", "0x06\n"},
    };
    for (const SendKind& kind : kSends) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            finishRunning();
            const std::string path = dir + c.name;
            WriteFile(path, c.bytes);
            press(kind.button, path);
            ASSERT_EQ(context().active, 1) << (window.log.empty() ? "" : window.log.back());
            const std::vector<Sent> first = written();
            ASSERT_EQ(first.size(), 1u);
            EXPECT_EQ(first[0].command, kind.first);
            EXPECT_EQ(first[0].payload.rfind(kind.prefix, 0), 0u) << first[0].payload;
            const bool nlec = kind.button == ID_NLEC_SEND_OR_HALT;
            // The unit takes every frame until the last, then gives the sum
            // it was told at the start.
            for (int i = 0; i < 100000 && context().active != 0; ++i) {
                unit(nlec ? RS232_CMD_NLEC_SEND_LINE : RS232_CMD_FILE_SEND_DATA);
                const std::vector<Sent> next = written();
                ASSERT_EQ(next.size(), 1u);
                if (next[0].command != RS232_CMD_NLEC_SEND_END &&
                    next[0].command != RS232_CMD_FILE_SEND_END) {
                    continue;
                }
                const std::string sum =
                    nlec ? first[0].payload : first[0].payload.substr(3, first[0].payload.find(',', 3) - 3);
                unit(nlec ? RS232_CMD_NLEC_SEND_END : RS232_CMD_FILE_SEND_END, sum);
            }
            EXPECT_EQ(context().outcome, TransferOutcome::Completed);
            EXPECT_EQ(ReadFile(path), c.bytes) << "a send never changes its file";
        }
    }
}

// Huge files: tens of megabytes are measured and announced in full (what
// the unit does with them is its own business: the simulated one says its
// storage is full); a file beyond what a size of 32 bits can announce is
// refused before anything is read or sent.
TEST_F(BadServiceFilesTest, HugeFilesAreAnnouncedWholeOrRefused) {
    const std::string big = dir + "big.bin";
    const uint64_t tens = 40ull << 20;
    fs::resize_file((WriteFile(big, ""), big), tens);
    press(ID_SEND_PROGRAM, big);
    std::vector<Sent> first = written();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].payload, "26,0," + std::to_string(tens) + ",");
    EXPECT_EQ(window.stripUpper, tens);
    finishRunning();

    const std::string huge = dir + "huge.bin";
    WriteFile(huge, "");
    fs::resize_file(huge, (uint64_t{1} << 32) + 1);
    for (const int button : {ID_SEND_SETTINGS, ID_SEND_PROGRAM}) {
        const auto started = std::chrono::steady_clock::now();
        press(button, huge);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1))
            << "the file was read before it was refused";
        EXPECT_EQ(context().active, 0);
        EXPECT_TRUE(written().empty());
        EXPECT_EQ(window.log, std::vector<std::string>{
                                  "The file " + huge + " cannot be sent: it holds 4294967297 "
                                  "bytes, more than the 4294967295 the unit can be told."});
        finishRunning();
    }
}

// A bitmap text of tens of megabytes, in lines of 400 values (2 400
// characters, read in pieces), is converted piece by piece into every
// value of every line, the same bytes as the whole text gives, without
// ever holding the text whole.
TEST_F(BadServiceFilesTest, AHugeBitmapTextConvertsAsAWhole) {
    std::string line;
    for (int i = 0; i < 400; ++i) line += "0x" + std::string(1, "0123456789abcdef"[i % 16]) + "f, ";
    std::string text;
    size_t lines = 0;
    for (; text.size() < (24u << 20); ++lines) text += line + (lines % 3 == 0 ? "\r\n" : "\n");
    WriteFile(dir + "big.txt", text);
    std::string asRead;  // CR LF read as LF
    for (size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) asRead += text[i];
    }
    const std::vector<uint8_t> bytes = ConvertBitmapText(asRead);
    ASSERT_EQ(bytes.size(), lines * 400);
    uint16_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint16_t>(sum + b);
    press(ID_SEND_BITMAP, dir + "big.txt");
    const std::vector<Sent> first = written();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].payload,
              "24," + std::to_string(sum) + "," + std::to_string(bytes.size()) + ",");
    EXPECT_EQ(ReadFile(shell.transfers().file.workFile),
              std::string(bytes.begin(), bytes.end()));
}

// Places a fetch may be pointed at that cannot take a file: nothing starts,
// nothing is sent, the line names the place and says what it is, a pipe is
// not waited on, what is there stays as it was, and no file is left
// behind.
TEST_F(BadServiceFilesTest, FetchesRefuseWhatIsNoFileAndLeaveItAlone) {
    fs::create_directories(dir + "folder");
    WriteFile(dir + "folder/inside.txt", "kept");
    ASSERT_EQ(mkfifo((dir + "pipe").c_str(), 0600), 0);
    fs::create_directory_symlink(dir + "folder", dir + "link-to-folder");
    WriteFile(dir + "locked", "kept");
    fs::permissions(dir + "locked", fs::perms::owner_read);
    struct Case {
        std::string path;
        std::string line;  // empty: "<kind's line><path> cannot be created" + `why`
        std::string why;
        bool rootWritesIt;
    };
    const Case cases[] = {
        {dir + "folder", dir + "folder is a folder.", "", false},
        {dir + "link-to-folder", dir + "link-to-folder is a folder.", "", false},
        {dir + "pipe", "", ": it is a pipe (FIFO), not a file.", false},
        {"/dev/null", "", ": it is a device, not a file.", false},
        {dir + "no/such/folder/x.txt", "The folder " + dir + "no/such/folder does not exist.", "",
         false},
        {dir + "locked", "No permission to write in " + dir + "locked.", "", true},
    };
    const std::vector<std::string> before = Listing(dir);
    for (const FetchKind& kind : kFetches) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.path);
            if (c.rootWritesIt && geteuid() == 0) continue;  // root writes whatever the mode says
            finishRunning();
            ReturnsWithoutWaiting(dir + "pipe", [&] { press(kind.button, c.path); });
            EXPECT_EQ(context().active, 0);
            EXPECT_TRUE(written().empty());
            const std::string line =
                c.line.empty() ? kind.line + c.path + " cannot be created" + c.why : c.line;
            EXPECT_EQ(window.log, std::vector<std::string>{line});
        }
    }
    EXPECT_EQ(ReadFile(dir + "folder/inside.txt"), "kept");
    EXPECT_TRUE(fs::is_fifo(dir + "pipe"));
    EXPECT_TRUE(fs::is_symlink(dir + "link-to-folder"));
    EXPECT_EQ(ReadFile(dir + "locked"), "kept");
    EXPECT_EQ(Listing(dir), before);
    EXPECT_EQ(Listing(dir + "folder"), std::vector<std::string>{"inside.txt"});
}

// Names that need quoting are places like any other: the fetch writes
// there, and the unit's bytes arrive as they were sent.
TEST_F(BadServiceFilesTest, FetchesIntoNamesThatNeedQuoting) {
    for (const std::string name : {"it's \"mine\".prg", "two\nlines.prg", "-rf.prg",
                                   "t\xC3\xA4\xC3\x9F\xE2\x82\xAC.prg", " lead and trail "}) {
        SCOPED_TRACE(name);
        finishRunning();
        press(ID_RECEIVE_PROGRAM, dir + name);
        ASSERT_EQ(context().active, 1);
        unit(RS232_CMD_FILE_GET_BEGIN, "3");
        unit(RS232_CMD_FILE_GET_DATA, std::string("\0\x7E\xFF", 3));
        unit(RS232_CMD_FILE_GET_END);
        EXPECT_EQ(context().outcome, TransferOutcome::Completed);
        EXPECT_EQ(ReadFile(dir + name), std::string("\0\x7E\xFF", 3));
    }
}

}  // namespace
}  // namespace orlant
