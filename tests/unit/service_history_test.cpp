// The service history: the line as written (its keys in order, every value,
// the time in UTC), and the line each operation on a unit appends when it
// ends, through the shell over a fake port: every end of every transfer,
// code 19 answered, unanswered, cut short; nothing for what never reached
// the unit; nothing with --no-history or History=0; a history that cannot
// be written said once while the operations go on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/port_selection.h"
#include "cli/json_reader.h"
#include "link/transmitter.h"
#include "model/service_history.h"
#include "model/sha256.h"
#include "platform/ids.h"
#include "support/scoped_env.h"
#include "support/shell_fixture.h"
#include "support/test_files.h"
#include "version.h"

namespace orlant {
namespace {

using cli::JsonValue;
using test::Packet;
using test::ReadFile;
using test::WriteFile;

// The sixteen keys every history line must carry, in this order; ExpectLine compares a read line's
// member names against this list, so a key added, dropped or moved fails every operation case.
const std::vector<std::string> kKeys = {
    "time", "version", "frontEnd", "computer", "com",   "device",  "adapterSerial", "unit",
    "command", "image", "file",   "bytes",    "seconds", "resends", "result",       "message"};

// Lowercase hex SHA-256 of a string's bytes, used to check the sha256 member that file and image
// facts carry.
std::string Sha(const std::string& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }

// --- the line -------------------------------------------------------------------

TEST(HistoryLineTest, EveryKeyInItsOrderWithItsValue) {
    // 1797182670125 ms after the epoch is rendered below as 2026-12-13T17:24:30.125Z: the last
    // three digits become the milliseconds.
    HistoryStamp stamp{1797182670125, "1.1.0", "cli", "bench-pc",
                       PortFacts{3, "/dev/ttyUSB0", "A50285BI"}, "U-7"};
    HistoryEntry entry;
    entry.command = "get settings";
    // The name holds double quotes, which the expected line shows escaped as \" inside the JSON
    // string.
    entry.file = FileFacts{"set \"1\".bin", 12, Sha("twelve bytes")};
    entry.bytes = 12;
    // Seconds are written with three decimals, so 1.5 appears as 1.500.
    entry.seconds = 1.5;
    entry.resends = 2;
    entry.result = Result::RetryLimit;
    entry.message = "Binary Test transfer failure. Retry count exceeded.";
    // No image was set, so the expected line carries "image": null between command and file.
    EXPECT_EQ(HistoryLine(stamp, entry),
              "{\"time\": \"2026-12-13T17:24:30.125Z\", \"version\": \"1.1.0\", \"frontEnd\": "
              "\"cli\", \"computer\": \"bench-pc\", \"com\": 3, \"device\": \"/dev/ttyUSB0\", "
              "\"adapterSerial\": \"A50285BI\", \"unit\": \"U-7\", \"command\": \"get settings\", "
              "\"image\": null, \"file\": {\"name\": \"set \\\"1\\\".bin\", \"size\": 12, "
              "\"sha256\": \"" + Sha("twelve bytes") + "\"}, \"bytes\": 12, \"seconds\": 1.500, "
              "\"resends\": 2, \"result\": \"retry limit\", \"message\": \"Binary Test transfer "
              "failure. Retry count exceeded.\"}");
}

TEST(HistoryLineTest, WhatIsUnknownIsNullAndEveryLineIsJsonInUtf8) {
    // No port facts and a zero time: the port's three members must come out as null, not as empty
    // strings or zeros.
    HistoryStamp stamp{0, "1.1.0", "window", "", std::nullopt, ""};
    HistoryEntry entry;
    entry.command = "download";
    entry.image = FileFacts{"software", 3, Sha("abc")};
    entry.result = Result::PortLost;
    // A name in Latin-1 and a control character: escaped, still UTF-8.
    entry.message = std::string("caf\xe9\x01");
    const std::string line = HistoryLine(stamp, entry);
    EXPECT_NE(line.find("\"com\": null, \"device\": null, \"adapterSerial\": null"),
              std::string::npos)
        << line;
    // Neither file nor bytes was set on the entry, so both are written as null.
    EXPECT_NE(line.find("\"file\": null, \"bytes\": null"), std::string::npos) << line;
    // Parsing with the program's own reader proves the line is well-formed JSON, not just that
    // substrings match.
    const std::optional<JsonValue> read = cli::ReadJson(line);
    ASSERT_TRUE(read) << line;
    EXPECT_EQ(read->textOf("message"), "caf\xc3\xa9\x01");
    EXPECT_EQ(read->member("image")->textOf("sha256"), Sha("abc"));
}

TEST(HistoryLineTest, TimesInUtc) {
    // 2000 is divisible by 400 and so has a 29 February; 2100 is divisible by 100 but not 400, so
    // its day after 28 February is 1 March; -1 must fall back to the previous day rather than
    // round toward the epoch.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1797182670000, "2026-12-13T17:24:30.000Z"},
        {1709251199999, "2024-02-29T23:59:59.999Z"},  // a leap day's last moment
        {1709251200000, "2024-03-01T00:00:00.000Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},   // a century that leaps
        {4107542400000, "2100-03-01T00:00:00.000Z"},  // one that does not
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(UtcText(ms), text) << ms;
}

// --- every end through the shell ------------------------------------------------

class HistoryTest : public test::ShellFixture {
protected:
    HistoryTest() = default;
    // Lets a derived fixture hand the shell its own author, as the no-history and command-line
    // fixtures below do.
    explicit HistoryTest(HistoryAuthor author) : ShellFixture(std::move(author)) {}
    void SetUp() override {
        // The folder name joins the process id and the test's name, so concurrent runs and
        // separate tests never share files.
        dir = ::testing::TempDir() + "history-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        // TMPDIR names the test's folder while it runs; TearDown resets it before removing that
        // folder.
        tmpdir.emplace("TMPDIR", dir);
    }
    void TearDown() override {
        tmpdir.reset();
        // The removal's result is ignored: a folder left behind does not fail the test.
        [[maybe_unused]] int ignored = std::system(("rm -rf '" + dir + "'").c_str());
    }
    // A frame of the unit, as the receive thread posts it to the window.
    void unit(uint16_t code, const std::string& payload = "1") {
        // The frame is wrapped as the receive thread would post it; the default payload is "1".
        shell.onMessage(PostedMessage{MSG_FRAME_RECEIVED, 0, 0,
                                      std::make_shared<ReceivedFrame>(Packet(code, payload))});
    }
    void press(int id, std::optional<std::string> file) {
        // The file dialog's answer is queued before the command so the dialog the command opens
        // finds it; std::nullopt stands for a cancelled dialog.
        window.fileAnswers.push_back(std::move(file));
        shell.onCommand(id);
    }
    void portLost() {
        shell.onMessage(PostedMessage{MSG_PORT_LOST, 0, 0, std::make_shared<LostDevice>(com1)});
    }
    // The unit leaves every frame unanswered until the transfer gives up.
    void silence() {
        // Runs at most LINK_MAX_RESENDS + 1 rounds and stops as soon as no transfer is active;
        // each round moves the clock one tick past the reply timeout, so the first
        // LINK_MAX_RESENDS timeouts each cause a resend and the next one gives up.
        for (int i = 0; i <= LINK_MAX_RESENDS && shell.transfers().context.active != 0; ++i) {
            clock.advance(LINK_REPLY_TIMEOUT_MS + TICK_MS);
            window.tick();
        }
    }
    // The lines written since `before`, read.
    std::vector<JsonValue> since(size_t before) {
        std::vector<JsonValue> read;
        // The recording history keeps every line written, so indices below `before` belong to
        // earlier cases and are skipped.
        const std::vector<std::string> lines = history.taken();
        for (size_t i = before; i < lines.size(); ++i) {
            std::optional<JsonValue> line = cli::ReadJson(lines[i]);
            // A line that does not parse fails the test but is left out, so the remaining lines
            // are still checked.
            EXPECT_TRUE(line) << lines[i];
            if (line) read.push_back(std::move(*line));
        }
        return read;
    }

    std::string dir;
    std::optional<test::ScopedEnv> tmpdir;
};

// What one operation's line must say besides what every line says.
struct Expected {
    const char* command;
    const char* result;
    std::string message;
    // No value means the line must carry null for bytes.
    std::optional<int64_t> bytes;
    // The file: its name, and the bytes whose size and SHA-256 it gives.
    std::optional<std::pair<std::string, std::string>> file;
    int resends = 0;
};

// Checks the members that every line shares, fixed by the fixture's stamp (front end "window",
// computer "bench-pc", COM1 on /dev/fake1, no adapter serial, empty unit, no image), then those of
// the operation.
void ExpectLine(const JsonValue& line, const Expected& want) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : line.members) keys.push_back(key);
    EXPECT_EQ(keys, kKeys);
    EXPECT_EQ(line.textOf("time"), "2026-12-13T17:24:30.000Z");
    EXPECT_EQ(line.textOf("version"), ORLANT_VERSION);
    EXPECT_EQ(line.textOf("frontEnd"), "window");
    EXPECT_EQ(line.textOf("computer"), "bench-pc");
    EXPECT_EQ(line.member("com")->number, 1);
    EXPECT_EQ(line.textOf("device"), "/dev/fake1");
    EXPECT_EQ(line.member("adapterSerial")->kind, JsonValue::Kind::Null);
    EXPECT_EQ(line.textOf("unit"), "");
    EXPECT_EQ(line.textOf("command"), want.command);
    EXPECT_EQ(line.member("image")->kind, JsonValue::Kind::Null);
    EXPECT_EQ(line.textOf("result"), want.result);
    EXPECT_EQ(line.textOf("message"), want.message);
    EXPECT_EQ(line.member("resends")->number, want.resends);
    const JsonValue* bytes = line.member("bytes");
    if (want.bytes) {
        EXPECT_EQ(bytes->number, *want.bytes);
    } else {
        EXPECT_EQ(bytes->kind, JsonValue::Kind::Null);
    }
    const JsonValue* file = line.member("file");
    if (!want.file) {
        EXPECT_EQ(file->kind, JsonValue::Kind::Null);
        // With no file expected, the file member must be null and there is nothing more to
        // compare.
        return;
    }
    // ASSERT rather than EXPECT, so the member reads below never run on a non-object.
    ASSERT_EQ(file->kind, JsonValue::Kind::Object);
    EXPECT_EQ(file->textOf("name"), want.file->first);
    // For t.txt this is 3, the size of "ab\n" as sent, not the 4 bytes of "ab\r\n" on disk.
    EXPECT_EQ(file->member("size")->number, want.file->second.size());
    EXPECT_EQ(file->textOf("sha256"), Sha(want.file->second));
}

struct EndCase {
    const char* name;
    std::function<void()> run;  // starts the operation and ends it
    Expected want;
};

TEST_F(HistoryTest, EachEndOfEachOperationWritesItsOneLine) {
    start();
    const std::string kept = " bytes received so far are kept in ";
    const std::string lostBox = "The transfer did not complete: the port was lost.  ";
    const std::string lostAdvice =
        "Check the cable and the adapter, select the port again, then start the transfer again.";
    // 205 is the sum the unit answers with in the completing case; the next case answers 206 to
    // force the checksum failure.
    WriteFile(dir + "t.txt", "ab\r\n");  // sent as "ab\n": 97 + 98 + 10 = 205
    WriteFile(dir + "set.bin", "x=1\n");  // 120 + 61 + 49 + 10 = 240
    // The text is turned into the bytes 1, 2 and 255; the record names logo.txt but sizes and
    // hashes those three bytes.
    WriteFile(dir + "logo.txt", "0x01, 0x02,\r\n0xff");  // 1 + 2 + 255 = 258
    WriteFile(dir + "p.prg", "DEMO\n");
    const EndCase cases[] = {
        {"nlec send completed",
         [&] {
             press(ID_NLEC_SEND_OR_HALT, dir + "t.txt");
             unit(RS232_CMD_NLEC_SEND_BEGIN);
             unit(RS232_CMD_NLEC_SEND_LINE);
             unit(RS232_CMD_NLEC_SEND_END, "205");
         },
         {"nlec send", "done", "NLEC Transfer completed in 0 seconds.", 3,
          std::make_pair(dir + "t.txt", "ab\n")}},
        {"nlec send whose sum differs",
         [&] {
             press(ID_NLEC_SEND_OR_HALT, dir + "t.txt");
             unit(RS232_CMD_NLEC_SEND_BEGIN);
             unit(RS232_CMD_NLEC_SEND_LINE);
             unit(RS232_CMD_NLEC_SEND_END, "206");
         },
         {"nlec send", "failed", "Nlec Checksum Failure.", 3, std::make_pair(dir + "t.txt", "ab\n")}},
        {"nlec send refused",
         [&] {
             press(ID_NLEC_SEND_OR_HALT, dir + "t.txt");
             // Refused before any line was sent: bytes is 0, yet the file sent is still named.
             unit(RS232_CMD_NLEC_SEND_ERROR, "locked");
         },
         {"nlec send", "refused", "NLEC Transfer error.", 0, std::make_pair(dir + "t.txt", "ab\n")}},
        {"nlec get completed",
         [&] {
             press(ID_NLEC_RECEIVE, dir + "n.txt");
             unit(RS232_CMD_NLEC_GET_BEGIN, "2");
             unit(RS232_CMD_NLEC_GET_LINE, "first");
             // The end frame carries the last line: two lines written with CRLF endings make 7 + 6
             // = 13 bytes.
             unit(RS232_CMD_NLEC_GET_END, "last");
         },
         {"nlec get", "done", "NLEC Transfer completed in 0 seconds.", 13,
          std::make_pair(dir + "n.txt", "first\r\nlast\r\n")}},
        {"nlec get halted by Send NLEC, a late line after it",
         [&] {
             press(ID_NLEC_RECEIVE, dir + "h.txt");
             unit(RS232_CMD_NLEC_GET_BEGIN, "3");
             unit(RS232_CMD_NLEC_GET_LINE, "first");
             // Pressing Send NLEC during a get halts it; the end frame that follows comes too late
             // and adds nothing, so only "first\r\n" (7 bytes) is kept in the .part file.
             shell.onCommand(ID_NLEC_SEND_OR_HALT);
             unit(RS232_CMD_NLEC_GET_END, "late");
         },
         {"nlec get", "stopped", "Nlec transfer halted.  7" + kept + dir + "h.txt.part.", 7,
          std::make_pair(dir + "h.txt.part", "first\r\n")}},
        {"send settings completed",
         [&] {
             press(ID_SEND_SETTINGS, dir + "set.bin");
             unit(RS232_CMD_FILE_SEND_BEGIN);
             unit(RS232_CMD_FILE_SEND_DATA);
             unit(RS232_CMD_FILE_SEND_END, "240");
         },
         {"send settings", "done", "Transfer of settings sucessfully completed.", 4,
          std::make_pair(dir + "set.bin", "x=1\n")}},
        {"send settings refused, its error again after the end",
         [&] {
             press(ID_SEND_SETTINGS, dir + "set.bin");
             unit(RS232_CMD_FILE_SEND_ERROR, "Storage full");
             // The repeated error after the transfer ended must not add a second line; the loop
             // below demands exactly one.
             unit(RS232_CMD_FILE_SEND_ERROR, "Storage full");
         },
         {"send settings", "refused", "Settings transfer failure.", 0,
          std::make_pair(dir + "set.bin", "x=1\n")}},
        {"send bitmap: the text's name, the converted bytes",
         [&] {
             press(ID_SEND_BITMAP, dir + "logo.txt");
             unit(RS232_CMD_FILE_SEND_BEGIN);
             unit(RS232_CMD_FILE_SEND_DATA);
             unit(RS232_CMD_FILE_SEND_END, "258");
         },
         {"send bitmap", "done", "Bitmap Transfer sucessfully completed.", 3,
          std::make_pair(dir + "logo.txt", "\x01\x02\xff")}},
        {"send program given up after six resends",
         [&] {
             press(ID_SEND_PROGRAM, dir + "p.prg");
             // No frame is answered, so the line shows LINK_MAX_RESENDS resends and 0 bytes.
             silence();
         },
         {"send program", "retry limit", "Binary Test transfer failure. Retry count exceeded.", 0,
          std::make_pair(dir + "p.prg", "DEMO\n"), LINK_MAX_RESENDS}},
        {"send settings halted by Send NLEC",
         [&] {
             press(ID_SEND_SETTINGS, dir + "set.bin");
             unit(RS232_CMD_FILE_SEND_BEGIN);
             shell.onCommand(ID_NLEC_SEND_OR_HALT);
         },
         {"send settings", "stopped", "Nlec transfer halted.", 4,
          std::make_pair(dir + "set.bin", "x=1\n")}},
        {"get settings completed",
         [&] {
             press(ID_RECEIVE_SETTINGS, dir + "got.bin");
             unit(RS232_CMD_FILE_GET_BEGIN, "5");
             unit(RS232_CMD_FILE_GET_DATA, "hello");
             unit(RS232_CMD_FILE_GET_END);
         },
         {"get settings", "done", "Transfer of settings sucessfully completed.", 5,
          std::make_pair(dir + "got.bin", "hello")}},
        {"get settings shorter than announced",
         [&] {
             press(ID_RECEIVE_SETTINGS, dir + "short.bin");
             // 9 bytes announced but 5 arrive: the end frame makes this a failure, and the 5 bytes
             // stay in the .part file.
             unit(RS232_CMD_FILE_GET_BEGIN, "9");
             unit(RS232_CMD_FILE_GET_DATA, "hello");
             unit(RS232_CMD_FILE_GET_END);
         },
         {"get settings", "failed",
          "Settings transfer failure.  5" + kept + dir + "short.bin.part.", 5,
          std::make_pair(dir + "short.bin.part", "hello")}},
        {"get program stopped by its button, nothing arrived",
         [&] {
             shell.startTransfer(ID_RECEIVE_PROGRAM, {dir + "demo.prg", "DEMO"});
             unit(RS232_CMD_FILE_GET_BEGIN, "10");
             // Pressing the running transfer's own button stops it; nothing arrived, so no file is
             // recorded and bytes is 0.
             shell.onCommand(ID_RECEIVE_PROGRAM);
         },
         {"get program", "stopped", "Program transfer halted.", 0, std::nullopt}},
        {"get settings refused",
         [&] {
             press(ID_RECEIVE_SETTINGS, dir + "none.bin");
             // A send-error frame answering a get is still recorded as a refusal.
             unit(RS232_CMD_FILE_SEND_ERROR, "No settings");
         },
         {"get settings", "refused", "Settings transfer failure.", 0, std::nullopt}},
        {"get settings onto a full disk",
         [&] {
             // Only 2 bytes fit, so "he" reaches the .part file; the room is reset afterwards so
             // later cases can write.
             desktop.diskRoom = 2;
             press(ID_RECEIVE_SETTINGS, dir + "full.bin");
             unit(RS232_CMD_FILE_GET_BEGIN, "5");
             unit(RS232_CMD_FILE_GET_DATA, "hello");
             desktop.diskRoom.reset();
         },
         {"get settings", "failed", "", 2, std::make_pair(dir + "full.bin.part", "he")}},
        {"code 19 answered",
         [&] {
             shell.sendCode19();
             unit(RS232_CMD_LOG, "Command 19: 100000");
         },
         {"code19", "done", RxPacketLine("LOG: ", Packet(RS232_CMD_LOG, "Command 19: 100000")),
          std::nullopt, std::nullopt}},
        {"code 19 sent twice, the first unanswered",
         [&] {
             shell.sendCode19();
             shell.sendCode19();
             // Both sends are recorded, two lines in all; the first says it was superseded before
             // the unit answered.
             unit(RS232_CMD_23, "z");
         },
         {"code19", "done", "Code 19 sent; it was sent again before the unit answered.",
          std::nullopt, std::nullopt}},
        {"code 19 unanswered",
         [&] {
             shell.sendCode19();
             // One millisecond short of the wait the answer is still awaited and nothing is
             // written; the next millisecond ends the wait and writes the line.
             clock.advance(CODE19_ANSWER_WAIT_MS - 1);
             window.tick();
             ASSERT_TRUE(shell.code19().awaiting());
             clock.advance(1);
             window.tick();
         },
         {"code19", "done", "Code 19 sent; the unit did not answer within 1 s.", std::nullopt,
          std::nullopt}},
        {"get settings cut short by the port's loss",
         [&] {
             press(ID_RECEIVE_SETTINGS, dir + "lost.bin");
             unit(RS232_CMD_FILE_GET_BEGIN, "10");
             unit(RS232_CMD_FILE_GET_DATA, "abcd");
             portLost();
         },
         {"get settings", "port lost",
          lostBox + "4" + kept + dir + "lost.bin.part.  " + lostAdvice, 4,
          std::make_pair(dir + "lost.bin.part", "abcd")}},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = history.taken().size();
        c.run();
        const std::vector<JsonValue> lines = since(before);
        // Exactly one line per operation, except the case that sends code 19 twice.
        ASSERT_EQ(lines.size(), c.name == std::string("code 19 sent twice, the first unanswered")
                                    ? 2u
                                    : 1u);
        Expected want = c.want;
        if (want.message.empty()) {
            // The full disk's words are the system's; the line names the
            // file and the part it kept.
            want.message = lines.front().textOf("message");
            EXPECT_NE(want.message.find(dir + "full.bin"), std::string::npos) << want.message;
            EXPECT_NE(want.message.find("2" + kept + dir + "full.bin.part."), std::string::npos)
                << want.message;
        }
        ExpectLine(lines.front(), want);
        // The record's word for the end is the one the front ends share.
        if (c.want.command != std::string("code19")) {
            // The transfers context still holds the outcome of the operation just ended, so the
            // word written must be the one the front ends derive from it.
            EXPECT_EQ(lines.front().textOf("result"),
                      ResultWord(TransferResult(shell.transfers().context.outcome)));
        }
    }
}

TEST_F(HistoryTest, CodeNineteenCutShortByTheLossOrTheEnd) {
    start();
    shell.sendCode19();
    // A pending code 19 cut short by the loss is recorded as port lost and remembered as its last
    // result.
    portLost();
    std::vector<JsonValue> lines = since(0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].textOf("result"), "port lost");
    EXPECT_EQ(shell.code19().lastResult(), Result::PortLost);

