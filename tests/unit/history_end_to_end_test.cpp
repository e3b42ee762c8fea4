// The service history's line of each kind of operation against the
// simulated readout: the image streams and the erase (the unit sped up, the
// program in real time), each service transfer both ways and code 19 (the
// whole program sped up). Each line names the image or the file by the
// bytes that went to the unit or came from it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "cli/json_reader.h"
#include "guide/image_stream.h"
#include "model/sha256.h"
#include "platform/ids.h"
#include "sim/sim_readout.h"
#include "sim/sim_serial.h"
#include "sim/unit_files.h"
#include "support/shell_fixture.h"
#include "support/sim_shell.h"
#include "support/test_files.h"
#include "transfers/bitmap_text.h"

namespace orlant {
namespace {

using cli::JsonValue;
using namespace std::chrono_literals;

// Hex SHA-256 of the string's bytes, the form the history line's sha256 field is compared in.
std::string Sha(const std::string& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }
std::string Text(const sim::FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Parses one history line and expects a JSON object; on failure it records the failure and returns
// a default JsonValue.
JsonValue Read(const std::string& line) {
    std::optional<JsonValue> read = cli::ReadJson(line);
    EXPECT_TRUE(read && read->kind == JsonValue::Kind::Object) << line;
    return read.value_or(JsonValue{});
}

// What every line of these runs says of the port and the writer.
void ExpectWriter(const JsonValue& line) {
    EXPECT_EQ(line.textOf("frontEnd"), "window");
    EXPECT_EQ(line.textOf("computer"), "bench-pc");
    EXPECT_EQ(line.member("com")->number, 1);
    EXPECT_EQ(line.textOf("device"), "COM1: simulated readout");
}

// The size and hash are taken from the bytes the caller supplies, not read from disk here. A
// failed ASSERT returns only from this helper, so the calling test goes on.
void ExpectFacts(const JsonValue* facts, const std::string& name, const std::string& bytes) {
    ASSERT_NE(facts, nullptr);
    ASSERT_EQ(facts->kind, JsonValue::Kind::Object);
    EXPECT_EQ(facts->textOf("name"), name);
    EXPECT_EQ(facts->member("size")->number, bytes.size());
    EXPECT_EQ(facts->textOf("sha256"), Sha(bytes));
}

// --- the raw operations ----------------------------------------------------------

// 250 000 bytes at 38 400 take 65 s of the unit's time: 130 ms here.
constexpr double FAST = 500;

// Built like the guide's end-to-end fixture, but it hands the recording history to Services so
// that each operation's line can be read back. The unit runs 500 times faster, so finishIdleUs is
// 500 * US_PER_S / 5, which is 100 s of the unit's time or 0.2 s of real time.
class RawHistory : public ::testing::Test {
protected:
    RawHistory() {
        sim::ReadoutSettings unit;
        unit.finishIdleUs = static_cast<uint64_t>(FAST) * sim::US_PER_S / 5;
        readout = std::make_shared<sim::SimulatedReadout>(systemClock(), FAST, unit);
        ports = std::make_unique<sim::SimSerialPorts>(readout);
        shell = std::make_unique<Shell>(
            Services{window, systemClock(), desktop, *ports, settings, resources, &history});
        window.attach(shell.get());
        shell->start();
        window.pump();
    }
    ~RawHistory() override {
        window.close();
        shell->teardown();
    }
    // Ticks the window about every millisecond of real time, and gives up after ten real seconds.
    bool runUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            window.tick();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Both conditions are needed: a cleared busy flag alone could still leave the end's posted
    // messages unhandled.
    bool rawEnded() { return shell->download().rawBusy == 0 && window.pendingPosts() == 0; }
    std::string image(const char* name) {
        const auto& bytes = resources.files[name];
        return std::string(bytes.begin(), bytes.end());
    }

    test::FakeWindow window;
    test::RecordingDesktop desktop;
    test::MemorySettings settings;
    test::MemoryResources resources;
    test::RecordingHistory history;
    std::shared_ptr<sim::SimulatedReadout> readout;
    std::unique_ptr<sim::SimSerialPorts> ports;
    std::unique_ptr<Shell> shell;
};

// The three cases share one readout. The streams run against a booted unit, and the erase case
// first restarts it with "C" held to reach the menu. Each case must add exactly one line. file is
// null throughout; the erase also has null image and bytes. For each stream, the image facts and
// the byte count match the resource's bytes.
TEST_F(RawHistory, TheStreamsAndTheEraseEachWriteTheirLine) {
    readout->powerOnBooted();
    struct Case {
        const char* name;
        std::function<void()> start;
        const char* command;
        const char* image;  // null: none
        const char* message;
    };
    const Case cases[] = {
        {"the software streamed at 38 400", [&] { shell->startStream(); }, "download",
         SOFTWARE_IMAGE, "Done loading."},
        {"the bootloader loaded",
         [&] {
             // The queued answer for the box shown when the bootloader is loaded.
             window.boxAnswers = {BoxAnswer::Yes};
             shell->loadBootloader();
         },
         "download", BOOTLOADER_IMAGE, "Done loading."},
        {"the erase, the unit in its menu",
         [&] {
             // Power off, then on with "C" held, is how this fixture brings the unit to its menu,
             // as the guide's step 2 asks.
             readout->setPower(false);
             readout->setHoldC(true);
             readout->setPower(true);
             ASSERT_TRUE(runUntil([&] { return readout->view().state == sim::UnitState::Menu; }));
             readout->setHoldC(false);
             window.boxAnswers = {BoxAnswer::Ok};
             shell->startErase();
         },
         "erase", nullptr, "Done erasing user storage."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = history.taken().size();
        c.start();
        ASSERT_TRUE(runUntil([&] { return rawEnded(); }));
        const std::vector<std::string> lines = history.taken();
        ASSERT_EQ(lines.size(), before + 1);
        const JsonValue line = Read(lines.back());
        ExpectWriter(line);
        EXPECT_EQ(line.textOf("command"), c.command);
        EXPECT_EQ(line.textOf("result"), "done");
        EXPECT_EQ(line.textOf("message"), c.message);
        EXPECT_EQ(line.member("file")->kind, JsonValue::Kind::Null);
        if (c.image == nullptr) {
            EXPECT_EQ(line.member("image")->kind, JsonValue::Kind::Null);
            EXPECT_EQ(line.member("bytes")->kind, JsonValue::Kind::Null);
            continue;
        }
        const std::string bytes = image(c.image);
        ExpectFacts(line.member("image"),
                    c.image == std::string(BOOTLOADER_IMAGE) ? "bootloader" : "software", bytes);
        EXPECT_EQ(line.member("bytes")->number, bytes.size());
        EXPECT_GT(line.member("seconds")->number, 0);
    }
    // Only the erase case erases, so the count across the whole test is 1.
    EXPECT_EQ(readout->view().erasesDone, 1u);
}

// The 4 000 000-byte image cannot finish before the stop that comes straight after the start. The
// line reports "stopped" with fewer bytes, but still names the whole image by its size and hash.
TEST_F(RawHistory, AStreamStoppedSaysHowFarItCame) {
    resources.set(SOFTWARE_IMAGE, 4000000);  // far more than goes out before the stop
    readout->powerOnBooted();
    shell->startStream();
    shell->stopRawOperation();
    ASSERT_TRUE(runUntil([&] { return rawEnded(); }));
    const std::vector<std::string> lines = history.taken();
    ASSERT_EQ(lines.size(), 1u);
    const JsonValue line = Read(lines.back());
    EXPECT_EQ(line.textOf("result"), "stopped");
    EXPECT_EQ(line.textOf("message"), "The download did not complete: the program was closed.");
    EXPECT_LT(line.member("bytes")->number, 4000000);
    ExpectFacts(line.member("image"), "software", image(SOFTWARE_IMAGE));
}

// --- the service transfers and code 19 --------------------------------------------

class TransferHistory : public test::SimShellFixture {
protected:
    // Each test gets its own temporary directory, named by the process id and the test name, and
    // removed with everything in it when the fixture is destroyed.
    TransferHistory() : SimShellFixture(20) {
        dir = ::testing::TempDir() + "history-e2e-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    }
    ~TransferHistory() override {
        [[maybe_unused]] int ignored = std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string dir;
};

// The files on disk use CR LF, but the expected facts are the bytes that went to the unit. The
// NLEC table is sent with LF line ends, and the bitmap text becomes its four hex values. Settings
// and the program go as written. The two fetches are compared with what reached disk, and each
// line's message must match the last box shown. Code 19 follows with its own line, whose message
// is the last log line.
TEST_F(TransferHistory, EachTransferAndCodeNineteenWriteTheirLine) {
    const sim::UnitFiles unitHas = sim::DefaultUnitFiles();
    const std::string bitmapText = "0x3c, 0x42,\r\n0x81 0x00\r\n";
    // The zero byte is appended separately because a "\0" inside the literal would end the char
    // pointer there: 0x3c, 0x42, 0x81 and 0x00 make four bytes, matching "0x00" in the text.
    const std::string bitmapBytes = "\x3c\x42\x81" + std::string(1, '\0');
    const std::string program = "GAUGE9\r\nMEASURE 2\r\nEND\r\n";
    test::WriteFile(dir + "nlec.txt", "0 0.0000\r\n250 0.0011\r\n");
    test::WriteFile(dir + "logo.txt", bitmapText);
    test::WriteFile(dir + "settings.ini", "UNITS=IN\r\n");
    test::WriteFile(dir + "gauge9.prg", program);
    struct Case {
        int command;
        std::string file;
        std::string programName;
        // The command field the history line must carry for this transfer.
        const char* words;
        // The file's name and bytes in the line; read after the end for a fetch.
        std::function<std::pair<std::string, std::string>()> facts;
    };
    const Case cases[] = {
        {ID_NLEC_SEND_OR_HALT, dir + "nlec.txt", "", "nlec send",
         [&] { return std::make_pair(dir + "nlec.txt", std::string("0 0.0000\n250 0.0011\n")); }},
        {ID_NLEC_RECEIVE, dir + "got-nlec.txt", "", "nlec get",
         [&] { return std::make_pair(dir + "got-nlec.txt", test::ReadFile(dir + "got-nlec.txt")); }},
        {ID_SEND_BITMAP, dir + "logo.txt", "", "send bitmap",
         [&] { return std::make_pair(dir + "logo.txt", bitmapBytes); }},
        {ID_SEND_SETTINGS, dir + "settings.ini", "", "send settings",
         [&] { return std::make_pair(dir + "settings.ini", std::string("UNITS=IN\r\n")); }},
        {ID_RECEIVE_SETTINGS, dir + "got-settings.ini", "", "get settings",
         [&] { return std::make_pair(dir + "got-settings.ini", std::string("UNITS=IN\r\n")); }},
        {ID_SEND_PROGRAM, dir + "gauge9.prg", "", "send program",
         [&] { return std::make_pair(dir + "gauge9.prg", program); }},
        {ID_RECEIVE_PROGRAM, dir + "demo.prg", "DEMO", "get program",
         [&] { return std::make_pair(dir + "demo.prg", Text(unitHas.programs.at("DEMO"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const size_t before = history.taken().size();
        // Only the program fetch names a program on the unit; every other case passes an empty
        // name.
        shell->startTransfer(c.command, {c.file, c.programName});
        const TransferContext& context = shell->transfers().context;
        ASSERT_TRUE(runUntil([&] { return context.active == 0; }, 20));
        ASSERT_EQ(context.outcome, TransferOutcome::Completed);
        const std::vector<std::string> lines = history.taken();
        ASSERT_EQ(lines.size(), before + 1);
        const JsonValue line = Read(lines.back());
        ExpectWriter(line);
        EXPECT_EQ(line.textOf("command"), c.words);
        EXPECT_EQ(line.textOf("result"), "done");
        EXPECT_EQ(line.textOf("message"), window.boxes.back().text);
        EXPECT_EQ(line.member("image")->kind, JsonValue::Kind::Null);
        // Called only after the transfer has ended, so a fetched file already exists to be read
        // and hashed.
        const auto [name, bytes] = c.facts();
        ExpectFacts(line.member("file"), name, bytes);
        EXPECT_EQ(line.member("bytes")->number, bytes.size());
    }
    // The NLEC table came back as the unit holds it, CR LF written.
    EXPECT_EQ(test::ReadFile(dir + "got-nlec.txt"), "0 0.0000\r\n250 0.0011\r\n");

    // Counted before the send, so exactly one more line must appear, even after the seven transfer
    // lines.
    const size_t before = history.taken().size();
    shell->sendCode19();
    ASSERT_TRUE(runUntil([&] { return !shell->code19().awaiting(); }));
    const std::vector<std::string> lines = history.taken();
    ASSERT_EQ(lines.size(), before + 1);
    const JsonValue line = Read(lines.back());
    ExpectWriter(line);
    EXPECT_EQ(line.textOf("command"), "code19");
    EXPECT_EQ(line.textOf("result"), "done");
    EXPECT_EQ(line.textOf("message"), window.log.back());
    EXPECT_NE(line.textOf("message").find("=Command 19: 100000"), std::string::npos)
        << line.textOf("message");
}

}  // namespace
}  // namespace orlant
