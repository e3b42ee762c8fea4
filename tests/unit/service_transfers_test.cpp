// The service transfers through the shell over a fake port: what each
// start sends, how each answer of the unit is taken, every end with its
// texts, and the stops. The unit's frames are handed to the dispatcher as
// the receiver would post them; what the program writes is read back from
// the fake port as frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ids.h"
#include "support/scoped_env.h"
#include "support/sent_frames.h"
#include "support/shell_fixture.h"
#include "support/test_files.h"
#include "transfers/bitmap_text.h"
#include "transfers/text_file.h"

namespace orlant {
namespace {

using test::Packet;
using test::ReadFile;
using test::Sent;
using test::ShellFixture;
using test::WriteFile;

class ServiceTransfersTest : public ShellFixture {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "transfers-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::string mkdir = "mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(mkdir.c_str()), 0);
        tmpdir.emplace("TMPDIR", dir);
        start();
        window.boxAnswers.clear();
    }
    void TearDown() override {
        tmpdir.reset();
        std::string rm = "rm -rf '" + dir + "'";
        [[maybe_unused]] int ignored = std::system(rm.c_str());
    }
    // Frames the program wrote since the last call, decoded.
    std::vector<Sent> sent() { return sentFrames.next(com1->written()); }
    void unit(uint16_t code, const std::string& payload = "1") {
        shell.dispatcher().dispatch(Packet(code, payload));
    }
    void press(int id, std::optional<std::string> file) {
        window.fileAnswers.push_back(std::move(file));
        shell.onCommand(id);
    }
    const TransferContext& context() { return shell.transfers().context; }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> texts;
        for (const auto& b : window.boxes) texts.push_back(b.text);
        return texts;
    }

    std::string dir;
    std::optional<test::ScopedEnv> tmpdir;
    test::SentFrames sentFrames;
};

TEST_F(ServiceTransfersTest, NlecSendPiecesTheTextAndEndsOnTheUnitsSum) {
    // CR LF read as LF, a 600-character line in two pieces, a piece that
    // starts with a zero byte not sent, a last line without its line end.
    const std::string line600(600, 'n');
    WriteFile(dir + "t.txt", "a1\r\n" + line600 + "\r\n" + std::string("\0zz\n", 4) + "end");
    press(ID_NLEC_SEND_OR_HALT, dir + "t.txt");
    const std::string text = "a1\n" + line600 + "\nend";
    uint32_t sum = 0;
    for (unsigned char c : text) sum += c;
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_NLEC_SEND_BEGIN, std::to_string(sum & 0xFFFF)}}));
    EXPECT_EQ(window.texts[ID_NLEC_SEND_OR_HALT], "Stop Transfer");
    EXPECT_TRUE(window.logged("Sending NLEC..."));
    EXPECT_EQ(window.stripUpper, text.size());
    for (int i = 0; i < 5; ++i) unit(i == 0 ? RS232_CMD_NLEC_SEND_BEGIN : RS232_CMD_NLEC_SEND_LINE);
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_NLEC_SEND_LINE, "a1\n"},
                                         {RS232_CMD_NLEC_SEND_LINE, line600.substr(0, 511)},
                                         {RS232_CMD_NLEC_SEND_LINE, line600.substr(511) + "\n"},
                                         {RS232_CMD_NLEC_SEND_LINE, "end"},
                                         {RS232_CMD_NLEC_SEND_END, "1"}}));
    EXPECT_EQ(window.stripPosition, text.size());
    unit(RS232_CMD_NLEC_SEND_END, std::to_string(sum + 65536));  // matches in its low 16 bits
    EXPECT_EQ(context().active, 0);
    EXPECT_EQ(context().outcome, TransferOutcome::Completed);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"NLEC Transfer completed in 0 seconds."});
    EXPECT_EQ(window.texts[ID_NLEC_SEND_OR_HALT], "Send NLEC");
    EXPECT_FALSE(window.stripShown);
}

