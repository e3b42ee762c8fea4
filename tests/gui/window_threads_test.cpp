// Other threads reaching the window, modal boxes that keep the window
// working, and the ways the program ends.
#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>

#include "model/event_log.h"
#include "platform/ids.h"
#include "gui_support.h"
#include "common/window_queue.h"

namespace orlant::test {
namespace {

// Waits, without running any event loop, until `done()` holds: the state
// another thread reaches on its own. Bounded at about two seconds.
bool SpinUntil(const std::function<bool()>& done) {
    // Polls once a millisecond up to 2000 times, so the bound is about two seconds plus the time
    // done() itself takes. The final call reports the state at return even when the loop ended by
    // count.
    for (int i = 0; i < 2000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Runs the window until the program ends; a test whose end never comes gets
// exit code 99 after five seconds instead of hanging.
int RunWithDeadline(qt::QtWindow& window) {
    // The deadline is a local timer, so it is destroyed when run() returns and cannot fire into a
    // later test.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] { window.endProgram(99); });
    deadline.start(5000);
    return window.run();
}

// --- the queue alone, the test thread standing in for the window thread -------

TEST(WindowQueue, PostsAndSendsRunInTheOrderMade) {
    // Counts how often the queue asks for the window thread to be woken, one per job queued.
    std::atomic<int> wakes{0};
    WindowQueue queue([&] { ++wakes; });
    std::vector<std::string> seen;
    auto deliver = [&](const PostedMessage& m) { seen.push_back("post " + std::to_string(m.id)); };

    queue.post(PostedMessage{1});
    std::thread sender([&] { EXPECT_TRUE(queue.sendAndWait([&] { seen.push_back("send"); })); });
    // Waiting until the send sits behind post 1 fixes the queue order as post 1, send, post 2
    // before any runOne.
    ASSERT_TRUE(SpinUntil([&] { return queue.pending() == 2; }));
    queue.post(PostedMessage{2});
    // Each runOne takes one job: a post goes to deliver, and a send runs its function and then
    // releases its waiting sender.
    for (int i = 0; i < 3; ++i) queue.runOne(deliver);
    sender.join();

    EXPECT_EQ(seen, (std::vector<std::string>{"post 1", "send", "post 2"}));
    EXPECT_EQ(wakes.load(), 3) << "one wake per job";
    // With the queue empty, runOne runs nothing and returns.
    queue.runOne(deliver);  // an extra wake finds nothing
    EXPECT_EQ(seen.size(), 3u);
}

TEST(WindowQueue, CloseReleasesWaitingSendersWithoutRunningThem) {
    WindowQueue queue([] {});
    bool ran = false;
    bool result = true;
    std::thread sender([&] { result = queue.sendAndWait([&] { ran = true; }); });
    ASSERT_TRUE(SpinUntil([&] { return queue.pending() == 1; }));
    // close() releases the blocked sender with false and drops its function unrun.
    queue.close();
    sender.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);

    // Once closed nothing is queued or run any more.
    std::thread late([&] { result = queue.sendAndWait([&] { ran = true; }); });
    late.join();
    queue.post(PostedMessage{9});
    EXPECT_EQ(queue.pending(), 0u);
    queue.runOne([&](const PostedMessage&) { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(WindowQueue, ASendRunningWhenTheWindowClosesKeepsItsSenderWaiting) {
    // The send's function itself lets the window close (as a modal box in
    // it would); its sender's locals must outlive the function.
    WindowQueue queue([] {});
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        int local = 0;
        queue.sendAndWait([&] {
            // The queue closes while this send runs. runOne must still let the function finish
            // before the sender returns, and the sleep gives a sender that left too early time to
            // be caught.
            queue.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(returned.load()) << "the sender left while its function ran";
            local = 1;
        });
        EXPECT_EQ(local, 1);
        returned = true;
    });
    ASSERT_TRUE(SpinUntil([&] { return queue.pending() == 1; }));
    // The send's function runs here on the test thread, inside runOne.
    queue.runOne([](const PostedMessage&) {});
    sender.join();
    EXPECT_TRUE(returned.load());
}

// --- the window ----------------------------------------------------------------

using WindowThreads = QtShellFixture;

// Answers the next message box with `button` once `ready()` holds (or after
// five seconds, so a broken test ends), after handing it to `inspect`.
void AnswerNextBox(QMessageBox::StandardButton button, std::function<bool()> ready,
                   std::function<void(QMessageBox&)> inspect = {}) {
    // The poll is made with new and removed by deleteLater once it has answered. It must fire
    // while messageBox blocks in the box's own loop, which a timer local to this function could
    // not do after the function returns.
    auto* poll = new QTimer;
    auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, [=] {
        // The cast gives null while no modal widget is open or when the modal widget is not a
        // message box, and polling goes on.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // After five seconds the box is answered even if ready() never holds, so a broken test
        // ends.
        bool late = std::chrono::steady_clock::now() - started > std::chrono::seconds(5);
        if (box == nullptr || (!ready() && !late)) return;
        poll->stop();
        poll->deleteLater();
        if (inspect) inspect(*box);
        box->button(button)->click();
    });
    poll->start(5);
}

// The one-line prompt: what the operator typed, or nothing when cancelled.
TEST_F(WindowThreads, TheTextPromptGivesWhatWasTypedOrNothing) {
    startAndShow();
    // The same dialog is answered once with OK and once with Cancel.
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [=] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            poll->stop();
            poll->deleteLater();
            // Text is typed in both cases, so Cancel must discard something that was really
            // entered.
            dialog->setTextValue("PROG7");
            if (accept) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        poll->start(5);
        const auto answer = window.textPrompt("Program", "Name of the program on the unit:");
        if (accept) {
            EXPECT_EQ(answer, std::optional<std::string>("PROG7"));
        } else {
            EXPECT_EQ(answer, std::nullopt);
        }
    }
}

TEST_F(WindowThreads, ABoxKeepsHandlingSendsPostsAndTicks) {
    startAndShow();
    constexpr uint32_t kProbe = MSG_BASE + 0x77;
    std::atomic<bool> workerDone{false};
    std::thread worker;
    int ticksAtOpen = -1;
    // A zero-delay timer fires once an event loop runs, and here that is the box's loop, because
    // messageBox blocks before control returns.
    QTimer::singleShot(0, [&] {
        // Runs inside the box's own loop.
        ticksAtOpen = procedure.ticks;
        worker = std::thread([&] {
            // Appending from a worker thread goes through the window thread and blocks until the
            // box's loop has run it.
            AppendLogLine(shell.log(), "from the worker");  // blocks until the window ran it
            window.post(PostedMessage{kProbe});
            workerDone = true;
        });
    });
    auto allSeen = [&] {
        bool posted = std::find(procedure.messages.begin(), procedure.messages.end(), kProbe) !=
                      procedure.messages.end();
        // The box is answered only after the worker has finished, its post has reached the
        // procedure, and two timer ticks have come since the box opened.
        return workerDone && posted && ticksAtOpen >= 0 && procedure.ticks >= ticksAtOpen + 2;
    };
    AnswerNextBox(QMessageBox::Ok, allSeen);
    BoxAnswer answer =
        window.messageBox("Please wait", WindowTitle, BoxButtons::Ok, BoxIcon::None, true);
    // The worker exists only if the zero-delay callback ran, so it is joined only when joinable.
    if (worker.joinable()) worker.join();

    EXPECT_EQ(answer, BoxAnswer::Ok);
    EXPECT_TRUE(workerDone.load());
    EXPECT_EQ(window.logLine(window.logCount() - 1), std::optional<std::string>("from the worker"));
    EXPECT_EQ(procedure.messages.back(), kProbe);
    EXPECT_GE(procedure.ticks, ticksAtOpen + 2) << "the timer stopped while the box was open";
}

TEST_F(WindowThreads, BoxesShowWhatTheCoreAsksAndAnswerWhatWasClicked) {
    startAndShow();
    struct Case {
        BoxButtons buttons;
        BoxIcon icon;
        bool owned;
        QMessageBox::StandardButton click;
        BoxAnswer answer;
        QMessageBox::Icon shownIcon;
    };
    const Case cases[] = {
        {BoxButtons::Ok, BoxIcon::Error, true, QMessageBox::Ok, BoxAnswer::Ok,
         QMessageBox::Critical},
        {BoxButtons::OkCancel, BoxIcon::None, true, QMessageBox::Cancel, BoxAnswer::Cancel,
         QMessageBox::NoIcon},
        {BoxButtons::OkCancel, BoxIcon::None, false, QMessageBox::Ok, BoxAnswer::Ok,
         QMessageBox::NoIcon},
        {BoxButtons::YesNo, BoxIcon::Question, true, QMessageBox::Yes, BoxAnswer::Yes,
         QMessageBox::Question},
        {BoxButtons::YesNo, BoxIcon::Question, false, QMessageBox::No, BoxAnswer::No,
         QMessageBox::Question},
    };
    for (const Case& c : cases) {
        // The placeholder differs from both &window and nullptr, so a box that was never inspected
        // fails the parent check.
        QWidget* parent = reinterpret_cast<QWidget*>(1);
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        AnswerNextBox(c.click, [] { return true; }, [&](QMessageBox& box) {
            parent = box.parentWidget();
            caption = box.windowTitle();
            text = box.text();
            icon = box.icon();
            buttons = static_cast<int>(box.buttons().size());
        });
        BoxAnswer answer =
            window.messageBox("Are you sure?", WindowTitle, c.buttons, c.icon, c.owned);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(parent, c.owned ? &window : nullptr);
        EXPECT_EQ(caption.toStdString(), WindowTitle);
        EXPECT_EQ(text, "Are you sure?");
        EXPECT_EQ(icon, c.shownIcon);
        // An Ok box has one button, and OkCancel and YesNo boxes have two.
        EXPECT_EQ(buttons, c.buttons == BoxButtons::Ok ? 1 : 2);
    }
}

TEST_F(WindowThreads, PostsFromAnotherThreadArriveInOrder) {
    startAndShow();
    std::thread worker([&] {
        for (uint32_t i = 0; i < 50; ++i) window.post(PostedMessage{MSG_BASE + 0x100 + i});
    });
    // The worker is joined before the loop runs, so all 50 posts are queued before any is
    // delivered.
    worker.join();
    ASSERT_TRUE(ProcessUntil([&] { return procedure.messages.size() >= 50; }));
    for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(procedure.messages[i], MSG_BASE + 0x100 + i);
}

TEST_F(WindowThreads, ASendOnTheWindowThreadRunsAtOnce) {
    startAndShow();
    bool ran = false;
    // A send made on the window thread runs its function before returning.
    window.send([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(WindowThreads, RepaintRequestsBecomeOneLaterPaint) {
    startAndShow();
    ProcessPending();
    int before = procedure.paints;
    // Five requests, alternating the argument, must call no paint inside invalidate() and lead to
    // exactly one paint once pending events are processed.
    for (int i = 0; i < 5; ++i) window.invalidate(i % 2 == 0);
    EXPECT_EQ(procedure.paints, before) << "the core was called from inside invalidate()";
    ProcessPending();
    EXPECT_EQ(procedure.paints, before + 1);
}

TEST_F(WindowThreads, TheTimerTicks) {
    startAndShow();
    int before = procedure.ticks;
    EXPECT_TRUE(ProcessUntil([&] { return procedure.ticks >= before + 2; }));
}

TEST_F(WindowThreads, EnterDoesNothingAndNoButtonStartsFocused) {
    startAndShow();
    // As a dialog that sets no focus: Space at start presses nothing.
    EXPECT_EQ(QApplication::focusWidget(), &window);
    PressKey(&window, Qt::Key_Space);
    // Return with the Close button focused, and Enter with the window focused, must issue no
    // command either.
    window.control(ID_CLOSE)->setFocus();
    PressKey(&window, Qt::Key_Return);
    window.setFocus();
    PressKey(&window, Qt::Key_Enter);
    ProcessPending();
    EXPECT_TRUE(procedure.commands.empty());
    EXPECT_FALSE(window.ended());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowThreads, EndingReleasesAWorkerBlockedInSend) {
    startAndShow();
    // Ending is queued before the worker's send. When it runs it closes the cross-thread queue,
    // which releases the send without running it.
    window.endProgram(0);  // queued ahead of the worker's send
    std::atomic<bool> ran{false}, returned{false};
    std::thread worker([&] {
        window.send([&] { ran = true; });
        returned = true;
    });
    // The count confirms the send is queued before the loop starts.
    ASSERT_TRUE(SpinUntil([&] { return window.pendingCrossThread() == 1; }));
    // The core's teardown joins its threads; this one is blocked in send().
    afterTeardown = [&] { worker.join(); };
    EXPECT_EQ(RunWithDeadline(window), 0);
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(ran.load()) << "a send ran after the window closed";
    EXPECT_TRUE(tornDown);
}

TEST_F(WindowThreads, EndingWhileABoxIsOpenClosesIt) {
    startAndShow();
    QTimer::singleShot(0, [&] {
        // Queued before messageBox blocks, this runs inside the box's loop, so the program ends
        // with the box still open.
        QTimer::singleShot(0, [&] { window.endProgram(0); });
        window.messageBox("Still here?", WindowTitle, BoxButtons::YesNo, BoxIcon::Question, true);
    });
    EXPECT_EQ(RunWithDeadline(window), 0);
    EXPECT_TRUE(tornDown);
    // Ending must leave no modal widget open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Each way the operator can end the program ends it at once with code 0,
// after the shell's teardown.
struct Ending {
    // The name labels the case in gtest's output and in the test's name.
    const char* name;
    std::function<void(qt::QtWindow&)> act;
};

// gtest finds this by argument-dependent lookup and prints the parameter by its name.
void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class WindowEnding : public QtShellFixture, public ::testing::WithParamInterface<Ending> {};

TEST_P(WindowEnding, EndsWithExitCodeZero) {
    startAndShow();
    // The action runs from the event loop once run() has started.
    QTimer::singleShot(0, [&] { GetParam().act(window); });
    EXPECT_EQ(RunWithDeadline(window), 0);
    EXPECT_TRUE(tornDown);
    EXPECT_TRUE(window.ended());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(shell.pump().stopping(), true);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WindowEnding,
    ::testing::Values(
        Ending{"Esc", [](qt::QtWindow& w) { PressKey(&w, Qt::Key_Escape); }},
        Ending{"EscWithTheListFocused",
               [](qt::QtWindow& w) {
                   // The service panel is shown so the log list can take focus, and Esc must end
                   // the program even then.
                   w.setServicePanelShown(true);
                   w.control(ID_LOG_LIST)->setFocus();
                   PressKey(&w, Qt::Key_Escape);
               }},
        Ending{"CloseBox", [](qt::QtWindow& w) { w.close(); }},
        Ending{"CloseButton",
               [](qt::QtWindow& w) {
                   // control() gives a QWidget, so it is cast to QPushButton to click it.
                   qobject_cast<QPushButton*>(w.control(ID_CLOSE))->click();
               }}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlant::test