    // Sent on no port, it reached no unit.
    shell.sendCode19();
    // After the loss no port is selected, so this send reaches no unit, waits for nothing and
    // writes nothing.
    EXPECT_FALSE(shell.code19().awaiting());
    com1 = std::make_shared<test::FakeDevice>();
    ports.devices[1] = com1;
    shell.onCommand(ID_COM1);
    shell.sendCode19();
    window.close();
    // Still pending when the shell is torn down, the code 19 is recorded as stopped; the send on
    // no port added no line, so there are two.
    shell.teardown();
    lines = since(0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].textOf("result"), "stopped");
    EXPECT_EQ(lines[1].textOf("message"), "Code 19 sent; the program ended before an answer.");
}

TEST_F(HistoryTest, ATransferRunningWhenTheProgramEndsIsRecordedAsStopped) {
    start();
    press(ID_RECEIVE_SETTINGS, dir + "end.bin");
    unit(RS232_CMD_FILE_GET_BEGIN, "10");
    unit(RS232_CMD_FILE_GET_DATA, "abc");
    window.close();
    shell.teardown();
    const std::vector<JsonValue> lines = since(0);
    ASSERT_EQ(lines.size(), 1u);
    ExpectLine(lines[0], {"get settings", "stopped",
                          "The transfer did not complete: the program was closed.  3 bytes "
                          "received so far are kept in " + dir + "end.bin.part.",
                          3, std::make_pair(dir + "end.bin.part", "abc")});
    // The bytes received before the end stay on disk in the .part file the message names.
    EXPECT_EQ(ReadFile(dir + "end.bin.part"), "abc");
}