TEST_F(ServiceTransfersTest, NlecChecksumAnswersThatDoNotMatch) {
    WriteFile(dir + "t.txt", "ab\n");  // sum 97 + 98 + 10 = 205
    for (const std::string& answer : std::vector<std::string>{"206", "x", std::string(128, '5'), "-205"}) {
        SCOPED_TRACE(answer.substr(0, 8));
        window.boxes.clear();
        press(ID_NLEC_SEND_OR_HALT, dir + "t.txt");
        unit(RS232_CMD_NLEC_SEND_BEGIN);
        unit(RS232_CMD_NLEC_SEND_LINE);
        unit(RS232_CMD_NLEC_SEND_END, answer);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Nlec Checksum Failure."});
        EXPECT_EQ(context().outcome, TransferOutcome::Failed);
    }
}

TEST_F(ServiceTransfersTest, NlecFetchWritesCrLfLinesAndStopsAtTheLastLine) {
    press(ID_NLEC_RECEIVE, dir + "got.txt");
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_NLEC_GET_BEGIN, "1"}}));
    unit(RS232_CMD_NLEC_GET_BEGIN, "3");
    EXPECT_EQ(window.stripUpper, 3u);
    unit(RS232_CMD_NLEC_GET_LINE, "first");
    unit(RS232_CMD_NLEC_GET_LINE, std::string("cut\0here", 8));
    unit(RS232_CMD_NLEC_GET_END, "last");
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_NLEC_GET_LINE, "1"},
                                         {RS232_CMD_NLEC_GET_LINE, "1"},
                                         {RS232_CMD_NLEC_GET_LINE, "1"}}));
    EXPECT_EQ(ReadFile(dir + "got.txt"), "first\r\ncut\r\nlast\r\n");
    EXPECT_EQ(context().outcome, TransferOutcome::Completed);
    EXPECT_EQ(window.texts[ID_NLEC_RECEIVE], "Get NLEC");
}

TEST_F(ServiceTransfersTest, TheUnitsNlecErrorHaltsAndAnErrorWithNothingRunningStartsNothing) {
    WriteFile(dir + "t.txt", "ab\n");
    press(ID_NLEC_SEND_OR_HALT, dir + "t.txt");
    unit(RS232_CMD_NLEC_SEND_ERROR);
    EXPECT_TRUE(window.logged("NLEC Transfer error."));
    EXPECT_TRUE(window.logged("Nlec transfer halted."));
    EXPECT_EQ(context().active, 0);
    EXPECT_EQ(context().outcome, TransferOutcome::Refused);
    EXPECT_EQ(window.texts[ID_NLEC_SEND_OR_HALT], "Send NLEC");
    window.calls.clear();
    unit(RS232_CMD_NLEC_SEND_ERROR);
    for (const std::string& call : window.calls) EXPECT_NE(call.rfind("open dialog", 0), 0u);
}

TEST_F(ServiceTransfersTest, FileSendChunksAndTheUnitsSumDecides) {
    std::string bytes(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    WriteFile(dir + "s.bin", bytes);
    uint32_t sum = 0;
    for (unsigned char c : bytes) sum += c;
    press(ID_SEND_SETTINGS, dir + "s.bin");
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_FILE_SEND_BEGIN,
                                          "25," + std::to_string(sum & 0xFFFF) + ",300,"}}));
    EXPECT_TRUE(window.logged("Sending Settings..."));
    for (int i = 0; i < 4; ++i) unit(i == 0 ? RS232_CMD_FILE_SEND_BEGIN : RS232_CMD_FILE_SEND_DATA);
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_FILE_SEND_DATA, bytes.substr(0, 128)},
                                         {RS232_CMD_FILE_SEND_DATA, bytes.substr(128, 128)},
                                         {RS232_CMD_FILE_SEND_DATA, bytes.substr(256)},
                                         {RS232_CMD_FILE_SEND_END, "1"}}));
    EXPECT_EQ(window.stripPosition, 300u);
    unit(RS232_CMD_FILE_SEND_END, std::to_string(sum & 0xFFFF));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Transfer of settings sucessfully completed."});
    EXPECT_EQ(context().outcome, TransferOutcome::Completed);
    // A wrong sum from the unit is the kind's failure.
    window.boxes.clear();
    press(ID_SEND_PROGRAM, dir + "s.bin");
    for (int i = 0; i < 4; ++i) unit(i == 0 ? RS232_CMD_FILE_SEND_BEGIN : RS232_CMD_FILE_SEND_DATA);
    unit(RS232_CMD_FILE_SEND_END, "1");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Program transfer failure."});
    EXPECT_EQ(context().outcome, TransferOutcome::Failed);
}

