/*
 * Tests the raw operations that send bytes straight to the unit: streaming a software image,
 * downloading the bootloader, and erasing flash and waiting for the 7 6 answer. The fixture starts
 * the shell on a fake com1 with CTS on; each operation runs off the window thread and posts its
 * end, and finish pumps until that end is handled. Checks cover the write sizes and bytes on com1,
 * its drains and speed changes, the progress strip, log lines, boxes, guide step and rawBusy. Two
 * tests call functions directly: StreamProgressText for the strip's text and EraseAnswerScanner
 * for spotting 7 then 6 across chunks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <thread>

#include "platform/ids.h"
#include "guide/flash_erase.h"
#include "guide/image_stream.h"
#include "support/shell_fixture.h"

namespace orlant {
namespace {

// SetUp turns CTS on before start and clears the start-up log, so each test sees only its own
// lines.
class RawTest : public test::ShellFixture {
protected:
    void SetUp() override {
        com1->modem = ModemStatus::CtsOn;
        start();
        window.log.clear();
    }
    // Pumps the window until the raw operation has posted its end and the
    // window has handled it.
    bool finish() {
        // Done means no raw operation is busy, no posts are waiting, and the guide is at a
        // finishing step or a box was shown, which is how failures end. Returns false if pumpUntil
        // gives up.
        return window.pumpUntil([&] {
            return shell.download().rawBusy == 0 && window.pendingPosts() == 0 &&
                   (shell.download().guide.step == STEP_FINISHING ||
                    shell.download().guide.step == STEP_COMPLETE || !window.boxes.empty());
        });
    }
    // Keeps com1's "baud ..." and "drain" events in order, which shows when the speed changed
    // relative to the data.
    std::vector<std::string> bauds() {
        std::vector<std::string> out;
        for (const auto& e : com1->events())
            if (e.rfind("baud", 0) == 0 || e == "drain") out.push_back(e);
        return out;
    }
};

// From the speed choice, ID_NEXT streams the 250 000-byte image at 115200 and then returns the
// port to 38400.
TEST_F(RawTest, AnImageGoesOutInPiecesWithTheStripFollowing) {
    shell.download().guide = GuideState{STEP_CHOOSE_SPEED, false, false};
    window.tick();
    shell.onCommand(ID_NEXT);  // "115 200"
    EXPECT_EQ(shell.download().guide.step, STEP_DOWNLOAD_115200);
    // The strip counts thousands of bytes: 250000 / 1000 = 250.
    EXPECT_EQ(window.stripUpper, 250u);
    ASSERT_TRUE(finish());

    // 15 × 16384 = 245760, plus the 4240 left over, makes 250000.
    std::vector<size_t> pieces(15, 16384);
    pieces.push_back(4240);
    EXPECT_EQ(com1->writeSizes(), pieces);
    EXPECT_EQ(com1->written(), resources.files["ORLANT_2_REVO_SOFTWARE"]);
    // Thousands of bytes sent after each piece: 16, 32, 49, ..., 245, 250.
    std::vector<uint32_t> positions;
    // Integer division, e.g. k = 3: 49152 / 1000 = 49.
    for (uint32_t k = 1; k <= 15; ++k) positions.push_back(k * 16384 / 1000);
    positions.push_back(250);
    EXPECT_EQ(positions[2], 49u);
    auto seen = window.stripPositions;
    seen.erase(seen.begin());  // the 0 the strip starts at
    EXPECT_EQ(seen, positions);
    EXPECT_EQ(window.log, (std::vector<std::string>{"Loading new software version ... (~4 min.)",
                                                    "Done loading."}));
    // The image leaves the port before the speed goes back to 38400.
    EXPECT_EQ(bauds(), (std::vector<std::string>{"drain", "baud 115200", "drain", "baud 38400"}));
    EXPECT_FALSE(window.stripShown);
    EXPECT_EQ(shell.download().reportedImageSize, 250000);
    EXPECT_EQ(com1->settings().baud, 38400u);
}

// All three start buttons are disabled as soon as a raw operation starts and are enabled again
// when it ends, whether it succeeds or fails.
TEST_F(RawTest, TheStartButtonsAreDisabledWhileARawOperationRuns) {
    const std::vector<int> starts = {ID_ERASE_FLASH, ID_STREAM_38400, ID_BOOTLOADER_DOWNLOAD};
    auto usable = [&] {
        std::vector<bool> out;
        for (int id : starts) out.push_back(window.isEnabled(id));
        return out;
    };
    clock.holdTime = true;  // the erase waits for its answer
    window.boxAnswers = {BoxAnswer::Ok};
    shell.onCommand(ID_ERASE_FLASH);
    // The check is made right after the command, before any pump.
    EXPECT_EQ(usable(), std::vector<bool>(3, false));
    // Waits for the erase's first log line, by which time the request has gone out, before the
    // answer is fed.
    ASSERT_TRUE(window.pumpUntil([&] { return window.log.size() == 1; }));
    com1->receive({7, 6});
    ASSERT_TRUE(finish());
    EXPECT_EQ(usable(), std::vector<bool>(3, true));

    // The first write takes no data, so the stream fails at once.
    com1->writesBeforeStall = 0;  // a stream that fails gives them back too
    clock.holdTime = false;
    window.boxes.clear();
    shell.onCommand(ID_STREAM_38400);
    EXPECT_EQ(usable(), std::vector<bool>(3, false));
    ASSERT_TRUE(window.pumpUntil([&] { return shell.download().rawBusy == 0 && !window.boxes.empty(); }));
    EXPECT_EQ(usable(), std::vector<bool>(3, true));
}

// The rate is sent over elapsed time, and the rest is rounded up to whole seconds. For 229360 of
// 2229360 after 20000 ms, 2000000 bytes at 11.468 bytes/ms need 174.4 s, which rounds up to 175 s,
// or 2 min 55 s. With 0 ms elapsed, or with nothing left to send, no time is given. Minutes are
// not turned into hours: 3600004 s prints as 60000 min 4 s.
TEST(StreamProgress, SaysHowFarAndHowLongIsLeft) {
    struct Case {
        size_t sent, total;
        uint32_t elapsedMs;
        const char* text;
    };
    const Case cases[] = {
        {0, 250000, 0, "0 of 250 000 bytes sent"},
        {16384, 250000, 0, "16 384 of 250 000 bytes sent"},  // no rate yet
        {125000, 250000, 10000, "125 000 of 250 000 bytes sent, about 10 s left"},
        {1, 3, 1, "1 of 3 bytes sent, about 1 s left"},  // rounded up, never "0 s"
        {229360, 2229360, 20000, "229 360 of 2 229 360 bytes sent, about 2 min 55 s left"},
        {250000, 250000, 21701, "250 000 of 250 000 bytes sent"},
        {999, 1000000, 3600000, "999 of 1 000 000 bytes sent, about 60000 min 4 s left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StreamProgressText(c.sent, c.total, c.elapsedMs), c.text) << c.sent;
    }
}

// One strip text per piece, 16 in all; the first may carry a time estimate after its count, while
// the last has none.
TEST_F(RawTest, TheStripSaysHowFarTheStreamIs) {
    shell.onCommand(ID_STREAM_38400);
    ASSERT_TRUE(finish());
    ASSERT_EQ(window.stripTexts.size(), 16u);  // one a piece
    EXPECT_EQ(window.stripTexts.front().rfind("16 384 of 250 000 bytes sent", 0), 0u);
    EXPECT_EQ(window.stripTexts.back(), "250 000 of 250 000 bytes sent");
}

// A nonzero rawBusy stands for a running operation: both starts return 0, and the erase writes
// nothing and changes no speed.
TEST_F(RawTest, AStartIsRefusedWhileAnotherRawOperationRuns) {
    shell.download().rawBusy = 1;
    RawContext context = {window, shell.log(), shell.controls(), clock, shell.port(), resources, shell.strip(),
                          shell.download(), shell.pump(), shell.line()};
    RawWorker worker;
    EXPECT_EQ(StartImageDownload(context, worker, 115200), 0);
    EXPECT_EQ(StartBootloaderDownload(context, worker), 0);
    window.boxAnswers = {BoxAnswer::Ok};
    shell.onCommand(ID_ERASE_FLASH);
    EXPECT_TRUE(com1->written().empty());
    EXPECT_TRUE(bauds().empty());
    EXPECT_FALSE(window.stripShown);
    // Set back to 0, the idle value it had before the test.
    shell.download().rawBusy = 0;
}

// The stream drains and sets 38400 before and after, even though the speed does not change, and
// ends at STEP_FINISHING.
TEST_F(RawTest, Command1015StreamsTheChosenImageAt38400FromAnyStep) {
    shell.onCommand(ID_STREAM_38400);
    ASSERT_TRUE(finish());
    EXPECT_EQ(com1->written().size(), 250000u);
    EXPECT_EQ(bauds(), (std::vector<std::string>{"drain", "baud 38400", "drain", "baud 38400"}));
    EXPECT_EQ(shell.download().guide.step, STEP_FINISHING);
}

// "No" starts nothing. "Yes" streams the 5000-byte bootloader and leaves bootloaderChosen as it
// was, for both of its values.
TEST_F(RawTest, Command1019AsksThenStreamsTheBootloaderWhateverWasChosen) {
    for (bool chosen : {false, true}) {
        SCOPED_TRACE(chosen);
        shell.download().guide.bootloaderChosen = chosen;
        window.boxAnswers = {BoxAnswer::No};
        shell.onCommand(ID_BOOTLOADER_DOWNLOAD);
        EXPECT_EQ(shell.download().rawBusy, 0);
        window.boxAnswers = {BoxAnswer::Yes};
        shell.onCommand(ID_BOOTLOADER_DOWNLOAD);
        ASSERT_TRUE(finish());
        EXPECT_EQ(window.boxes.back().text, "Are you sure you want to download the bootloader code?");
        EXPECT_EQ(window.boxes.back().icon, BoxIcon::Question);
        EXPECT_EQ(window.boxes.back().buttons, BoxButtons::YesNo);
        EXPECT_EQ(shell.download().guide.bootloaderChosen, chosen);
        EXPECT_EQ(shell.download().reportedImageSize, 5000);
        EXPECT_EQ(window.log.front(), "Loading new bootloader ... ");
        window.log.clear();
    }
}

// Each broken resource gets its own error number: 001 missing, 002 zero size, 004 no bytes for the
// image; 101 and 102 for the bootloader. No strip is shown, rawBusy stays 0, and the speed never
// changes.
TEST_F(RawTest, EachUnusableImageHasItsInternalError) {
    struct Case {
        bool bootloaderCommand;
        std::function<void()> breakIt;
        const char* text;
    };
    const std::vector<Case> cases = {
        {false, [&] { resources.files.erase("ORLANT_2_REVO_SOFTWARE"); },
         "Internal Error 001.  Unable to extract software for upload to unit."},
        {false, [&] { resources.set("ORLANT_2_REVO_SOFTWARE", 0); },
         "Internal Error 002.  Unable to extract software for upload to unit."},
        {false, [&] { resources.nullBytes = true; },
         "Internal Error 004.  Unable to extract software for upload to unit."},
        {true, [&] { resources.files.erase("BOOTLOADER"); },
         "Internal Error 101.  Unable to extract bootloader software for upload to unit."},
        {true, [&] { resources.set("BOOTLOADER", 0); },
         "Internal Error 102.  Unable to extract bootloader software for upload to unit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh resources each time, so only one thing is broken per case.
        resources = test::MemoryResources();
        c.breakIt();
        window.boxes.clear();
        // The answer is used only by the bootloader command's question; the stream asks nothing.
        window.boxAnswers = {BoxAnswer::Yes};
        shell.onCommand(c.bootloaderCommand ? ID_BOOTLOADER_DOWNLOAD : ID_STREAM_38400);
        ASSERT_FALSE(window.boxes.empty());
        EXPECT_EQ(window.boxes.back().text, c.text);
        EXPECT_EQ(window.boxes.back().caption, WindowTitle);
        EXPECT_FALSE(window.stripShown);
        EXPECT_EQ(shell.download().rawBusy, 0);
    }
    EXPECT_TRUE(bauds().empty());
}

// After 3 full pieces, 3 × 16384 = 49152 bytes, the port takes nothing more. The stream reports
// the count, shows an error box, and goes back to the speed choice at 38400.
TEST_F(RawTest, AStreamThatStallsEndsAsFailedAndReturnsToTheSpeedChoice) {
    com1->writesBeforeStall = 3;
    shell.download().guide = GuideState{STEP_CHOOSE_SPEED, false, false};
    window.tick();
    shell.onCommand(ID_BACK);  // "57 600"
    ASSERT_TRUE(finish());
    EXPECT_EQ(com1->written().size(), 3u * 16384u);
    EXPECT_EQ(shell.download().guide.step, STEP_CHOOSE_SPEED);
    EXPECT_EQ(window.log.back(),
              "Download stopped after 49152 of 250000 bytes: the port took no data for 10 seconds.");
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].icon, BoxIcon::Error);
    EXPECT_FALSE(window.stripShown);
    EXPECT_EQ(com1->settings().baud, 38400u);
}

TEST_F(RawTest, AStreamWithNoPortEndsAsFailed) {
    // take() removes the open handle from the port, and close shuts it, so the stream finds no
    // port.
    shell.port().take()->close();
    shell.onCommand(ID_STREAM_38400);
    ASSERT_TRUE(finish());
    EXPECT_EQ(shell.download().rawBusy, 0);
    EXPECT_EQ(window.log.back(), "Download stopped: no com port is open.");
    EXPECT_EQ(window.boxes.size(), 1u);
    EXPECT_NE(shell.download().guide.step, STEP_FINISHING);
    // Only the pause before the speed goes back: no retries for the stall limit.
    const auto pauses = clock.sleeps();
    EXPECT_LE(std::count(pauses.begin(), pauses.end(), RAW_RETRY_PAUSE_MS), 1);
}

// Once the port is lost the stream stops at the 32768 bytes already written and does not go on
// writing.
TEST_F(RawTest, AStreamWhosePortIsLostEndsAtOnceAndSendsNothingToTheNextPort) {
    com1->writesBeforeStall = 2;
    // The adapter is unplugged once the port has stopped taking data; the
    // worker's pause lasts until the window has closed the lost port, as a
    // real pause would (the manual clock does not wait).
    // The hook outlives the test's body (the receive thread pauses until
    // teardown), so it holds its own flag.
    auto unplugged = std::make_shared<std::atomic<bool>>(false);
    // The hook runs on each clock sleep. The first time three writes have been tried it reports a
    // loss on com1, then sleeps up to about 1000 × 1 ms for the window to close the device.
    clock.onSleep = [this, unplugged](uint32_t) {
        if (*unplugged || com1->writeSizes().size() != 3) return;
        *unplugged = true;
        com1->failNextWait(WaitOutcome::Lost);
        for (int i = 0; i < 1000 && !com1->closed(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    shell.onCommand(ID_STREAM_38400);
    ASSERT_TRUE(finish());
    EXPECT_TRUE(window.logged("Download stopped after 32768 of 250000 bytes: the port was lost."));
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_NE(window.boxes[0].text.find("the port was lost"), std::string::npos);
    EXPECT_FALSE(shell.port().isOpen());
    // It stopped on the loss, not after retrying until the stall limit.
    EXPECT_LE(com1->writeSizes().size(), 4u);
    EXPECT_EQ(com1->written().size(), 32768u);
}

// The scanner finds a 7 directly followed by a 6, even across chunk boundaries: {9},{7},{6} is
// found, while {6,7}, {7,1,6} and {7},{5},{6} are not.
TEST(EraseAnswer, FoundWhereverItStarts) {
    struct Case {
        std::vector<std::vector<uint8_t>> chunks;
        bool found;
    };
    const std::vector<Case> cases = {
        {{{7, 6}}, true},
        {{{1, 2}, {7, 6}}, true},
        {{{9}, {7}, {6}}, true},  // a stray byte before the answer
        {{{9, 7}, {6, 0}}, true},
        {{{7, 7, 6}}, true},
        {{{6, 7}}, false},
        {{{7, 1, 6}}, false},
        {{{7}, {5}, {6}}, false},
    };
    for (const Case& c : cases) {
        EraseAnswerScanner scanner;
        bool found = false;
        // The || short-circuits, so after a find the remaining chunks are not fed.
        for (const auto& chunk : c.chunks) found = found || scanner.feed(chunk.data(), chunk.size());
        EXPECT_EQ(found, c.found);
    }
}

// Cancel sends nothing; OK sends 7 6 and logs one line, and the answer is found among stray bytes
// split over three receives.
TEST_F(RawTest, TheEraseAsksSendsSevenSixAndWaitsForTheAnswer) {
    window.boxAnswers = {BoxAnswer::Cancel};
    shell.onCommand(ID_ERASE_FLASH);
    EXPECT_EQ(window.boxes.back().text, "Are you sure you want to erase the flash?");
    EXPECT_EQ(window.boxes.back().buttons, BoxButtons::OkCancel);
    EXPECT_TRUE(com1->written().empty());
    EXPECT_TRUE(bauds().empty());

    clock.holdTime = true;  // the unit takes its time to answer
    window.boxAnswers = {BoxAnswer::Ok};
    shell.onCommand(ID_ERASE_FLASH);
    ASSERT_TRUE(window.pumpUntil([&] { return window.log.size() == 1; }));
    EXPECT_EQ(window.log[0], "Erasing user storage on flash ... (~50 sec.)");
    EXPECT_EQ(com1->written(), (std::vector<uint8_t>{7, 6}));
    com1->receive({1, 2});
    com1->receive({9, 7});
    com1->receive({6});
    ASSERT_TRUE(finish());
    EXPECT_EQ(window.log.back(), "Done erasing user storage.");
    EXPECT_EQ(shell.download().guide.step, STEP_FINISHING);
    // The erase leaves the port at its speed.
    EXPECT_EQ(com1->settings().baud, 115200u);
}

TEST_F(RawTest, AnEraseRequestCutInHalfSendsOnlyTheMissingByte) {
    // Each write takes only one byte, so the request needs a second write, and the whole of 7 6
    // still arrives exactly once.
    com1->writeLimit = 1;
    clock.holdTime = true;
    window.boxAnswers = {BoxAnswer::Ok};
    shell.onCommand(ID_ERASE_FLASH);
    ASSERT_TRUE(window.pumpUntil([&] { return window.log.size() == 1; }));
    EXPECT_EQ(com1->written(), (std::vector<uint8_t>{7, 6}));
    com1->receive({7, 6});
    ASSERT_TRUE(finish());
}

// A loss during the erase ends it with a second, error box; the guide step is left where it was
// and rawBusy returns to 0.
TEST_F(RawTest, AnEraseWhosePortIsLostEndsAtOnce) {
    clock.holdTime = true;  // the unit would take its time; it is unplugged instead
    window.boxAnswers = {BoxAnswer::Ok};
    shell.download().guide.step = STEP_CHOOSE_IMAGE;
    shell.onCommand(ID_ERASE_FLASH);
    ASSERT_TRUE(window.pumpUntil([&] { return window.log.size() == 1; }));
    com1->failNextWait(WaitOutcome::Lost);
    ASSERT_TRUE(finish());
    // The window's line about the port and the worker's about the erase
    // come from two threads, in either order: the erase may end before the
    // receive thread has posted the loss.
    EXPECT_TRUE(window.pumpUntil([&] {
        return window.logged("Device Com1 stopped responding and was closed (cable or adapter removed?).  "
                      "Select the port again.");
    }));
    EXPECT_TRUE(window.logged("The erase was cut short: the port was lost."));
    ASSERT_EQ(window.boxes.size(), 2u);  // the question, then the failure
    EXPECT_EQ(window.boxes[1].icon, BoxIcon::Error);
    EXPECT_NE(window.boxes[1].text.find("the port was lost"), std::string::npos);
    EXPECT_EQ(shell.download().guide.step, STEP_CHOOSE_IMAGE);
    EXPECT_EQ(shell.download().rawBusy, 0);
}

// stopRawOperation ends the running erase with its own message, and the next erase starts without
// it and succeeds.
TEST_F(RawTest, AStoppedEraseSaysSoAndNotThatTheUnitFailed) {
    clock.holdTime = true;
    window.boxAnswers = {BoxAnswer::Ok};
    shell.onCommand(ID_ERASE_FLASH);
    ASSERT_TRUE(window.pumpUntil([&] { return window.log.size() == 1; }));
    shell.stopRawOperation();
    ASSERT_TRUE(finish());
    EXPECT_EQ(window.log.back(), "The erase was stopped: the program is closing.");

    // The stop was for that erase only: the next one runs to its answer.
    window.boxAnswers = {BoxAnswer::Ok};
    window.log.clear();
    shell.onCommand(ID_ERASE_FLASH);
    ASSERT_TRUE(window.pumpUntil([&] { return window.log.size() == 1; }));
    com1->receive({7, 6});
    ASSERT_TRUE(finish());
    EXPECT_EQ(window.log.back(), "Done erasing user storage.");
}

// Without holdTime the wait for the answer runs out at once. With no port, the failure is logged
// and boxed within the command, without pumping: the question plus the failure make two boxes.
TEST_F(RawTest, AnEraseWithoutAnswerOrPortFailsClearly) {
    window.boxAnswers = {BoxAnswer::Ok};
    shell.download().guide.step = STEP_CHOOSE_IMAGE;
    shell.onCommand(ID_ERASE_FLASH);
    ASSERT_TRUE(finish());  // the manual clock runs out the answer limit at once
    EXPECT_EQ(window.log.back(), "The unit did not confirm the erase within 120 seconds.");
    EXPECT_EQ(shell.download().guide.step, STEP_CHOOSE_IMAGE);
    EXPECT_EQ(window.boxes.back().icon, BoxIcon::Error);

    shell.port().take()->close();
    window.boxes.clear();
    window.boxAnswers = {BoxAnswer::Ok};
    shell.onCommand(ID_ERASE_FLASH);
    EXPECT_EQ(window.log.back(), "Unable to erase the flash: no com port is open.");
    EXPECT_EQ(window.boxes.size(), 2u);
    EXPECT_EQ(shell.download().rawBusy, 0);
}

}  // namespace
}  // namespace orlant