TEST_F(HistoryTest, NothingForWhatNeverReachedTheUnit) {
    // With no device for COM1 the port does not open; one box answer is queued for the start.
    ports.devices.clear();  // COM1 does not open
    window.boxAnswers = {BoxAnswer::Ok};
    start();
    WriteFile(dir + "set.bin", "x=1\n");
    press(ID_SEND_SETTINGS, dir + "set.bin");  // no port: the frames go nowhere
    silence();
    shell.sendCode19();
    ports.devices[1] = com1;
    shell.onCommand(ID_COM1);
    press(ID_SEND_SETTINGS, std::nullopt);       // the dialog cancelled
    press(ID_SEND_SETTINGS, dir + "none.bin");   // a file that cannot be opened
    press(ID_RECEIVE_SETTINGS, dir);             // a folder to fetch into
    // None of these reached a unit, so no line was appended, not even a failed one.
    EXPECT_EQ(history.appends, 0);
    // The port open now, a transfer is recorded.
    press(ID_SEND_SETTINGS, dir + "set.bin");
    silence();
    // The same transfer on an open port is recorded even though the unit never answers.
    EXPECT_EQ(history.appends, 1);
}

TEST_F(HistoryTest, TheAdapterSerialComesFromDiscoveryOfTheDevice) {
    DiscoveredPort other;
    other.device = "/dev/ttyUSB9";
    other.serial = "WRONG";
    DiscoveredPort adapter;
    adapter.device = "/dev/ttyUSB0";
    adapter.byId = "/dev/fake1";
    adapter.serial = "A50285BI";
    // The unrelated port comes first and carries a serial too, so the right one must be chosen by
    // matching the device's /dev/fake1 path.
    ports.present = {other, adapter};
    start();
    shell.sendCode19();
    unit(RS232_CMD_LOG, "x");
    const std::vector<JsonValue> lines = since(0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].textOf("adapterSerial"), "A50285BI");
}