TEST_F(ServiceTransfersTest, TheUnitsFileErrorDuringAndAfterASend) {
    WriteFile(dir + "s.bin", "abc");
    press(ID_SEND_SETTINGS, dir + "s.bin");
    unit(RS232_CMD_FILE_SEND_ERROR, "Storage full");
    for (const char* line : {"Settings Transfer error.", "Settings transfer halted.", "Storage full"}) {
        EXPECT_TRUE(window.logged(line)) << line;
    }
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Settings transfer failure."});
    EXPECT_EQ(window.texts[ID_SEND_SETTINGS], "Send Settings");
    window.log.clear();
    window.boxes.clear();
    unit(RS232_CMD_FILE_SEND_ERROR, "late");
    EXPECT_EQ(window.log,
              (std::vector<std::string>{"Settings Transfer error.", "Settings transfer failure."}));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Settings transfer failure."});
}

TEST_F(ServiceTransfersTest, FileFetchAsksByKindAndNameAndChecksTheAnnouncedSize) {
    window.textAnswers.push_back(std::string("PART7"));
    press(ID_RECEIVE_PROGRAM, dir + "p.bin");
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_FILE_GET_BEGIN, "26PART7"}}));
    EXPECT_TRUE(window.logged("Getting Binary file..."));
    unit(RS232_CMD_FILE_GET_BEGIN, "5");
    unit(RS232_CMD_FILE_GET_DATA, "abcd");
    unit(RS232_CMD_FILE_GET_DATA, "e");
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_FILE_GET_DATA, "1"},
                                         {RS232_CMD_FILE_GET_DATA, "26"},
                                         {RS232_CMD_FILE_GET_DATA, "26"}}));
    EXPECT_EQ(window.stripPosition, 4u) << "a chunk of one byte leaves the strip";
    unit(RS232_CMD_FILE_GET_END);
    EXPECT_EQ(ReadFile(dir + "p.bin"), "abcde");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Transfer of program sucessfully completed."});

    // Fewer bytes than announced is no success; what came is kept as a
    // part.
    window.boxes.clear();
    press(ID_RECEIVE_SETTINGS, dir + "s.bin");
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_FILE_GET_BEGIN, "25"}}));
    unit(RS232_CMD_FILE_GET_BEGIN, "10");
    unit(RS232_CMD_FILE_GET_DATA, "abc");
    unit(RS232_CMD_FILE_GET_END);
    const std::string kept = "3 bytes received so far are kept in " + dir + "s.bin.part.";
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Settings transfer failure.  " + kept});
    EXPECT_TRUE(window.logged("Received 3 bytes; the unit announced 10."));
    EXPECT_TRUE(window.logged(kept));
    EXPECT_EQ(ReadFile(dir + "s.bin.part"), "abc");
    EXPECT_FALSE(std::ifstream(dir + "s.bin").good());
    EXPECT_EQ(context().outcome, TransferOutcome::Failed);
}

