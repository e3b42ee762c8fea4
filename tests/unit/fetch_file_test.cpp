// A fetch never spoils the file it replaces: through the shell over a fake
// port, every way a fetch can fail, with a file in its place and without,
// with bytes received and without, leaves that file byte for byte as it
// was and keeps exactly the bytes that arrived as FILE.part (or no file at
// all), named in the log and the end's box; a whole fetch replaces the
// file, through a symbolic link the file it leads to; and the problems of
// the place fetched into say why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ids.h"
#include "platform/posix/posix_desktop.h"
#include "support/sent_frames.h"
#include "support/shell_fixture.h"
#include "support/test_files.h"
#include "transfers/fetch_file.h"

namespace orlant {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadFile;
using test::WriteFile;

class FetchEnds : public test::ShellFixture {
public:
    void SetUp() override {
        dir = ::testing::TempDir() + "fetch-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        fs::create_directories(dir);
        start();
        window.boxAnswers.clear();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir + "ro", fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    void unit(uint16_t code, const std::string& payload = "1") {
        shell.dispatcher().dispatch(test::Packet(code, payload));
    }
    void press(int button, const std::string& path) {
        window.fileAnswers.push_back(path);
        if (button == ID_RECEIVE_PROGRAM) window.textAnswers.push_back(std::string("GAUGE9"));
        shell.onCommand(button);
    }
    // Ends what runs and forgets what was logged and shown.
    void fresh() {
        if (shell.transfers().context.active != 0) shell.service().stopTransfer();
        sentFrames.next(com1->written());
        window.log.clear();
        window.boxes.clear();
        desktop.diskRoom.reset();
    }
    bool logMentions(const std::string& text) const {
        for (const auto& line : window.log) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    const TransferContext& context() { return shell.transfers().context; }

    std::string dir;
    test::SentFrames sentFrames;
};

// What each kind of fetch gets from the unit: its announcement, a piece
// (and the bytes it makes on disk), its end, its refusal.
struct FetchKind {
    const char* name;
    int button;
    uint16_t begin, piece, end, refusal;
    const char* announced;
    const char* pieceText;
    const char* onDisk;
};

const FetchKind kKinds[] = {
    {"settings", ID_RECEIVE_SETTINGS, RS232_CMD_FILE_GET_BEGIN, RS232_CMD_FILE_GET_DATA,
     RS232_CMD_FILE_GET_END, RS232_CMD_FILE_SEND_ERROR, "300", "MODE=2\r\n", "MODE=2\r\n"},
    {"program", ID_RECEIVE_PROGRAM, RS232_CMD_FILE_GET_BEGIN, RS232_CMD_FILE_GET_DATA,
     RS232_CMD_FILE_GET_END, RS232_CMD_FILE_SEND_ERROR, "300", "GAUGE9\r\n", "GAUGE9\r\n"},
    {"NLEC table", ID_NLEC_RECEIVE, RS232_CMD_NLEC_GET_BEGIN, RS232_CMD_NLEC_GET_LINE,
     RS232_CMD_NLEC_GET_END, RS232_CMD_NLEC_SEND_ERROR, "40", "250 0.0011", "250 0.0011\r\n"},
};

// A way a fetch fails, done to the running fetch once the announcement
// (and, in some cases, a piece) has come.
struct FailureCause {
    const char* name;
    bool fileOnly;  // no such end for the NLEC table
    // The end shows a box (the unit's refusal of an NLEC fetch is a halt,
    // without one).
    bool boxed, nlecBoxed;
    std::function<void(const FetchKind&)> act;
    // The disk fills up once what came before `act` is on it.
    bool fillsDisk = false;
};

TEST_F(FetchEnds, EveryFailureLeavesTheFileAndKeepsExactlyWhatArrived) {
    if (!test::HaveDevFull()) GTEST_SKIP() << "no /dev/full to stand for a full disk";
    const FailureCause causes[] = {
        {"the unit's error", false, true, false,
         [this](const FetchKind& k) { unit(k.refusal, "No such program: GAUGE9"); }},
        {"fewer bytes than announced", true, true, true,
         [this](const FetchKind& k) { unit(k.end, "1"); }},
        {"Stop Transfer", false, false, false,
         [this](const FetchKind& k) { shell.onCommand(k.button); }},
        {"the halt (Send NLEC)", false, false, false,
         [this](const FetchKind&) { shell.onCommand(ID_NLEC_SEND_OR_HALT); }},
        {"the retry limit", false, true, true,
         [this](const FetchKind&) {
             for (int i = 0; i < 7; ++i) {
                 clock.advance(501);
                 window.tick();
             }
         }},
        {"a lost port", false, true, true, [this](const FetchKind&) { shell.service().portLost(); }},
        {"a full disk", false, true, true,
         [this](const FetchKind& k) { unit(k.piece, k.pieceText); }, true},
    };
    const std::string old = std::string("the operator's own\0file\r\n", 25);
    for (const FetchKind& kind : kKinds) {
        for (const FailureCause& cause : causes) {
            if (cause.fileOnly && kind.button == ID_NLEC_RECEIVE) continue;
            for (const bool existing : {true, false}) {
                for (const bool someCame : {true, false}) {
                    SCOPED_TRACE(std::string(kind.name) + ", " + cause.name +
                                 (existing ? ", into a file" : ", into a new name") +
                                 (someCame ? ", a piece came" : ", nothing came"));
                    fresh();
                    const std::string target = dir + kind.name + "-target";
                    std::error_code ignored;
                    fs::remove(target, ignored);
                    fs::remove(target + ".part", ignored);
                    // An older part is replaced only by a newer one.
                    if (existing) {
                        WriteFile(target, old);
                        WriteFile(target + ".part", "an older part");
                    }
                    const std::vector<std::string> before = Listing(dir);

                    if (cause.fillsDisk) {
                        desktop.diskRoom = someCame ? std::string(kind.onDisk).size() : 0;
                    }
                    press(kind.button, target);
                    ASSERT_EQ(context().active, 1) << window.log.back();
                    unit(kind.begin, kind.announced);
                    if (someCame) unit(kind.piece, kind.pieceText);
                    cause.act(kind);

                    EXPECT_EQ(context().active, 0);
                    EXPECT_NE(context().outcome, TransferOutcome::Completed);
                    if (existing) {
                        EXPECT_EQ(ReadFile(target), old);
                    } else {
                        EXPECT_FALSE(fs::exists(target));
                    }
                    std::vector<std::string> after = before;
                    const std::string kept = "kept in " + target + ".part.";
                    if (someCame) {
                        EXPECT_EQ(ReadFile(target + ".part"), kind.onDisk);
                        const std::string line =
                            std::to_string(std::string(kind.onDisk).size()) +
                            " bytes received so far are " + kept;
                        EXPECT_TRUE(window.logged(line)) << "no \"" << line << "\"";
                        const bool nlec = kind.button == ID_NLEC_RECEIVE;
                        if (nlec ? cause.nlecBoxed : cause.boxed) {
                            ASSERT_FALSE(window.boxes.empty());
                            EXPECT_NE(window.boxes.back().text.find(line), std::string::npos)
                                << window.boxes.back().text;
                        }
                        if (!existing) after.push_back(fs::path(target + ".part").filename().string());
                        std::sort(after.begin(), after.end());
                    } else {
                        if (existing) {
                            EXPECT_EQ(ReadFile(target + ".part"), "an older part");
                        }
                        EXPECT_FALSE(logMentions("kept in"));
                    }
                    // Nothing else is left: no private file beside the target.
                    EXPECT_EQ(Listing(dir), after);
                }
            }
        }
    }
}

TEST_F(FetchEnds, AWholeFetchReplacesTheFileAsANewFileWouldBeMade) {
    const mode_t mask = ::umask(022);
    WriteFile(dir + "p.prg", "the old program, longer than the new one");
    fs::permissions(dir + "p.prg", fs::perms::owner_read | fs::perms::owner_write);
    press(ID_RECEIVE_PROGRAM, dir + "p.prg");
    unit(RS232_CMD_FILE_GET_BEGIN, "8");
    unit(RS232_CMD_FILE_GET_DATA, "GAUGE9\r\n");
    // The old file stays whole until the new one is.
    EXPECT_EQ(ReadFile(dir + "p.prg"), "the old program, longer than the new one");
    unit(RS232_CMD_FILE_GET_END);
    ::umask(mask);
    EXPECT_EQ(context().outcome, TransferOutcome::Completed);
    EXPECT_EQ(ReadFile(dir + "p.prg"), "GAUGE9\r\n");
    struct stat info{};
    ASSERT_EQ(::stat((dir + "p.prg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "the mode of a new file under umask 022";
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"p.prg"});
    EXPECT_FALSE(logMentions("kept in"));
}

// A symbolic link in the file's place stays a link: the file it leads to is
// replaced, a part is kept beside that file, and a link that leads nowhere
// yet gets its file made where it points.
TEST_F(FetchEnds, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
    fs::create_directories(dir + "real");
    WriteFile(dir + "real/s.ini", "old settings");
    fs::create_symlink("real/s.ini", dir + "s.ini");
    fs::create_symlink(dir + "s.ini", dir + "chain.ini");  // a link to the link
    fs::create_symlink("real/new.ini", dir + "nowhere.ini");
    for (const char* name : {"s.ini", "chain.ini", "nowhere.ini"}) {
        SCOPED_TRACE(name);
        fresh();
        press(ID_RECEIVE_SETTINGS, dir + name);
        unit(RS232_CMD_FILE_GET_BEGIN, "6");
        unit(RS232_CMD_FILE_GET_DATA, std::string("MODE=") + name[0]);
        unit(RS232_CMD_FILE_GET_END);
        EXPECT_EQ(context().outcome, TransferOutcome::Completed);
        EXPECT_TRUE(fs::is_symlink(dir + name));
        EXPECT_EQ(ReadFile(dir + name), std::string("MODE=") + name[0]);
    }
    EXPECT_EQ(fs::read_symlink(dir + "s.ini"), "real/s.ini");
    EXPECT_EQ(ReadFile(dir + "real/s.ini"), "MODE=c");
    EXPECT_EQ(ReadFile(dir + "real/new.ini"), "MODE=n");
    EXPECT_EQ(Listing(dir + "real"), (std::vector<std::string>{"new.ini", "s.ini"}));

    // A failure keeps the part beside the file the link leads to.
    fresh();
    press(ID_RECEIVE_SETTINGS, dir + "s.ini");
    unit(RS232_CMD_FILE_GET_BEGIN, "6");
    unit(RS232_CMD_FILE_GET_DATA, "MOD");
    shell.onCommand(ID_RECEIVE_SETTINGS);  // Stop Transfer
    const std::string part = fs::canonical(dir + "real").string() + "/s.ini.part";
    EXPECT_TRUE(window.logged("3 bytes received so far are kept in " + part + "."));
    EXPECT_EQ(ReadFile(part), "MOD");
    EXPECT_EQ(ReadFile(dir + "real/s.ini"), "MODE=c");
    EXPECT_TRUE(fs::is_symlink(dir + "s.ini"));
}

// The place a fetch is pointed at, when it cannot take the file, is named
// with what is wrong with it; a full disk says so with the system's words.
// (A missing folder, a folder and a read-only file: BadServiceFilesTest.)
TEST_F(FetchEnds, AProblemOfThePlaceSaysWhy) {
    fs::create_directories(dir + "ro");
    fs::permissions(dir + "ro", fs::perms::owner_read | fs::perms::owner_exec);
    if (geteuid() != 0) {  // root writes in any folder, whatever its mode says
        press(ID_RECEIVE_SETTINGS, dir + "ro/s.ini");
        EXPECT_EQ(context().active, 0);
        EXPECT_EQ(window.log, std::vector<std::string>{"No permission to write in " + dir + "ro."});
        EXPECT_TRUE(Listing(dir + "ro").empty());
    }
    if (!test::HaveDevFull()) GTEST_SKIP() << "no /dev/full to stand for a full disk";
    for (const FetchKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        fresh();
        const std::string target = dir + kind.name;
        desktop.diskRoom = 0;
        press(kind.button, target);
        unit(kind.begin, kind.announced);
        unit(kind.piece, kind.pieceText);
        const std::string text =
            "The disk is full: " + target + ": No space left on device. The transfer is stopped.";
        EXPECT_EQ(window.log.back(), text);
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0].text, text);
        EXPECT_EQ(window.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(context().outcome, TransferOutcome::Failed);
    }
}

// A fetch still open when the program ends keeps its part too.
TEST(FetchFile, OneOpenAtTheEndKeepsItsPart) {
    struct Folder {
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        std::string path;
    } folder{::testing::TempDir() + "fetch-end-" + std::to_string(::getpid()) + "/"};
    const std::string& dir = folder.path;
    fs::create_directories(dir);
    PosixDesktop desktop;
    {
        FetchFile fetch;
        ASSERT_FALSE(fetch.open(desktop, dir + "t.txt").isError());
        ASSERT_FALSE(fetch.write("0 0.0000\r\n", 10).isError());
    }
    EXPECT_EQ(ReadFile(dir + "t.txt.part"), "0 0.0000\r\n");
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"t.txt.part"});
}

}  // namespace
}  // namespace orlant
