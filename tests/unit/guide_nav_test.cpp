/*
 * Tests how the guide moves between its eight steps. GuideMoveFor is the pure table from a button
 * and a step to an optional move, and it is checked for Next and Back at every step. GuideTest
 * drives the whole shell against a fake window and a fake COM1 whose modem lines the test sets,
 * and it ticks the window so that the line monitor and the page repaint can update the core's
 * record of which buttons are on. The tests show that this record, not the widget, guards each
 * press. They also cover presses that come before a repaint, a missing image, Back from the last
 * page, and the named operations a front end without buttons calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/ids.h"
#include "guide/guide_nav.h"
#include "guide/guide_pages.h"
#include "support/shell_fixture.h"

namespace orlant {
namespace {

// An empty expected move means the button does nothing at that step. Steps 3 and 4 split their two
// buttons: at 3, Next picks the software and Back the bootloader, both going to step 4; at 4, Next
// starts 115200 on step 6 and Back starts 57600 on step 5. The erase field is false only for Next
// at step 2.
TEST(GuideMoves, EveryButtonAtEveryStep) {
    using K = GuideButtonKind;
    using F = GuideFlag;
    struct Case {
        K button;
        int32_t from;
        std::optional<GuideMove> move;
    };
    const std::vector<Case> cases = {
        {K::Next, 1, GuideMove{2, F::None, true, 0}},
        {K::Next, 2, GuideMove{3, F::None, false, 0}},
        {K::Next, 3, GuideMove{4, F::SoftwareChosen, true, 0}},
        {K::Next, 4, GuideMove{6, F::None, true, 115200}},
        {K::Next, 5, std::nullopt}, {K::Next, 6, std::nullopt},
        {K::Next, 7, std::nullopt}, {K::Next, 8, std::nullopt},
        {K::Back, 1, std::nullopt},
        {K::Back, 2, GuideMove{1, F::None, true, 0}},
        {K::Back, 3, GuideMove{4, F::BootloaderChosen, true, 0}},
        {K::Back, 4, GuideMove{5, F::None, true, 57600}},
        {K::Back, 5, std::nullopt}, {K::Back, 6, std::nullopt}, {K::Back, 7, std::nullopt},
        {K::Back, 8, GuideMove{3, F::LowerSpeedHint, true, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.button)) + " at " + std::to_string(c.from));
        auto move = GuideMoveFor(c.button, c.from);
        // A mismatch here ends the whole test, so the dereferences below only run when both sides
        // hold a move.
        ASSERT_EQ(move.has_value(), c.move.has_value());
        if (!move) continue;
        EXPECT_EQ(move->to, c.move->to);
        EXPECT_EQ(move->flag, c.move->flag);
        EXPECT_EQ(move->erase, c.move->erase);
        EXPECT_EQ(move->startBaud, c.move->startBaud);
    }
}

// SetUp raises CTS and ticks once, so the first page is painted with the line already read as a
// ready unit.
class GuideTest : public test::ShellFixture {
protected:
    void SetUp() override {
        com1->modem = ModemStatus::CtsOn;
        start();
        window.tick();  // the line monitor has looked at the line once
    }
    // Each tick after a press lets the line monitor and the repaint set the new page's buttons
    // before the next press is judged.
    void walkTo(int32_t step) {
        while (shell.download().guide.step < step) {
            shell.onCommand(ID_NEXT);
            window.tick();
        }
    }
};

// With CTS off the line reads as no unit. Next is on at step 1 in that state and stays on through
// steps 2 and 3, but step 4 keeps both speed buttons off. Clearing the fake window's enabled set
// proves that the guard reads the core's record, and an empty write log shows that no download
// began.
TEST_F(GuideTest, ADisabledButtonDoesNothing) {
    com1->modem = ModemStatus::CtsOff;
    window.tick();
    walkTo(STEP_CHOOSE_SPEED);  // Next at step 1 needs the cable: CTS off is "no unit" here
    ASSERT_EQ(shell.download().guide.step, STEP_CHOOSE_SPEED);
    EXPECT_FALSE(window.isEnabled(ID_NEXT));
    // The guard is the core's own record of the page, not the widget: a
    // view that lost its states changes nothing.
    window.enabled.clear();
    shell.onCommand(ID_NEXT);
    shell.onCommand(ID_BACK);
    EXPECT_EQ(shell.download().guide.step, STEP_CHOOSE_SPEED);
    EXPECT_TRUE(com1->written().empty());
}

// No tick runs between these presses, so each press meets the page as the core last recorded it:
// the second Next at step 2 still moves to 3, because the step 3 buttons were set by the press
// itself.
TEST_F(GuideTest, ASecondNextBeforeARepaintStartsNoDownload) {
    com1->modem = ModemStatus::CtsOff;
    window.tick();
    shell.onCommand(ID_NEXT);
    shell.onCommand(ID_NEXT);
    ASSERT_EQ(shell.download().guide.step, STEP_CHOOSE_IMAGE);
    // The unit is ready and the operator double-clicks "Software": the
    // second click meets page 4's disabled speed button.
    com1->modem = ModemStatus::CtsOn;
    // CTS is on again, but page 4 was painted while the line showed no unit. The second press
    // therefore meets disabled speed buttons, and rawBusy stays 0.
    shell.onCommand(ID_NEXT);
    shell.onCommand(ID_NEXT);
    EXPECT_EQ(shell.download().guide.step, STEP_CHOOSE_SPEED);
    EXPECT_EQ(shell.download().rawBusy, 0);
}

// onTimer alone, with no onPaint, is enough to turn the speed buttons off once the line changes.
TEST_F(GuideTest, ALostUnitDisablesTheSpeedButtonsAtTheTick) {
    walkTo(STEP_CHOOSE_SPEED);
    ASSERT_TRUE(window.isEnabled(ID_NEXT));
    com1->modem = ModemStatus::CtsOff;
    shell.onTimer();  // no repaint has run yet
    EXPECT_FALSE(window.isEnabled(ID_NEXT));
    EXPECT_FALSE(window.isEnabled(ID_BACK));
}

// Without the software resource, Next at step 4 raises one unowned error box and the step stays at
// 4 with Next still on.
TEST_F(GuideTest, AnImageThatCannotBeHadReturnsToTheSpeedChoice) {
    resources.files.erase("ORLANT_2_REVO_SOFTWARE");
    walkTo(STEP_CHOOSE_SPEED);
    shell.onCommand(ID_NEXT);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text,
              "Internal Error 001.  Unable to extract software for upload to unit.");
    EXPECT_EQ(window.boxes[0].icon, BoxIcon::Error);
    EXPECT_FALSE(window.boxes[0].owned);
    EXPECT_EQ(shell.download().guide.step, STEP_CHOOSE_SPEED);
    EXPECT_TRUE(window.isEnabled(ID_NEXT));
    EXPECT_FALSE(window.stripShown);
}

// The step is set directly and painted first, so the core's record has Back enabled as page 8
// paints it. In both cases Back sets the hint, but page 3 only shows the slower-speed text after a
// software download. After the bootloader it shows the usual 115 200 text.
TEST_F(GuideTest, BackFromTheLastPageHintsAtTheSlowerSpeedAfterSoftware) {
    for (bool boot : {false, true}) {
        SCOPED_TRACE(boot);
        shell.download().guide.step = STEP_COMPLETE;
        shell.download().guide.bootloaderChosen = boot;
        shell.onPaint();
        shell.onCommand(ID_BACK);
        EXPECT_EQ(shell.download().guide.step, STEP_CHOOSE_IMAGE);
        EXPECT_TRUE(shell.download().guide.lowerSpeedHint);
        EXPECT_EQ(window.texts[ID_TEXT1],
                  !boot ? "If the download failed at 115 200, use the slower 57 600 transfer speed."
                            : "On the Orlant select 115 200 for the download speed by pressing the "
                              "numeric key associated with the menu option.");
    }
}

// What a front end without the guide's buttons asks: each operation moves
// the guide only on its own page, as the button that means it there.
TEST_F(GuideTest, NamedStepsMoveOnlyOnTheirOwnPage) {
    // A page missing from moves is one where ask must return false and leave the step alone. A
    // nonzero baud means a download must be running afterwards.
    struct Case {
        const char* what;
        std::function<bool()> ask;
        std::map<int32_t, int32_t> moves;  // from the pages where it means something, to
        uint32_t baud;                     // the download it starts, if any
    };
    const std::vector<Case> cases = {
        {"confirm", [&] { return shell.confirmGuidePage(); },
         {{STEP_CONNECT_CABLE, STEP_READY_UNIT}, {STEP_READY_UNIT, STEP_CHOOSE_IMAGE}}, 0},
        {"software", [&] { return shell.chooseImage(GuideImage::Software); },
         {{STEP_CHOOSE_IMAGE, STEP_CHOOSE_SPEED}}, 0},
        {"bootloader", [&] { return shell.chooseImage(GuideImage::Bootloader); },
         {{STEP_CHOOSE_IMAGE, STEP_CHOOSE_SPEED}}, 0},
        {"115 200", [&] { return shell.chooseSpeed(115200); },
         {{STEP_CHOOSE_SPEED, STEP_DOWNLOAD_115200}}, 115200},
        {"57 600", [&] { return shell.chooseSpeed(57600); },
         {{STEP_CHOOSE_SPEED, STEP_DOWNLOAD_57600}}, 57600},
        {"38 400", [&] { return shell.chooseSpeed(38400); }, {}, 0},
    };
    // Every operation is tried on every page from 1 to 8, so each is checked both where it means
    // something and where it must refuse.
    for (const Case& c : cases) {
        for (int32_t page = STEP_CONNECT_CABLE; page <= STEP_COMPLETE; ++page) {
            SCOPED_TRACE(std::string(c.what) + " on page " + std::to_string(page));
            // A download started by the case before has ended.
            shell.stopRawOperation();
            ASSERT_TRUE(window.pumpUntil(
                [&] { return shell.download().rawBusy == 0 && window.pendingPosts() == 0; }));
            // Cleared so that the stop asked just above does not carry into this case.
            shell.download().stopRequested = 0;
            // A fresh GuideState drops the image choice and the hint left by the case before, so
            // only the step differs between runs.
            shell.download().guide = GuideState{};
            shell.download().guide.step = page;
            window.tick();  // the page as the line shows it
            const auto move = c.moves.find(page);
            const bool means = move != c.moves.end();
            EXPECT_EQ(c.ask(), means);
            EXPECT_EQ(shell.download().guide.step, means ? move->second : page);
            // Only on page 3 does an operation record the image choice, and bootloaderChosen is
            // true only for the bootloader case.
            if (means && page == STEP_CHOOSE_IMAGE) {
                EXPECT_EQ(shell.download().guide.bootloaderChosen,
                          std::string(c.what) == "bootloader");
            }
            // A download runs only after a speed case on page 4. A 38 400 choice means nothing on
            // any page, so it never starts one.
            EXPECT_EQ(shell.download().rawBusy != 0, means && c.baud != 0);
        }
    }
}

}  // namespace
}  // namespace orlant