TEST_F(ServiceTransfersTest, CancelledOrEmptyProgramNameStartsNothing) {
    for (std::optional<std::string> name : {std::optional<std::string>(), std::optional<std::string>("")}) {
        window.textAnswers.push_back(name);
        shell.onCommand(ID_RECEIVE_PROGRAM);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(context().active, 0);
    }
}

// A front end that names the file (and the program) starts the transfer
// with them: no dialog and no prompt is shown; what it leaves out is asked.
TEST_F(ServiceTransfersTest, ATransferStartedWithItsFileAndNameAsksForNothing) {
    shell.startTransfer(ID_RECEIVE_PROGRAM, {dir + "named.bin", "PART7"});
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_FILE_GET_BEGIN, "26PART7"}}));
    EXPECT_TRUE(std::none_of(window.calls.begin(), window.calls.end(), [](const std::string& call) {
        return call.find("dialog") != std::string::npos || call.find("prompt") != std::string::npos;
    }));
    unit(RS232_CMD_FILE_GET_BEGIN, "2");
    unit(RS232_CMD_FILE_GET_DATA, "ok");
    unit(RS232_CMD_FILE_GET_END);
    EXPECT_EQ(ReadFile(dir + "named.bin"), "ok");
    sent();

    // The name left out is asked; the file given is still used.
    window.textAnswers.push_back(std::string("P2"));
    shell.startTransfer(ID_RECEIVE_PROGRAM, {dir + "asked.bin", ""});
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_FILE_GET_BEGIN, "26P2"}}));
    EXPECT_TRUE(window.textAnswers.empty()) << "the prompt was not shown";
    shell.service().stopTransfer();

    // The file it was started with is not used again by a later start.
    window.calls.clear();
    shell.onCommand(ID_RECEIVE_SETTINGS);
    EXPECT_TRUE(std::any_of(window.calls.begin(), window.calls.end(), [](const std::string& call) {
        return call.find("save dialog") != std::string::npos;
    }));
}

// The running transfer's own button, reading "Stop Transfer", and "Send
// NLEC" during any transfer: each ends it, keeps what was received as a
// part, and nothing the unit sends later is written or answered.
TEST_F(ServiceTransfersTest, StopAndHaltEndTheTransferForGood) {
    struct Case {
        const char* name;
        int start;
        int stop;
        const char* haltLine;
        const char* caption;
    };
    const Case cases[] = {
        {"stop a settings fetch", ID_RECEIVE_SETTINGS, ID_RECEIVE_SETTINGS, "Settings transfer halted.",
         "Get Settings"},
        {"halt a settings fetch", ID_RECEIVE_SETTINGS, ID_NLEC_SEND_OR_HALT, "Nlec transfer halted.",
         "Get Settings"},
        {"stop an NLEC fetch", ID_NLEC_RECEIVE, ID_NLEC_RECEIVE, "Nlec transfer halted.", "Get NLEC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.log.clear();
        window.boxes.clear();
        const std::string path = dir + c.name;
        press(c.start, path);
        const bool nlec = c.start == ID_NLEC_RECEIVE;
        unit(nlec ? RS232_CMD_NLEC_GET_BEGIN : RS232_CMD_FILE_GET_BEGIN, "9");
        unit(nlec ? RS232_CMD_NLEC_GET_LINE : RS232_CMD_FILE_GET_DATA, "part");
        sent();
        const int beeps = window.beeps;
        shell.onCommand(c.stop);
        EXPECT_EQ(context().active, 0);
        EXPECT_EQ(context().outcome, TransferOutcome::Halted);
        EXPECT_TRUE(window.logged(c.haltLine));
        EXPECT_EQ(window.texts[c.start], c.caption);
        EXPECT_FALSE(window.stripShown);
        EXPECT_EQ(window.beeps, beeps + 1);
        EXPECT_TRUE(window.fileAnswers.empty());
        // Late frames: nothing written, nothing answered, no success.
        unit(nlec ? RS232_CMD_NLEC_GET_LINE : RS232_CMD_FILE_GET_DATA, "more");
        unit(nlec ? RS232_CMD_NLEC_GET_END : RS232_CMD_FILE_GET_END, "end");
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(window.boxes.empty());
        EXPECT_EQ(ReadFile(path + ".part"), nlec ? "part\r\n" : "part");
        EXPECT_FALSE(std::ifstream(path).good());
        EXPECT_FALSE(window.stripShown);
    }
}

TEST_F(ServiceTransfersTest, ABitmapIsConvertedIntoAPrivateWorkFileAndTheSourceIsLeftAlone) {
    // A source that happens to be called bitmap.bin, in the current directory.
    const std::string here = dir + "cwd/";
    ASSERT_EQ(std::system(("mkdir -p '" + here + "'").c_str()), 0);
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(here.c_str()), 0);
    WriteFile("bitmap.bin", "0x1F, 0xa0, 0XFF\r\n");
    press(ID_SEND_BITMAP, std::string("bitmap.bin"));
    EXPECT_EQ(ReadFile("bitmap.bin"), "0x1F, 0xa0, 0XFF\r\n");
    const std::string work = shell.transfers().file.workFile;
    EXPECT_EQ(work.rfind(dir, 0), 0u) << "in the private temporary directory: " << work;
    EXPECT_EQ(ReadFile(work), "\x1F\xA0");
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_FILE_SEND_BEGIN, "24,191,2,"}}));
    // The unit's error closes the file; the work file goes, the source stays.
    unit(RS232_CMD_FILE_SEND_ERROR, "x");
    EXPECT_FALSE(std::ifstream(work).good());
    EXPECT_TRUE(std::ifstream("bitmap.bin").good());
    ASSERT_EQ(::chdir(old), 0);
}