TEST_F(HistoryTest, TheLineGoesWholeToTheStoresFile) {
    start();
    shell.sendCode19();
    unit(RS232_CMD_LOG, "x");
    ASSERT_EQ(history.written.size(), 1u);
    const std::string& written = history.written[0];
    // rfind from position 0 checks that the stored text starts with the history's path, a bar,
    // then the line.
    EXPECT_EQ(written.rfind(std::string(test::RecordingHistory::kPath) + "|{\"time\": ", 0), 0u)
        << written;
    // The line ends in exactly one newline and holds no other.
    EXPECT_EQ(written.find('\n'), written.size() - 1) << written;
}

// A history that cannot be written: said once, in the log; every operation
// goes on and ends as it would.
TEST_F(HistoryTest, AFailedWriteIsSaidOnceAndTheOperationsGoOn) {
    // Every append fails from the start, before anything is written.
    history.failure = SysError(ErrorKind::Other, "/state/orlant-download/history.jsonl: Is a directory");
    start();
    WriteFile(dir + "set.bin", "x=1\n");
    for (int i = 0; i < 2; ++i) {
        press(ID_SEND_SETTINGS, dir + "set.bin");
        unit(RS232_CMD_FILE_SEND_BEGIN);
        unit(RS232_CMD_FILE_SEND_DATA);
        unit(RS232_CMD_FILE_SEND_END, "240");
        EXPECT_EQ(shell.transfers().context.outcome, TransferOutcome::Completed);
    }
    shell.sendCode19();
    unit(RS232_CMD_LOG, "x");
    // An append is still attempted for each of the three operations, though each one fails.
    EXPECT_EQ(history.appends, 3);
    const std::string said =
        "The service history /state/orlant-download/history.jsonl cannot be written.";
    // The failure is said once however many writes fail, followed once by the system's own words.
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), said), 1);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(),
                         "/state/orlant-download/history.jsonl: Is a directory"),
              1);
    // The last transfer still shows its success box; the failed write does not change how it ends.
    EXPECT_EQ(window.boxes.back().text, "Transfer of settings sucessfully completed.");
}

