// The main window on a console: the event log and the message boxes become
// lines on standard output, the progress strip a bar on a terminal's
// standard error (with the transfer's status line beside it while a
// service transfer runs), and the window thread is the program's main
// thread. The dialog's page has nothing to show on a console: its part is
// the blank one.
//
// Principles of operation: posts and cross-thread sends go through the
// common loop part's queue (queued_loop.h), whose wake signals a condition
// variable; runUntil() is the event loop, running queued jobs as they come
// and onTimer() every timer period until the caller's condition holds, its
// time runs out or the operator interrupts. Questions (Yes/No, OK/Cancel
// boxes) go to the front end's answerer, which may run the loop itself
// while it waits, as a modal box does. Nothing here decides anything for
// the core.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/blank_page.h"
#include "common/queued_loop.h"
#include "platform/window.h"

namespace orlant::cli {

struct ConsoleStyle {
    bool quiet = false;     // only boxes (on stderr), no log lines
    bool progress = false;  // draw the strip as a bar on stderr (a terminal)
};

class ConsoleWindow final : public Window, private QueuedLoop, private BlankPage {
public:
    using Answerer = std::function<BoxAnswer(const std::string& text, BoxButtons buttons)>;

    ConsoleWindow(ConsoleStyle style, std::function<bool()> interrupted);
    ~ConsoleWindow() override;

    void attach(WindowProcedure* procedure) { procedure_ = procedure; }
    void setAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }
    // Sees each posted message just before the procedure does.
    void setWatch(std::function<void(const PostedMessage&)> watch) { watch_ = std::move(watch); }

    enum class RunEnd { Done, TimedOut, Interrupted };
    // The event loop: runs until `done()` holds, `limit` has passed, or -
    // with `stopOnInterrupt` - the operator interrupted.
    RunEnd runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                    bool stopOnInterrupt = true);
    // The window is going away: queued jobs are dropped, waiting senders let go.
    void close();

    // Prints a line of the front end's own (a result, a complaint).
    void say(const std::string& line, bool isError = false);
    int endCode() const { return endCode_; }

    // --- Window ----------------------------------------------------------
    int logAdd(const std::string& line) override;
    int logAddBatched(const std::string& line) override { return logAdd(line); }
    void logSetTop(int) override {}
    void logRemoveOldest(int count) override;
    void logReset() override { log_.clear(); }
    // Nothing can be selected on a console.
    std::vector<int> logSelection() const override { return {}; }
    // Set on every tick: while a transfer runs it reads "Elapsed Time: ...
    // Retry Count: ...", and it is empty between transfers.
    void setStatus(const std::string& text) override;
    void stripCreate(const Rect&) override;
    void stripDestroy() override;
    void stripSetRange(uint32_t upper) override { stripUpper_ = upper; }
    void stripSetPos(uint32_t pos) override { stripPos_ = pos; }
    void stripSetText(const std::string& text) override;
    BoxAnswer messageBox(const std::string& text, const std::string& caption, BoxButtons buttons,
                         BoxIcon icon, bool owned) override;
    void beep() override {}
    // A console asks for no file and no name: they come with the command,
    // and a dialog or prompt counts as cancelled.
    std::optional<std::string> openFileDialog(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileDialog(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> textPrompt(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<int> popupMenu(int, const std::vector<std::string>&, int) override {
        return std::nullopt;
    }
    // The text of the last message box shown, whether or not it was printed.
    const std::string& lastBox() const { return lastBox_; }
    void startTimer(int periodMs) override;
    void endProgram(int exitCode) override { endCode_ = exitCode; }

private:
    using Steady = std::chrono::steady_clock;
    void wake();
    void clearBar();
    // The strip as a bar on standard error, `tail` after it.
    void drawProgress(const std::string& tail);
    // One line on standard error in place of the last.
    void drawLine(const std::string& line);
    void deliver(const PostedMessage& message);
    // What of a box's `text` the printed log does not show yet: empty when
    // it is a line of the log, the sentences before its end when that end
    // is a line just logged, else all of it.
    std::string unseenPart(const std::string& text) const;

    ConsoleStyle style_;
    std::function<bool()> interrupted_;
    WindowProcedure* procedure_ = nullptr;
    Answerer answerer_;
    std::string lastBox_;
    std::function<void(const PostedMessage&)> watch_;
    std::mutex wakeLock_;
    std::condition_variable woken_;
    bool wakeCalled_ = false;
    std::chrono::milliseconds period_{0};
    Steady::time_point nextTick_{};

    std::vector<std::string> log_;
    uint32_t stripUpper_ = 0;
    uint32_t stripPos_ = 0;
    Steady::time_point stripSince_{};
    bool stripShown_ = false;
    bool barShown_ = false;
    std::string barLine_;  // the line drawn last
    int endCode_ = -1;
};

}  // namespace orlant::cli