// However a bitmap send ends, its work file goes with it, so a program
// holds at most one and none once it has ended: the unit's confirmation or
// a wrong sum, the unit's error, Stop Transfer, a lost port, or the next
// transfer of another kind started before the unit answered.
TEST_F(ServiceTransfersTest, EveryEndOfABitmapSendRemovesItsWorkFile) {
    WriteFile(dir + "logo.txt", "0x1F, 0xa0\r\n");
    const auto workFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("bitmap.bin.", 0) == 0) names.push_back(name);
        }
        return names;
    };
    const auto sendAll = [&] {
        unit(RS232_CMD_FILE_SEND_BEGIN);
        unit(RS232_CMD_FILE_SEND_DATA);
    };
    struct Case {
        const char* how;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"confirmed", [&] { sendAll(); unit(RS232_CMD_FILE_SEND_END, "191"); }},
        {"a wrong sum", [&] { sendAll(); unit(RS232_CMD_FILE_SEND_END, "7"); }},
        {"the unit's error", [&] { unit(RS232_CMD_FILE_SEND_ERROR, "Storage full"); }},
        {"Stop Transfer", [&] { shell.onCommand(ID_SEND_BITMAP); }},
        {"a lost port", [&] { shell.service().portLost(); }},
        {"a settings fetch started", [&] { press(ID_RECEIVE_SETTINGS, dir + "s.bin"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        press(ID_SEND_BITMAP, dir + "logo.txt");
        ASSERT_EQ(workFiles().size(), 1u);
        c.end();
        if (context().active != 0) shell.service().stopTransfer();
        EXPECT_EQ(workFiles(), std::vector<std::string>{});
        sent();
    }
}

// A bitmap text without a single value is an empty bitmap: announced as 0
// bytes with sum 0, and done when the unit's sum is 0 too.
TEST_F(ServiceTransfersTest, ABitmapTextWithoutValuesSendsAnEmptyFile) {
    WriteFile(dir + "blank.txt", "no values here\r\n");
    press(ID_SEND_BITMAP, dir + "blank.txt");
    const std::string work = shell.transfers().file.workFile;
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(ReadFile(work), "");
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_FILE_SEND_BEGIN, "24,0,0,"}}));
    unit(RS232_CMD_FILE_SEND_BEGIN);
    EXPECT_EQ(sent(), (std::vector<Sent>{{RS232_CMD_FILE_SEND_END, "1"}}));
    unit(RS232_CMD_FILE_SEND_END, "0");
    EXPECT_EQ(context().outcome, TransferOutcome::Completed);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Bitmap Transfer sucessfully completed."});
}

