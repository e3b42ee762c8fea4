/*
 * Checks one line-monitor tick for each line condition: the port closed, or open with CTS on, CTS
 * off or an unreadable modem status. Each case primes a fresh LineMonitor into its "before" state
 * with a tick on a separate port, clears the window's counters, then runs the shell's order:
 * `update` with `GuideExpectsUnit(guide)`, then `GuideFollowLine` with the report. It checks the
 * single bar's colour and rectangle, the new state, the report's `changed` flag, the guide step
 * and the kind of repaint. The cases show CTS on reading as ready only from step 3; at steps 1 and
 * 2 it stays no unit.
 */
#include <gtest/gtest.h>

#include "guide/guide_nav.h"
#include "serial/line_monitor.h"
#include "support/fake_serial.h"
#include "support/fake_window.h"

namespace orlant {
namespace {

using test::FakeDevice;
using test::FakeWindow;

TEST(LineMonitor, EachLineConditionGivesItsColourStateAndRepaint) {
    enum Port { Closed, Open };
    enum Repaint { None, NoErase, Erase };
    struct Case {
        const char* name;
        Port port;
        ModemStatus modem;
        int32_t step;
        LineState before;
        Color color;
        LineState after;
        Repaint repaint;
        int32_t stepAfter;
    };
    // Short aliases that keep the case table on few lines.
    const auto on = ModemStatus::CtsOn, off = ModemStatus::CtsOff,
               unreadable = ModemStatus::Unreadable;
    // Step 7 is the only step the line moves: CTS off or unreadable there takes the guide to 8
    // with an erasing repaint, while CTS on at 7 leaves it at 7.
    const std::vector<Case> cases = {
        {"port closed", Closed, on, 3, LINE_UNIT_READY, Color::Black, LINE_PORT_CLOSED, NoErase, 3},
        {"port closed at step 7 stays", Closed, off, 7, LINE_PORT_CLOSED, Color::Black,
         LINE_PORT_CLOSED, None, 7},
        {"cts off", Open, off, 3, LINE_PORT_CLOSED, Color::Red, LINE_NO_UNIT, NoErase, 3},
        {"unreadable", Open, unreadable, 4, LINE_UNIT_READY, Color::Red, LINE_NO_UNIT, NoErase, 4},
        {"cts on at step 1", Open, on, 1, LINE_NO_UNIT, Color::Red, LINE_NO_UNIT, None, 1},
        {"cts on at step 2", Open, on, 2, LINE_PORT_CLOSED, Color::Red, LINE_NO_UNIT, NoErase, 2},
        {"cts on at step 3", Open, on, 3, LINE_NO_UNIT, Color::Green, LINE_UNIT_READY, Erase, 3},
        {"unchanged ready", Open, on, 4, LINE_UNIT_READY, Color::Green, LINE_UNIT_READY, None, 4},
        {"cts off at step 7", Open, off, 7, LINE_NO_UNIT, Color::Red, LINE_NO_UNIT, Erase, 8},
        {"unreadable at step 7", Open, unreadable, 7, LINE_NO_UNIT, Color::Red, LINE_NO_UNIT,
         Erase, 8},
        {"cts on at step 7", Open, on, 7, LINE_UNIT_READY, Color::Green, LINE_UNIT_READY, None, 7},
        {"cts off at step 6", Open, off, 6, LINE_UNIT_READY, Color::Red, LINE_NO_UNIT, NoErase, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow window;
        SerialPort port;
        auto device = std::make_shared<FakeDevice>();
        device->modem = c.modem;
        // A default SerialPort is closed; setting a device on it opens it.
        if (c.port == Open) port.set(device, 1);
        GuideState guide;
        guide.step = c.step;
        LineMonitor monitor;
        // A width of 454 gives the bar rectangle asserted below, inset 10 on each side: 10 to 444.
        monitor.setClientWidth(454);
        {
            // A first tick leaves the monitor in the state before.
            SerialPort before;
            auto unit = std::make_shared<FakeDevice>();
            // CTS off primes "no unit" and CTS on primes "ready"; the priming tick passes true so
            // CTS on counts. "Port closed" is primed by leaving the port unset.
            unit->modem = c.before == LINE_NO_UNIT ? off : on;
            if (c.before != LINE_PORT_CLOSED) before.set(unit, 1);
            monitor.update(window, before, true);
            ASSERT_EQ(monitor.state(), c.before);
            // Only the tick under test may count bars and invalidations.
            window.bars = window.invalidations = window.erasingInvalidations = 0;
        }

        // As the shell's tick: the monitor reports, the guide decides.
        LineReport report = monitor.update(window, port, GuideExpectsUnit(guide));
        GuideFollowLine(window, guide, report);
        EXPECT_EQ(window.bars, 1);
        EXPECT_EQ(window.barColor, c.color);
        EXPECT_EQ(window.barRect.left, 10);
        EXPECT_EQ(window.barRect.top, 1);
        EXPECT_EQ(window.barRect.right, 444);
        EXPECT_EQ(window.barRect.bottom, 8);
        EXPECT_EQ(monitor.state(), c.after);
        // `changed` must be true exactly when the state moved, whichever way.
        EXPECT_EQ(report.changed, c.after != c.before);
        EXPECT_EQ(guide.step, c.stepAfter);
        EXPECT_EQ(window.invalidations > 0, c.repaint != None);
        EXPECT_EQ(window.erasingInvalidations > 0, c.repaint == Erase);
    }
}

}  // namespace
}  // namespace orlant
