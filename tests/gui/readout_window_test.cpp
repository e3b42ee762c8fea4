// The "Simulated readout" window: its buttons are the unit's controls, and
// its display follows the unit.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui_support.h"
#include "qt_program/readout_window.h"
#include "sim/sim_readout.h"

namespace orlant {
namespace {

TEST(ReadoutWindow, TheOperatorStartsTheUnitInItsMenuAndPicksASpeed) {
    test::TestApplication();
    // One real millisecond is a second of the unit's time: the boot is quick.
    sim::SimulatedReadout readout(systemClock(), 1000);
    qt::ReadoutWindow window(readout);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Simulated readout");

    // Holding C while switching on takes the unit into its menu, where without it the unit goes on
    // to its Normal state. The test waits for Menu before letting go.
    window.cButton()->click();      // hold "C"
    window.powerButton()->click();  // switch on
    ASSERT_TRUE(test::ProcessUntil([&] { return readout.view().state == sim::UnitState::Menu; }));
    EXPECT_TRUE(readout.view().cts);
    window.cButton()->click();  // let go
    // In the menu, key 2 picks 57600 baud. The display shows it only after refresh(), which reads
    // the unit's view again.
    window.key2Button()->click();
    EXPECT_EQ(readout.view().speed, 57600u);
    window.refresh();
    EXPECT_TRUE(window.display()->text().contains("57 600"));

    // Switching off clears power and CTS together, whatever state the unit had reached.
    window.powerButton()->click();  // off
    window.refresh();
    EXPECT_FALSE(readout.view().powered);
    EXPECT_FALSE(readout.view().cts);
}

TEST(ReadoutWindow, ActingByItselfIsSwitchedFromTheWindow) {
    test::TestApplication();
    sim::SimulatedReadout readout(systemClock(), 1000);
    qt::ReadoutWindow window(readout);
    // With autoActs set, the unit reaches its menu by itself, with no C or power click from the
    // window.
    window.autoBox()->click();
    EXPECT_TRUE(readout.view().autoActs);
    ASSERT_TRUE(test::ProcessUntil([&] { return readout.view().state == sim::UnitState::Menu; }));
}

TEST(ReadoutWindow, TheFaultsAreaSetsFaultsAndSendsFramesOfTheUnitsOwnAccord) {
    test::TestApplication();
    sim::SimulatedReadout readout(systemClock(), 1000);
    qt::ReadoutWindow window(readout);

    // Each box sets one field of its own. The late box sets the answer delay to LATE_ANSWER_US,
    // and the refusal box sets the peer's file refusal to REFUSAL. Clicking silent again clears
    // only silent.
    window.silentBox()->click();
    window.lateBox()->click();
    window.refuseFilesBox()->click();
    sim::ReadoutView v = readout.view();
    EXPECT_TRUE(v.faults.silent);
    EXPECT_EQ(v.faults.answerDelayUs, qt::ReadoutWindow::LATE_ANSWER_US);
    EXPECT_EQ(v.peerFaults.refuseFiles, qt::ReadoutWindow::REFUSAL);
    window.silentBox()->click();
    EXPECT_FALSE(readout.view().faults.silent);
    EXPECT_EQ(readout.view().faults.answerDelayUs, qt::ReadoutWindow::LATE_ANSWER_US)
        << "one box does not undo another";

    // These buttons arm faults for the unit's next answer: a dropped byte, and a remote-timeout
    // resend complaint, which the status line shows by its number, 2.
    window.dropButton()->click();
    window.complainTimeoutButton()->click();
    v = readout.view();
    EXPECT_EQ(v.nextAnswerFault, sim::AnswerFault::DropByte);
    EXPECT_EQ(v.complaintNext, RS232_RESEND_REMOTE_TIMEOUT);
    EXPECT_TRUE(window.faultStatus()->text().contains("complaint 2"));

    // Switched off the unit sends nothing of its own accord.
    window.sendLogButton()->click();
    EXPECT_TRUE(window.faultStatus()->text().contains("not sent"));
    readout.setPower(true);
    ASSERT_TRUE(test::ProcessUntil([&] { return readout.view().state == sim::UnitState::Normal; }));
    // Emptying the event list here means the later check sees only the two frames sent from the
    // window.
    readout.takeEvents();
    window.ownText()->setText("Paper out");
    window.sendLogButton()->click();
    window.eraseFailedButton()->click();
    const std::vector<std::string> events = readout.takeEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"log text sent: Paper out",
                                                "erase result sent: Paper out"}));
    EXPECT_TRUE(window.storage()->text().contains("PART7"));
}

}  // namespace
}  // namespace orlant
