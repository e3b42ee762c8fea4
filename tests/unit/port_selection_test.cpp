/*
 * Checks how the shell picks, remembers and changes its COM port, with fakes for the window,
 * clock, ports and settings store. The tests cover the port number read back at start-up, writing
 * it back, a switch by command, a port that will not open, a device lost while open, and the
 * right-click menu that points a Com button at a discovered device. Each test acts through start,
 * onCommand or onContextMenu, then pumps the window so that posted work is handled. It then checks
 * the window's log, radio, boxes, tooltips and strip colour, the ports opened and the settings
 * keys.
 */
#include <gtest/gtest.h>

#include "platform/ids.h"
#include "app/port_selection.h"
#include "support/shell_fixture.h"

namespace orlant {
namespace {

using test::FakeDevice;
using test::FakePorts;
using test::FakeWindow;
using test::ManualClock;
using test::MemorySettings;

// What the remembered value becomes at start-up: the button shown, the port
// opened, the log, and what the store holds afterwards.
TEST(RememberedPort, EachStoredStateStartsTheRightPort) {
    // How the settings store is prepared: None writes nothing, KeyOnly creates PORT_KEY with no
    // value, Value stores c.value, Corrupt and Unreadable make opening the store fail, and
    // Unwritable makes creating it fail.
    enum Stored { None, KeyOnly, Value, Corrupt, Unreadable, Unwritable };
    // radio is the checked button's id and opened is the Com number actually opened; log holds
    // only the lines before the two opening lines that are appended for every case.
    struct Case {
        const char* name;
        Stored stored;
        uint32_t value;
        int radio;
        int opened;
        std::vector<std::string> log;
        bool valueAfter;  // the store holds PortId afterwards
    };
    // The "minus five" value is stored through a uint32_t cast, yet the expected log prints -5.
    // For 7 and 9 the expected radio stays ID_COM1 while Com7 or Com9 opens, and for 3 both the
    // radio and the open follow the value.
    const std::vector<Case> cases = {
        {"no key", None, 0, ID_COM1, 1, {}, true},
        {"key without value", KeyOnly, 0, ID_COM1, 1,
         {"RegQueryValueEx failed.", "No such file or directory"}, false},
        {"zero", Value, 0, ID_COM1, 1,
         {"The remembered port 0 is no COM port number; Com1 is used."}, true},
        {"minus five", Value, static_cast<uint32_t>(-5), ID_COM1, 1,
         {"The remembered port -5 is no COM port number; Com1 is used."}, true},
        {"three", Value, 3, ID_COM3, 3, {}, true},
        {"seven", Value, 7, ID_COM1, 7, {}, true},
        {"nine", Value, 9, ID_COM1, 9, {}, true},
        {"corrupt", Corrupt, 0, ID_COM1, 1,
         {"RegQueryValueEx failed.", "settings.ini:2: not a number"}, false},
        // Only NotFound is a first start: a store that is there is never overwritten.
        {"unreadable", Unreadable, 0, ID_COM1, 1,
         {"RegQueryValueEx failed.", "settings.ini: Permission denied"}, false},
        {"unwritable", Unwritable, 0, ID_COM1, 1,
         {"RegCreateKeyEx failed.", "Permission denied"}, false},
    };
    // Every case builds its own fakes and shell, so no store or port state carries over between
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow window;
        EventLog log{window};
        ManualClock clock;
        test::RecordingDesktop desktop;
        FakePorts ports;
        MemorySettings settings;
        for (int n : {1, 3, 7, 9}) ports.devices[n] = std::make_shared<FakeDevice>();
        switch (c.stored) {
        case None: break;
        // Indexing the map creates an empty entry for PORT_KEY, giving a key with no PORT_VALUE.
        case KeyOnly: settings.keys[PORT_KEY]; break;
        case Value: settings.keys[PORT_KEY][PORT_VALUE] = c.value; break;
        case Corrupt:
            settings.openError = SysError(ErrorKind::Invalid, "settings.ini:2: not a number");
            break;
        case Unreadable:
            settings.openError = SysError(ErrorKind::Denied, "settings.ini: Permission denied");
            break;
        case Unwritable:
            settings.createError = SysError(ErrorKind::Denied, "Permission denied");
            break;
        }
        test::MemoryResources resources;
        Shell shell{Services{window, clock, desktop, ports, settings, resources}};
        window.attach(&shell);
        // The open only has to be finished after the window has pumped its posted messages.
        shell.start();
        window.pump();
        EXPECT_EQ(window.checkedRadio, c.radio);
        // ASSERT rather than EXPECT, because the next line reads opened[0].
        ASSERT_EQ(ports.opened.size(), 1u);
        EXPECT_EQ(ports.opened[0], c.opened);
        std::vector<std::string> expected = c.log;
        // For "three" the whole expected log is "Opening Device Com3 ..." and "Device Com3 opened
        // successfully.", since that case adds no lines of its own.
        expected.push_back("Opening Device Com" + std::to_string(c.opened) + " ...");
        expected.push_back("Device Com" + std::to_string(c.opened) + " opened successfully.");
        EXPECT_EQ(window.log, expected);
        // count is used, not operator[], because indexing a missing key would create it and make
        // the check pass.
        bool hasValue = settings.keys.count(PORT_KEY) && settings.keys[PORT_KEY].count(PORT_VALUE);
        EXPECT_EQ(hasValue, c.valueAfter);
        // Only on a first start does the store receive the default, Com1.
        if (c.stored == None) {
            EXPECT_EQ(settings.keys[PORT_KEY][PORT_VALUE], 1u);
        }
        // The window is closed before the shell is torn down, in every iteration.
        window.close();
        shell.teardown();
    }
}

// WritePortId returns the number it stored, or 0 when the write fails.
TEST(RememberedPort, WritingReportsEachFailure) {
    FakeWindow window;
    EventLog log{window};
    MemorySettings settings;
    EXPECT_EQ(WritePortId(log, settings, 3), 3u);
    EXPECT_EQ(settings.keys[PORT_KEY][PORT_VALUE], 3u);

    // From here on every write fails, so the call for 4 logs the API name followed by the system's
    // text.
    settings.writeError = SysError(ErrorKind::Denied, "Read-only file system");
    EXPECT_EQ(WritePortId(log, settings, 4), 0u);
    EXPECT_EQ(settings.keys[PORT_KEY][PORT_VALUE], 3u);  // the old value stays
    EXPECT_EQ(window.log, (std::vector<std::string>{"RegSetValueEx failed.",
                                                    "Read-only file system"}));
}

class PortChange : public test::ShellFixture {};

// The command announces the new port first, then wakes and closes the old one with two 250 ms
// pauses, and the receive thread follows to the new handle.
TEST_F(PortChange, ClosesTheOldPortWithPausesThenOpensTheNew) {
    auto com2 = std::make_shared<FakeDevice>();
    ports.devices[2] = com2;
    start();
    // The switch is made only once the receive thread is waiting on com1, so the close has a wait
    // to wake.
    ASSERT_TRUE(window.pumpUntil([&] { return com1->waits() > 0; }));
    window.log.clear();
    // Sleeps recorded before the command are left out, so only pauses caused by the switch are
    // counted.
    auto sleepsBefore = clock.sleeps().size();

    shell.onCommand(ID_COM2);
    window.pump();
    EXPECT_EQ(window.log, (std::vector<std::string>{"Opening Device Com2 ...",
                                                    "Closing current device ...",
                                                    "Device Com2 opened successfully."}));
    auto events = com1->events();
    ASSERT_GE(events.size(), 2u);
    // The old device's last two events: its pending wait is woken before its handle is closed.
    EXPECT_EQ(events[events.size() - 2], "wake");
    EXPECT_EQ(events.back(), "close");
    auto sleeps = clock.sleeps();
    std::vector<uint32_t> pauses;
    // Only 250 ms sleeps are kept; sleeps of other lengths are ignored.
    for (size_t i = sleepsBefore; i < sleeps.size(); ++i)
        if (sleeps[i] == 250) pauses.push_back(sleeps[i]);
    EXPECT_EQ(pauses.size(), 2u);
    EXPECT_EQ(shell.port().handle(), com2);
    // The new choice is stored as 2.
    EXPECT_EQ(settings.keys[PORT_KEY][PORT_VALUE], 2u);
    // The receive thread moves over to the new port.
    EXPECT_TRUE(window.pumpUntil([&] { return com2->waits() > 0; }));
}

TEST_F(PortChange, APortThatCannotOpenIsReportedAndStillRemembered) {
    OpenResult denied;
    denied.error = SysError(ErrorKind::Denied, "Permission denied");
    denied.advice = "Add your user to the group 'dialout'.";
    // Opening Com3 returns this result: a system error plus advice text.
    ports.failures[3] = denied;
    start();
    window.log.clear();
    int beeps = window.beeps;

    shell.onCommand(ID_COM3);
    window.pump();
    // After "Unable to open com port." come the system's text and then the advice, each as its own
    // line.
    EXPECT_EQ(window.log, (std::vector<std::string>{
                              "Opening Device Com3 ...", "Closing current device ...",
                              "Unable to open com port.", "Permission denied",
                              "Add your user to the group 'dialout'."}));
    EXPECT_EQ(window.beeps, beeps + 1);
    ASSERT_EQ(window.boxes.size(), 1u);
    // The box joins a fixed sentence, two spaces and the advice.
    EXPECT_EQ(window.boxes[0].text,
              "Unable to open the selected com port.  Add your user to the group 'dialout'.");
    EXPECT_EQ(window.boxes[0].caption, WindowTitle);
    EXPECT_EQ(window.boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(window.boxes[0].icon, BoxIcon::None);
    EXPECT_FALSE(shell.port().isOpen());
    // The failed port is still remembered, so the next start tries Com3 again.
    EXPECT_EQ(settings.keys[PORT_KEY][PORT_VALUE], 3u);
    // A tick updates the bar, which is black while no port is open.
    window.tick();
    EXPECT_EQ(window.barColor, Color::Black);
}

// A back end with nothing to advise (the system's words alone) leaves the
// box with the choice the operator has.
TEST_F(PortChange, APortThatCannotOpenWithoutAdviceAsksForAnotherPort) {
    // Without advice the box text ends with "Select another port." in its place.
    OpenResult failed;
    failed.error = SysError(ErrorKind::Other, "Input/output error");
    ports.failures[2] = failed;
    start();
    shell.onCommand(ID_COM2);
    window.pump();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Unable to open the selected com port.  Select another port.");
}

// A loss reported by the receive thread closes the device and leaves the line in LINE_PORT_CLOSED.
TEST_F(PortChange, ALostDeviceIsClosedOnceAndTheBarTurnsBlack) {
    start();
    ASSERT_TRUE(window.pumpUntil([&] { return com1->waits() > 0; }));
    // The next wait on com1 reports the device as lost.
    com1->failNextWait(WaitOutcome::Lost);
    ASSERT_TRUE(window.pumpUntil([&] { return !shell.port().isOpen(); }));
    EXPECT_TRUE(com1->closed());
    EXPECT_EQ(window.log.back(),
              "Device Com1 stopped responding and was closed (cable or adapter removed?).  Select "
              "the port again.");
    window.tick();
    EXPECT_EQ(window.barColor, Color::Black);
    EXPECT_EQ(shell.line().state(), LINE_PORT_CLOSED);
}

// A right-click on a Com button offers the devices present; a pick makes
// the button lead there, remembers it, selects the button and opens it.
TEST_F(PortChange, ARightClickedComButtonOffersThePortsPresent) {
    // ftdi's description differs from its device name and bare's equals it, so the menu shows both
    // item forms.
    DiscoveredPort ftdi;
    ftdi.device = "/dev/ttyUSB0";
    ftdi.description = "FTDI FT232R USB UART, serial A50285BI";
    DiscoveredPort bare;
    bare.device = "/dev/ttyS4";
    bare.description = "/dev/ttyS4";
    // pick is the menu answer, with nullopt for a dismissed menu; assignError makes keeping the
    // assignment fail.
    struct Case {
        const char* name;
        DiscoveredPorts present;
        std::optional<int> pick;
        SysError assignError;
        bool menu;                      // a menu was shown
        std::vector<std::string> log;   // what the right-click logs, up to the reopening
        bool reopened;                  // Com2 was selected and opened
    };
    // "picks the adapter" answers index 1 of {bare, ftdi}, which is /dev/ttyUSB0. "cannot keep the
    // choice" still reopens Com2 after logging the failure.
    const std::vector<Case> cases = {
        {"picks the adapter", {bare, ftdi}, 1, {}, true,
         {"Com2 now leads to /dev/ttyUSB0.", "Opening Device Com2 ..."}, true},
        {"closes the menu", {bare, ftdi}, std::nullopt, {}, true, {}, false},
        {"nothing present", {}, 0, {}, false,
         {"No serial port was found to offer for Com2.  Plug in the adapter and try again."},
         false},
        {"cannot keep the choice", {ftdi}, 0, SysError(ErrorKind::Denied, "Permission denied"),
         true,
         {"Com2 now leads to /dev/ttyUSB0.", "The choice could not be kept for the next start.",
          "Permission denied", "Opening Device Com2 ..."},
         true},
    };
    // All cases share the fixture's shell, so the fake ports are reset each time and start runs
    // only if an earlier case left no port open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ports.present = c.present;
        ports.assigned.clear();
        ports.remembered.clear();
        ports.assignError = c.assignError;
        // A fresh Com2 device for each case, so a reopen can succeed.
        ports.devices[2] = std::make_shared<FakeDevice>();
        if (!shell.port().isOpen()) start();
        window.log.clear();
        window.lastMenu.clear();
        window.menuAnswers = {c.pick};
        const int beeps = window.beeps;
        shell.onContextMenu(ID_COM2);
        window.pump();
        if (c.menu) {
            std::vector<std::string> items;
            for (const DiscoveredPort& p : c.present) {
                // Item text is the device alone when it equals its description, otherwise "device
                // -  description", e.g. "/dev/ttyUSB0  -  FTDI FT232R USB UART, serial A50285BI".
                items.push_back(p.device == p.description ? p.device
                                                          : p.device + "  -  " + p.description);
            }
            EXPECT_EQ(window.lastMenu, items);
        } else {
            EXPECT_TRUE(window.lastMenu.empty());
            // When nothing is present the right-click beeps and shows no menu.
            EXPECT_EQ(window.beeps, beeps + 1);
        }
        // Only the first c.log.size() lines are compared, since the lines after the reopening are
        // not part of the case; min keeps a shorter log from reading past its end.
        std::vector<std::string> logged(window.log.begin(),
                                        window.log.begin() + std::min(window.log.size(),
                                                                      c.log.size()));
        EXPECT_EQ(logged, c.log);
        if (c.reopened) {
            EXPECT_EQ(ports.assigned[2], "/dev/ttyUSB0");
            // One entry, true, is expected even in the case where assignError is set.
            EXPECT_EQ(ports.remembered, std::vector<bool>{true});
            EXPECT_EQ(window.checkedRadio, ID_COM2);
            EXPECT_EQ(settings.keys[PORT_KEY][PORT_VALUE], 2u);
            EXPECT_EQ(shell.port().number(), 2);
            // The button's tooltip names the device it now leads to.
            EXPECT_EQ(window.toolTips[ID_COM2], "/dev/ttyUSB0");
        } else {
            EXPECT_TRUE(ports.assigned.empty());
        }
    }
}

// A look at the devices present costs the system's time (sysfs, SetupAPI;
// with a few adapters, milliseconds): the four buttons' tooltips share one,
// as the menu and the pick from it do, rather than one look per button.
TEST_F(PortChange, TheButtonsShareOneLookAtTheDevicesPresent) {
    DiscoveredPort a;
    a.device = "/dev/ttyUSB0";
    ports.present = {a};
    ports.devices[2] = std::make_shared<FakeDevice>();
    start();
    // The tooltips, and the open port's facts for the service history.
    EXPECT_EQ(ports.looks, 2);
    EXPECT_EQ(window.toolTips[ID_COM4], "/dev/fake4");

    // The counter is reset so that only the right-click's looks are counted.
    ports.looks = 0;
    // Index 0 is the only device present, /dev/ttyUSB0.
    window.menuAnswers = {0};
    shell.onContextMenu(ID_COM2);
    window.pump();
    ASSERT_EQ(shell.port().number(), 2);
    // The menu, the new port's facts, the tooltips again.
    EXPECT_EQ(ports.looks, 3);
    EXPECT_EQ(window.toolTips[ID_COM2], "/dev/ttyUSB0");
}

// The pick marks the device the button leads to now, and a disabled
// button offers nothing.
TEST_F(PortChange, TheMenuMarksTheCurrentDeviceAndADisabledButtonHasNone) {
    DiscoveredPort a, b;
    a.device = "/dev/ttyUSB0";
    b.device = "/dev/ttyUSB1";
    ports.present = {a, b};
    // Com3 already leads to /dev/ttyUSB1, item 1 of the two present, which is why lastMenuChecked
    // is expected to be 1.
    ports.assigned[3] = "/dev/ttyUSB1";
    start();
    window.menuAnswers = {std::nullopt};
    // No pump is needed: the menu is shown within the call.
    shell.onContextMenu(ID_COM3);
    EXPECT_EQ(window.lastMenuChecked, 1);
    EXPECT_EQ(window.lastMenu, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}));

    window.lastMenu.clear();
    // Once the button is disabled, a right-click shows no menu.
    shell.controls().setEnabled(ID_COM3, false);
    shell.onContextMenu(ID_COM3);
    EXPECT_TRUE(window.lastMenu.empty());
    // Other controls have no menu.
    shell.onContextMenu(ID_LOG_LIST);
    EXPECT_TRUE(window.lastMenu.empty());
}

}  // namespace
}  // namespace orlant
