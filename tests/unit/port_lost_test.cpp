// The adapter pulled out (or the unit's end of the cable lost) in the middle
// of each operation that uses the port: the image stream, the flash erase,
// service sends and fetches. The real shell, with its receive thread and the
// termios back end, on a pseudo-terminal whose master side the test or the
// simulated unit's frame peer holds and then closes.
//
// Each case must end at once - not resend into a closed port, not report
// success, not hang - with a report that says what happened and what to do;
// the port's descriptor released; the controls usable again; what was
// fetched kept and named; and the port opening again, without a restart,
// when a new adapter is plugged in at the same place and the port is chosen
// again.
//
// The manual clock stands still, so no resend is ever due by itself: a
// transfer that goes on waiting after the loss fails the test instead of
// ending, six resends later, as "Retry count exceeded".
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "app/shell.h"
#include "link/frame.h"
#include "platform/ids.h"
#include "platform/posix/posix_ports.h"
#include "support/fake_serial.h"
#include "support/fake_window.h"
#include "support/manual_clock.h"
#include "support/memory_resources.h"
#include "support/pty_pair.h"
#include "support/pty_unit.h"
#include "support/shell_fixture.h"
#include "support/test_files.h"

namespace orlant {
namespace {

using test::PtyPair;
using test::PtyUnit;

// Bounds every wait for the program, so that a fault fails the test instead
// of hanging it. Nothing is asserted about timing.
constexpr int kBoundMs = 10000;
constexpr size_t kImageSize = 1 << 20;  // far more than a pseudo-terminal holds

const std::string kLostLine =
    "Device Com1 stopped responding and was closed (cable or adapter removed?).  Select the port "
    "again.";
const std::string kTransferLost = "The transfer did not complete: the port was lost.  ";

std::string Text(const sim::FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
sim::FileBytes Bytes(const std::string& text) { return sim::FileBytes(text.begin(), text.end()); }

// Lines of `count` numbered "<prefix> n" with CR LF ends, after `first`.
std::string Lines(const std::string& first, const std::string& prefix, int count) {
    std::string text = first;
    for (int i = 1; i <= count; ++i) text += prefix + " " + std::to_string(i) + "\r\n";
    return text;
}

// The NLEC table as a fetch writes it: every LF as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

class PortLost : public ::testing::Test {
protected:
    PortLost() {
        place.plug(*pty);
        clock.holdTime = true;
        resources.set("BOOTLOADER", kImageSize);
        resources.set("ORLANT_2_REVO_SOFTWARE", kImageSize);
        // Several pieces each way: 128 bytes go in a frame.
        std::string settings;
        for (int i = 0; i < 1000; ++i) settings += static_cast<char>(i * 37 + i / 256);
        files.settings = Bytes(settings);
        files.programs["BIG"] = Bytes(Lines("BIG\r\n", "MEASURE", 60));
    }
    void SetUp() override {
        ASSERT_FALSE(pty->slavePath.empty());
        descriptors = test::OpenDescriptors();
        window.attach(&shell);
        shell.start();
        window.pump();
        ASSERT_TRUE(shell.port().isOpen());
        window.log.clear();
    }
    ~PortLost() override {
        unit.reset();
        window.close();
        shell.teardown();
    }

    // The log, for a failure's message.
    std::string logText() const {
        std::string text = "\nlog:";
        for (const auto& line : window.log) text += "\n  " + line;
        return text;
    }
    int boxesWith(BoxIcon icon) const {
        const auto hasIcon = [&](const test::BoxCall& b) { return b.icon == icon; };
        return static_cast<int>(std::count_if(window.boxes.begin(), window.boxes.end(), hasIcon));
    }
    // The window has heard of the loss and closed the port; its descriptor
    // is released (the pair's master is gone too).
    ::testing::AssertionResult portReleased() {
        const bool done = window.pumpUntil(
            [&] { return window.logged(kLostLine) && test::OpenDescriptors() == descriptors - 1; },
            kBoundMs);
        if (done && !shell.port().isOpen()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "port open: " << shell.port().isOpen() << ", descriptors "
               << test::OpenDescriptors() << ", wanted " << descriptors - 1;
    }
    // Ticks long after every resend would have been due change nothing.
    void expectNothingMoreOnTicks() {
        const size_t boxes = window.boxes.size();
        const size_t lines = window.log.size();
        for (int i = 0; i <= LINK_MAX_RESENDS + 1; ++i) {
            clock.advance(LINK_REPLY_TIMEOUT_MS + TICK_MS);
            window.tick();
        }
        EXPECT_EQ(window.boxes.size(), boxes);
        EXPECT_EQ(window.log.size(), lines);
        EXPECT_EQ(window.status, "");
    }
    // A new adapter plugged in where the old one was, the port chosen again:
    // it opens, and a fetch completes.
    void expectReopens() {
        unit.reset();
        again = std::make_unique<PtyPair>();
        place.plug(*again);
        unit = std::make_unique<PtyUnit>(*again, files);
        shell.onCommand(ID_COM1);
        ASSERT_TRUE(shell.port().isOpen());
        EXPECT_TRUE(window.logged("Device Com1 opened successfully."));
        const std::string path = place.file("again.bin");
        window.fileAnswers = {path};
        shell.onCommand(ID_RECEIVE_SETTINGS);
        const TransferContext& c = shell.transfers().context;
        ASSERT_TRUE(window.pumpUntil([&] { return c.active == 0; }, kBoundMs));
        EXPECT_EQ(c.outcome, TransferOutcome::Completed);
        EXPECT_EQ(test::ReadFile(path), Text(files.settings));
    }

    test::PtyPlace place;
    std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
    std::unique_ptr<PtyPair> again;  // the adapter plugged in afterwards
    PosixPorts ports{PortPaths{{1, place.path}}};
    test::FakeWindow window;
    test::ManualClock clock;
    test::RecordingDesktop desktop;
    test::MemorySettings settings;
    test::MemoryResources resources;
    Shell shell{Services{window, clock, desktop, ports, settings, resources}};
    sim::UnitFiles files = sim::DefaultUnitFiles();
    std::unique_ptr<PtyUnit> unit;
    int descriptors = 0;  // open before the port was
};

// --- service transfers --------------------------------------------------------

struct TransferCut {
    const char* name;
    int button;
    const char* caption;  // the button's own, back after the end
    const char* halted;   // the log's halt line
    int cutAt;            // the program's frame at which the unit goes
    PtyUnit::Cut cut;
    // A fetch: the bytes kept when the program had taken every piece before
    // the cut; -1 when the last piece may or may not have come.
    long kept = -1;
};

class TransferCuts : public PortLost, public ::testing::WithParamInterface<TransferCut> {};

TEST_P(TransferCuts, EndAtOnceWithTheirReportAndThePortOpensAgain) {
    const TransferCut& c = GetParam();
    const bool fetch = c.button == ID_RECEIVE_SETTINGS || c.button == ID_RECEIVE_PROGRAM ||
                       c.button == ID_NLEC_RECEIVE;
    // What a whole fetch would write; what a send reads.
    std::string whole;
    const std::string path = place.file(fetch ? "fetched" : "sent");
    switch (c.button) {
    case ID_RECEIVE_SETTINGS: whole = Text(files.settings); break;
    case ID_RECEIVE_PROGRAM:
        whole = Text(files.programs["BIG"]);
        window.textAnswers = {std::string("BIG")};
        break;
    case ID_NLEC_RECEIVE: whole = WithCrLf(files.nlec); break;
    case ID_SEND_SETTINGS: test::WriteFile(path, Text(files.settings)); break;
    default: test::WriteFile(path, Lines("", "0.00", 40)); break;
    }
    unit = std::make_unique<PtyUnit>(*pty, files, c.cutAt, c.cut);
    window.fileAnswers = {path};
    shell.onCommand(c.button);
    const TransferContext& context = shell.transfers().context;
    ASSERT_EQ(context.active, 1);
    ASSERT_TRUE(window.pumpUntil([&] { return unit->gone(); }, kBoundMs))
        << unit->frames() << " frames came" << logText();

    ASSERT_TRUE(window.pumpUntil([&] { return context.active == 0; }, kBoundMs))
        << "the transfer went on after the port was lost";
    EXPECT_EQ(context.outcome, TransferOutcome::PortLost);
    EXPECT_TRUE(portReleased());
    EXPECT_TRUE(window.logged(c.halted));
    // The report: one box, saying what happened and what to do.
    ASSERT_EQ(window.boxes.size(), 1u);
    const std::string& box = window.boxes[0].text;
    EXPECT_EQ(window.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(StartsWith(box, kTransferLost)) << box;
    EXPECT_NE(box.find("select the port again, then start the transfer again."), std::string::npos);
    // The controls as after any end.
    EXPECT_EQ(window.texts[c.button], c.caption);
    EXPECT_FALSE(window.stripShown);
    if (fetch) {
        // What came is kept as a part; the file named stays as it was (here:
        // not there).
        const std::string kept = test::ReadFile(path + ".part");
        if (c.kept >= 0) {
            EXPECT_EQ(static_cast<long>(kept.size()), c.kept);
        }
        EXPECT_GT(kept.size(), 0u);
        EXPECT_EQ(kept, whole.substr(0, kept.size())) << "what was kept is not the file's start";
        EXPECT_FALSE(std::ifstream(path).good());
        const std::string keptLine =
            std::to_string(kept.size()) + " bytes received so far are kept in " + path + ".part.";
        EXPECT_TRUE(window.logged(keptLine));
        EXPECT_NE(box.find("lost.  " + keptLine + "  Check"), std::string::npos) << box;
    } else {
        EXPECT_EQ(box.find("kept"), std::string::npos) << box;
    }
    expectNothingMoreOnTicks();
    expectReopens();
}

// Frames of a settings send: 10 (announce), 11 per 128 bytes, 12. Of an
// NLEC send: 5 (the sum), 6 per line, 7. Of a file fetch: 20, then 21 for
// each piece. Of an NLEC fetch: 16, then 17 for each line.
INSTANTIATE_TEST_SUITE_P(
    Unplugged, TransferCuts,
    ::testing::Values(
        TransferCut{"SendSettingsAwaitingAnAnswer", ID_SEND_SETTINGS, "Send Settings",
                    "Settings transfer halted.", 4, PtyUnit::Cut::BeforeAnswer},
        TransferCut{"SendSettingsBetweenFrames", ID_SEND_SETTINGS, "Send Settings",
                    "Settings transfer halted.", 4, PtyUnit::Cut::AfterAnswer},
        TransferCut{"SendNlecAwaitingAnAnswer", ID_NLEC_SEND_OR_HALT, "Send NLEC",
                    "Nlec transfer halted.", 3, PtyUnit::Cut::BeforeAnswer},
        TransferCut{"SendNlecBetweenFrames", ID_NLEC_SEND_OR_HALT, "Send NLEC",
                    "Nlec transfer halted.", 3, PtyUnit::Cut::AfterAnswer},
        TransferCut{"GetSettingsAfterThreePieces", ID_RECEIVE_SETTINGS, "Get Settings",
                    "Settings transfer halted.", 5, PtyUnit::Cut::BeforeAnswer, 3 * 128},
        TransferCut{"GetSettingsJustAfterAPiece", ID_RECEIVE_SETTINGS, "Get Settings",
                    "Settings transfer halted.", 4, PtyUnit::Cut::AfterAnswer},
        TransferCut{"GetProgramAfterTwoPieces", ID_RECEIVE_PROGRAM, "Get Program",
                    "Program transfer halted.", 4, PtyUnit::Cut::BeforeAnswer, 2 * 128},
        TransferCut{"GetNlecAfterTwoLines", ID_NLEC_RECEIVE, "Get NLEC", "Nlec transfer halted.",
                    4, PtyUnit::Cut::BeforeAnswer,
                    // "; NLEC table, channel 1" and "0 0.0000", each with CR LF
                    25 + 10}),
    [](const ::testing::TestParamInfo<TransferCut>& info) { return std::string(info.param.name); });

// --- the image stream and the erase --------------------------------------------

struct StreamCut {
    const char* name;
    int command;
    const char* image;
};

class StreamCuts : public PortLost, public ::testing::WithParamInterface<StreamCut> {};

TEST_P(StreamCuts, EndAsFailedWithOneBoxAndThePortOpensAgain) {
    const StreamCut& c = GetParam();
    window.boxAnswers = {BoxAnswer::Yes};  // "Load bootloader" asks first
    shell.onCommand(c.command);
    ASSERT_EQ(shell.download().rawBusy, 1);
    // Part of the image has gone out when the adapter is pulled. The worker
    // moves the strip through the window, which must keep running meanwhile.
    auto reading = std::async(std::launch::async, [&] { return pty->receive(20000); });
    ASSERT_TRUE(window.pumpUntil(
        [&] { return reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kBoundMs));
    const std::vector<uint8_t> arrived = reading.get();
    ASSERT_EQ(arrived.size(), 20000u);
    const auto& image = resources.files[c.image];
    EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), image.begin()));
    pty->closeMaster();

    ASSERT_TRUE(window.pumpUntil(
        [&] { return shell.download().rawBusy == 0 && boxesWith(BoxIcon::Error) > 0; }, kBoundMs))
        << "the stream did not end";
    EXPECT_TRUE(portReleased());
    window.pumpUntil([] { return false; }, 50);  // a second end would show by now
    ASSERT_EQ(boxesWith(BoxIcon::Error), 1);
    const auto isError = [](const test::BoxCall& b) { return b.icon == BoxIcon::Error; };
    const auto failure = std::find_if(window.boxes.begin(), window.boxes.end(), isError);
    EXPECT_EQ(failure->text,
              "The download did not complete: the port was lost.  Check the cable and the adapter, "
              "select the port again, then start the download again.");
    const std::string ofTotal = " of " + std::to_string(kImageSize) + " bytes: the port was lost.";
    EXPECT_TRUE(std::any_of(window.log.begin(), window.log.end(), [&](const std::string& line) {
        return StartsWith(line, "Download stopped after ") && line.size() > ofTotal.size() &&
               line.compare(line.size() - ofTotal.size(), ofTotal.size(), ofTotal) == 0;
    }));
    EXPECT_FALSE(window.logged("Done loading."));
    EXPECT_FALSE(window.stripShown);
    for (int id : {ID_ERASE_FLASH, ID_STREAM_38400, ID_BOOTLOADER_DOWNLOAD}) {
        EXPECT_TRUE(window.isEnabled(id)) << id;
    }
    EXPECT_NE(shell.download().guide.step, STEP_FINISHING);
    expectReopens();
}

INSTANTIATE_TEST_SUITE_P(Unplugged, StreamCuts,
                         ::testing::Values(StreamCut{"Stream38400", ID_STREAM_38400,
                                                     "ORLANT_2_REVO_SOFTWARE"},
                                           StreamCut{"LoadBootloader", ID_BOOTLOADER_DOWNLOAD,
                                                     "BOOTLOADER"}),
                         [](const ::testing::TestParamInfo<StreamCut>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PortLost, AnEraseAwaitingTheUnitsAnswerEndsAsFailedAndThePortOpensAgain) {
    window.boxAnswers = {BoxAnswer::Ok};
    shell.onCommand(ID_ERASE_FLASH);
    EXPECT_EQ(pty->receive(2), (std::vector<uint8_t>{7, 6}));
    ASSERT_TRUE(window.pumpUntil(
        [&] { return window.logged("Erasing user storage on flash ... (~50 sec.)"); }, kBoundMs));
    pty->closeMaster();  // the unit erases; the adapter is pulled meanwhile

    ASSERT_TRUE(window.pumpUntil(
        [&] { return shell.download().rawBusy == 0 && window.boxes.size() == 2; }, kBoundMs))
        << "the erase did not end";
    EXPECT_TRUE(portReleased());
    window.pumpUntil([] { return false; }, 50);
    ASSERT_EQ(window.boxes.size(), 2u);  // the question, then the failure
    EXPECT_EQ(window.boxes[1].icon, BoxIcon::Error);
    EXPECT_EQ(window.boxes[1].text,
              "The erase did not complete: the port was lost.  Check the cable and the adapter, "
              "select the port again, then erase again.");
    EXPECT_TRUE(window.logged("The erase was cut short: the port was lost."));
    EXPECT_FALSE(window.logged("Done erasing user storage."));
    EXPECT_TRUE(window.isEnabled(ID_ERASE_FLASH));
    expectReopens();
}

// --- a write that finds the port gone -------------------------------------------
// A driver may fail the program's write before the receive thread's wait
// ends on the loss (or its wait may never end). The writer's finding alone
// must end what runs, once.

class GoneOnWrite : public test::ShellFixture {
protected:
    void SetUp() override {
        clock.holdTime = true;
        start();
        window.log.clear();
    }
    bool lossHandled() {
        return window.pumpUntil(
            [&] { return window.logged(kLostLine) && window.pendingPosts() == 0; }, kBoundMs);
    }
};

TEST_F(GoneOnWrite, AFetchEndsAtOnceLeavingNoFileWhenNothingArrived) {
    const std::string path =
        ::testing::TempDir() + "gone_on_write_" + std::to_string(getpid()) + ".bin";
    window.fileAnswers = {path};
    shell.onCommand(ID_RECEIVE_SETTINGS);
    const TransferContext& c = shell.transfers().context;
    ASSERT_EQ(c.active, 1);
    com1->gone = true;  // the unit's answer comes; the program's next frame cannot go
    com1->receive(BuildFrame(RS232_CMD_FILE_GET_BEGIN, 1, "300"));
    ASSERT_TRUE(lossHandled());
    EXPECT_EQ(c.active, 0);
    EXPECT_EQ(c.outcome, TransferOutcome::PortLost);
    EXPECT_TRUE(com1->closed());
    // Frame 20 announced the size; the write of 21 failed: no byte came,
    // so no file is made, not even an empty part.
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_FALSE(std::ifstream(path + ".part").good());
    for (const std::string& line : window.log) EXPECT_EQ(line.find("kept"), std::string::npos) << line;
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_TRUE(StartsWith(window.boxes[0].text, kTransferLost));
    EXPECT_EQ(window.boxes[0].text.find("kept"), std::string::npos) << window.boxes[0].text;
    std::remove(path.c_str());  // should a file have been made after all
    std::remove((path + ".part").c_str());
}

TEST_F(GoneOnWrite, AStreamEndsAsLostNotAsStalled) {
    com1->gone = true;
    shell.onCommand(ID_STREAM_38400);
    ASSERT_TRUE(window.pumpUntil(
        [&] { return shell.download().rawBusy == 0 && !window.boxes.empty(); }, kBoundMs));
    ASSERT_TRUE(lossHandled());
    EXPECT_TRUE(window.logged("Download stopped after 0 of 250000 bytes: the port was lost."));
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_NE(window.boxes[0].text.find("the port was lost"), std::string::npos);
    EXPECT_FALSE(shell.port().isOpen());
    // It stopped at the first failed write, not after retrying to the stall limit.
    EXPECT_EQ(com1->writeSizes().size(), 1u);
}

}  // namespace
}  // namespace orlant