TEST_F(HistoryTest, NoPlaceForTheHistoryIsSaidOnce) {
    // With no place for the history, nothing is attempted and the log says so once.
    history.noPlace = true;
    start();
    for (int i = 0; i < 2; ++i) {
        shell.sendCode19();
        unit(RS232_CMD_LOG, "x");
    }
    EXPECT_EQ(history.appends, 0);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(),
                         "The service history cannot be kept."),
              1);
    EXPECT_TRUE(window.logged("no place"));
}

TEST_F(HistoryTest, TheSettingsValueHistoryZeroTurnsItOffAndOneLeavesItOn) {
    for (uint32_t value : {0u, 1u}) {
        SCOPED_TRACE(value);
        settings.keys[PORT_KEY][HISTORY_VALUE] = value;
        // Each round needs a fresh device for the new shell to open.
        ports.devices[1] = std::make_shared<test::FakeDevice>();
        Shell own{Services{window, clock, desktop, ports, settings, resources, &history}};
        // Posted messages go to this shell while it runs, and the window is detached again before
        // its teardown.
        window.attach(&own);
        own.start();
        const int before = history.appends;
        own.sendCode19();
        own.onMessage(PostedMessage{MSG_FRAME_RECEIVED, 0, 0,
                                    std::make_shared<ReceivedFrame>(Packet(RS232_CMD_LOG, "x"))});
        // A value of 0 writes no line; 1 writes the one line for the answered code 19.
        EXPECT_EQ(history.appends - before, value == 0 ? 0 : 1);
        window.attach(nullptr);
        own.teardown();
    }
}

