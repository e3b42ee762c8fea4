#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/ids.h"
#include "support/scoped_env.h"
#include "support/shell_fixture.h"

namespace orlant {
namespace {

using test::ShellFixture;

class ShellTest : public ShellFixture {};

// Index of the first recorded call that starts with `prefix`.
long callIndex(const std::vector<std::string>& calls, const std::string& prefix) {
    auto it = std::find_if(calls.begin(), calls.end(),
                           [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    return it == calls.end() ? -1 : it - calls.begin();
}

TEST_F(ShellTest, StartsUpInOrder) {
    settings.keys[PORT_KEY][PORT_VALUE] = 1;
    start();
    EXPECT_EQ(window.title, WindowTitle);
    std::vector<long> order = {
        callIndex(window.calls, "title "),
        callIndex(window.calls, "status "),
        callIndex(window.calls, "radio 1010"),
        callIndex(window.calls, "timer 100"),
    };
    for (long i : order) EXPECT_GE(i, 0);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(window.log, (std::vector<std::string>{"Opening Device Com1 ...",
                                                    "Device Com1 opened successfully."}));
    EXPECT_EQ(shell.download().guide.step, STEP_CONNECT_CABLE);
    // The line bar spans the client area measured at start-up.
    EXPECT_EQ(shell.line().barRect().right, window.client.width() - 10);
    // Each port button tells which device it opens.
    EXPECT_EQ(window.toolTips[ID_COM3], "/dev/fake3");
    // The port is set up before the receive thread may use it.
    EXPECT_EQ(com1->events(), (std::vector<std::string>{"purge", "configure 38400 8 parity 1 stop 0 flags 0",
                                                        "dtr rts"}));
    EXPECT_TRUE(window.pumpUntil([&] { return com1->waits() > 0; }));
}

TEST_F(ShellTest, TeardownStopsTheReceiveThreadAndClosesThePort) {
    start();
    ASSERT_TRUE(window.pumpUntil([&] { return com1->waits() > 0; }));
    shell.teardown();
    EXPECT_EQ(shell.pump().stopping(), true);
    EXPECT_TRUE(com1->closed());
    EXPECT_FALSE(shell.port().isOpen());
    EXPECT_EQ(window.beeps, 0);  // our own close is no failure
}

TEST_F(ShellTest, TeardownWithNoPortEndsTheIdleThreadAtOnce) {
    ports.devices.clear();
    window.boxAnswers = {BoxAnswer::Ok};
    start();
    shell.teardown();  // would hang here if the idle pause ignored the stop
    EXPECT_FALSE(shell.port().isOpen());
}

// Every command id of the window's table and what it visibly does; ids
// outside the table, and the guide's texts, do nothing at all.
TEST_F(ShellTest, RoutesEveryCommand) {
    start();
    window.tick();  // the line is seen: Next is enabled on page 1
    auto endedWith0 = [&] { return window.endCode == 0; };
    auto asked = [&](const char* question) {
        return [this, question] { return !window.boxes.empty() && window.boxes.back().text == question; };
    };
    auto selected = [&](int n) {
        return [this, n] {
            return ports.opened.back() == n && settings.keys[PORT_KEY][PORT_VALUE] == uint32_t(n);
        };
    };
    size_t writtenBefore = 0;
    auto asks = [&](const char* dialog) {
        return [this, dialog, &writtenBefore] {
            return window.calls.size() == 1 && window.calls[0].rfind(dialog, 0) == 0 &&
                   com1->written().size() == writtenBefore;
        };
    };
    // COM1 as it is opened again, for the stream.
    auto reopened = std::make_shared<test::FakeDevice>();
    const std::map<int, std::function<bool()>> effects = {
        {ID_CANCEL, endedWith0},
        {ID_CLOSE, endedWith0},
        {ID_CLEAR_LOG, [&] { return window.log.empty(); }},
        {ID_RAW_TRACE, [&] { return shell.pump().tracing(); }},
        {ID_SAVE_LOG, [&] { return desktop.opened.size() == 1; }},
        {ID_SAVE_SELECTED, [&] { return desktop.opened.size() == 1; }},
        {ID_COM1, selected(1)},
        {ID_COM2, selected(2)},
        {ID_COM3, selected(3)},
        {ID_COM4, selected(4)},
        {ID_NEXT, [&] { return shell.download().guide.step == STEP_READY_UNIT; }},
        {ID_BACK, [&] { return shell.download().guide.step == STEP_CONNECT_CABLE; }},
        {ID_ERASE_FLASH, asked("Are you sure you want to erase the flash?")},
        {ID_BOOTLOADER_DOWNLOAD, asked("Are you sure you want to download the bootloader code?")},
        {ID_STREAM_38400, [&] {
             return window.pumpUntil([&] {
                 return shell.download().guide.step == STEP_FINISHING && shell.download().rawBusy == 0;
             }) && reopened->written().size() == 250000;
         }},
        // Command 1003's frame goes out at once, and no transfer starts.
        {ID_SEND_CODE19, [&] {
             const std::vector<uint8_t> all = com1->written();
             const std::vector<uint8_t> sent(all.begin() + writtenBefore, all.end());
             return sent == BuildFrame(RS232_CMD_19, 1, "100000") &&
                    shell.transfers().context.active == 0;
         }},
        // The service commands ask for their file (or the program's name)
        // first; cancelled, nothing is sent.
        {ID_NLEC_SEND_OR_HALT, asks("open dialog")},
        {ID_NLEC_RECEIVE, asks("save dialog")},
        {ID_SEND_BITMAP, asks("open dialog")},
        {ID_RECEIVE_SETTINGS, asks("save dialog")},
        {ID_SEND_SETTINGS, asks("open dialog")},
        {ID_RECEIVE_PROGRAM, asks("text prompt")},
        {ID_SEND_PROGRAM, asks("open dialog")},
    };
    std::optional<test::ScopedEnv> tmpdir(std::in_place, "TMPDIR", ::testing::TempDir());
    ports.devices[2] = std::make_shared<test::FakeDevice>();
    // In table order: Next comes before Back, and COM1 is open again before
    // the stream.
    std::vector<int> order;
    for (const auto& route : Shell::commandTable()) order.push_back(route.id);
    std::stable_partition(order.begin(), order.end(), [](int id) { return id != ID_STREAM_38400; });
    for (int id : order) {
        SCOPED_TRACE(id);
        auto effect = effects.find(id);
        ASSERT_NE(effect, effects.end()) << "no expectation for command " << id;
        window.endCode = -1;
        window.log = {"x"};
        window.calls.clear();
        window.boxes.clear();
        window.boxAnswers = {BoxAnswer::Cancel};
        shell.pump().setTrace(false);
        desktop.opened.clear();
        writtenBefore = com1->written().size();
        if (id == ID_STREAM_38400) {
            ports.devices[1] = reopened;
            shell.onCommand(ID_COM1);
        }
        shell.onCommand(id);
        window.pump();
        EXPECT_TRUE(effect->second());
    }
    EXPECT_EQ(effects.size(), Shell::commandTable().size());
    tmpdir.reset();

    for (int id : std::vector<int>{ID_OK, ID_LOG_LIST, ID_STATUS_LINE, 1009, 1020, ID_PROMPT,
                                   ID_HEADING, ID_TEXT2, ID_TEXT1, 0, 9999}) {
        SCOPED_TRACE(id);
        window.calls.clear();
        window.log = {"x"};
        shell.onCommand(id);
        window.pump();
        EXPECT_TRUE(window.calls.empty());
        EXPECT_EQ(window.log.size(), 1u);
    }
}

TEST_F(ShellTest, ClearingTheLogIsQueuedBehindWaitingLines) {
    start();
    shell.onCommand(ID_CLEAR_LOG);
    EXPECT_FALSE(window.log.empty());  // posted, not done yet
    window.pump();
    EXPECT_TRUE(window.log.empty());
}

TEST_F(ShellTest, RawDoneEndsTheStripBeepsAndMovesToFinishing) {
    start();
    shell.strip().create(250, StripRange::Short);
    int beeps = window.beeps;
    window.post(PostedMessage(MSG_RAW_DONE, 0, 1));
    window.pump();
    EXPECT_FALSE(window.stripShown);
    EXPECT_EQ(window.beeps, beeps + 1);
    EXPECT_EQ(shell.download().guide.step, STEP_FINISHING);
    auto beep = std::find(window.calls.rbegin(), window.calls.rend(), "beep");
    EXPECT_NE(std::find(window.calls.rbegin(), beep, "invalidate"), beep);  // after the beep

    // With no strip it still beeps and moves on.
    shell.download().guide.step = STEP_CONNECT_CABLE;
    window.post(PostedMessage(MSG_RAW_DONE, 0, 1));
    window.pump();
    EXPECT_EQ(window.beeps, beeps + 2);
    EXPECT_EQ(shell.download().guide.step, STEP_FINISHING);
}

TEST_F(ShellTest, ANewStripReplacesTheOldOne) {
    start();
    shell.strip().create(70000, StripRange::Short);
    EXPECT_EQ(window.stripUpper, 70000u - 65536u);  // the short range keeps 16 bits
    EXPECT_EQ(shell.strip().upper(), window.stripUpper);
    shell.strip().create(70000, StripRange::Full);
    EXPECT_EQ(window.stripUpper, 70000u);
    EXPECT_EQ(shell.strip().upper(), 70000u);
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "strip destroy"), 1);
    const Rect& r = window.stripRect;
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, window.client.bottom - 10);
    EXPECT_EQ(r.height(), 10);
    EXPECT_EQ(r.width(), window.client.right - 20);
    window.stripPosition = 999;  // the view's own count does not feed the core's
    shell.strip().advance(5);
    shell.strip().advance(5);
    EXPECT_EQ(window.stripPosition, 10u);
    EXPECT_EQ(shell.strip().pos(), 10u);
}

TEST_F(ShellTest, TheLogListKeepsItsMarginsWhenTheWindowIsResized) {
    start();
    Rect list = window.controlRect(ID_LOG_LIST);
    const Rect& client = window.client;
    shell.onSize(SIZE_KIND_MAXIMIZED, client.width() + 100, client.height() + 50);
    EXPECT_EQ(window.controlRect(ID_LOG_LIST).width(), list.width() + 100);
    EXPECT_EQ(window.controlRect(ID_LOG_LIST).height(), list.height() + 50);
    shell.onSize(SIZE_KIND_MINIMIZED, 0, 0);
    EXPECT_EQ(window.controlRect(ID_LOG_LIST).width(), list.width() + 100);
    shell.onSize(SIZE_KIND_RESTORED, client.width(), client.height());
    EXPECT_EQ(window.controlRect(ID_LOG_LIST).width(), list.width());
}

}  // namespace
}  // namespace orlant