TEST_F(ServiceTransfersTest, FilesThatCannotBeOpenedStartNothingAndSaySo) {
    press(ID_SEND_SETTINGS, dir + "missing.bin");
    EXPECT_TRUE(window.logged("The file " + dir + "missing.bin cannot be opened."));
    press(ID_RECEIVE_SETTINGS, dir + "no/such/dir/s.bin");
    EXPECT_TRUE(window.logged("The folder " + dir + "no/such/dir does not exist."));
    press(ID_NLEC_SEND_OR_HALT, dir);  // a directory
    EXPECT_TRUE(window.logged("The NLEC file " + dir + " cannot be opened: it is a folder, not a file."));
    press(ID_SEND_SETTINGS, std::nullopt);  // cancelled
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(context().active, 0);
    EXPECT_EQ(context().outcome, TransferOutcome::None);
}

// ---------------------------------------------------------------------------

TEST(BitmapText, HexValuesAfterALowerCaseX) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"0x1F, 0xa0, 0XFF", {0x1F, 0xA0}},           // upper-case X marks nothing
        {"0x1, 0x2\n", {0x10}},                       // 1 and the 0 of 0x2 form a byte
        {"0x\n1F\n", {}},                             // split across lines: no byte
        {"x00 xff xFg\nx7", {0x00, 0xFF}},            // g is skipped, x7 has no low digit
        {"no values here", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertBitmapText(c.text), c.bytes) << c.text;
        // Fed in two pieces cut anywhere (as a long line is read), the
        // same bytes.
        const std::string text = c.text;
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            BitmapTextConverter converter;
            std::vector<uint8_t> bytes;
            converter.convert(text.substr(0, cut), bytes);
            converter.convert(text.substr(cut), bytes);
            EXPECT_EQ(bytes, c.bytes) << c.text << " cut at " << cut;
        }
    }
}

TEST(TextFile, CrLfReadsAsLfAndCtrlZEndsTheText) {
    struct Case {
        std::string disk;
        std::vector<std::string> pieces;  // of at most 4 characters
    };
    const Case cases[] = {
        {"ab\r\ncd\r\n", {"ab\n", "cd\n"}},
        {"a\rb\n", {"a\rb\n"}},                      // a lone CR stays
        {"abcdefg\n", {"abcd", "efg\n"}},            // a long line in pieces
        {"abc\rd\n", {"abc\r", "d\n"}},              // a CR at a piece's end
        {std::string("abcd\x1A" "ef", 7), {"abcd"}},  // Ctrl-Z after a full piece
        {std::string("ab\x1A" "cd", 5), {"ab"}},     // Ctrl-Z ends the text
        {"x\r", {"x\r"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(c.disk.data(), 1, c.disk.size(), f);
        std::rewind(f);
        // A reader made afresh for each piece goes on where the last stopped.
        std::vector<std::string> pieces;
        std::string piece;
        while (TextReader(f).nextPiece(piece, 4)) pieces.push_back(piece);
        EXPECT_EQ(pieces, c.pieces) << c.disk;
        std::fclose(f);
    }
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(WriteText(f, "a\nb\n\nc", 6));
    std::rewind(f);
    char back[16] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back, f), 9u);
    EXPECT_EQ(std::string(back, 9), "a\r\nb\r\n\r\nc");
    std::fclose(f);
}

}  // namespace
}  // namespace orlant