class NoHistoryTest : public HistoryTest {
protected:
    // An author whose third field is false: the shell must neither write nor report on the
    // history.
    NoHistoryTest() : HistoryTest(HistoryAuthor{"window", "", false, {}}) {}
};

TEST_F(NoHistoryTest, NothingIsWrittenOrSaid) {
    // The failure set here would be logged if a write were tried; the test checks it never is.
    history.failure = SysError(ErrorKind::Other, "would be said");
    start();
    shell.sendCode19();
    unit(RS232_CMD_LOG, "x");
    WriteFile(dir + "set.bin", "x=1\n");
    press(ID_SEND_SETTINGS, dir + "set.bin");
    silence();
    EXPECT_EQ(history.appends, 0);
    EXPECT_FALSE(window.logged("would be said"));
}

class CliAuthorTest : public HistoryTest {
protected:
    CliAuthorTest()
        : HistoryTest(HistoryAuthor{"cli", "U-17 \"north\"", true,
                                    [this](const std::string& text) { told.push_back(text); }}) {}
    std::vector<std::string> told;
};

TEST_F(CliAuthorTest, TheFrontEndAndUnitAreItsAndAFailureIsToldItOnce) {
    start();
    shell.sendCode19();
    unit(RS232_CMD_LOG, "x");
    std::vector<JsonValue> lines = since(0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].textOf("frontEnd"), "cli");
    EXPECT_EQ(lines[0].textOf("unit"), "U-17 \"north\"");
    // The failure begins after a successful write; the two failing appends that follow must be
    // told once, path and system text joined in one sentence.
    history.failure = SysError(ErrorKind::Full, "No space left on device");
    for (int i = 0; i < 2; ++i) {
        shell.sendCode19();
        unit(RS232_CMD_LOG, "x");
    }
    EXPECT_EQ(told, std::vector<std::string>{
                        "The service history /state/orlant-download/history.jsonl cannot be "
                        "written. No space left on device"});
}

}  // namespace
}  // namespace orlant
