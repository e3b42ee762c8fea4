#include "cli/console_window.h"

#include <algorithm>

#include "platform/console.h"

namespace orlant::cli {

ConsoleWindow::ConsoleWindow(ConsoleStyle style, std::function<bool()> interrupted)
    : QueuedLoop([this] { wake(); }), style_(style), interrupted_(std::move(interrupted)) {}

ConsoleWindow::~ConsoleWindow() {
    close();
    clearBar();
}

void ConsoleWindow::wake() {
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        wakeCalled_ = true;
    }
    // Outside the lock: woken under it, the window thread would only wait
    // again for the lock this thread still holds, a second switch of
    // threads on the way from a frame's last byte to the answer.
    woken_.notify_one();
}

void ConsoleWindow::close() { queue().close(); }

void ConsoleWindow::deliver(const PostedMessage& message) {
    if (watch_) watch_(message);
    if (procedure_ != nullptr) procedure_->onMessage(message);
}

ConsoleWindow::RunEnd ConsoleWindow::runUntil(const std::function<bool()>& done,
                                              std::chrono::milliseconds limit,
                                              bool stopOnInterrupt) {
    const Steady::time_point deadline = Steady::now() + limit;
    for (;;) {
        if (done()) return RunEnd::Done;
        if (stopOnInterrupt && interrupted_ && interrupted_()) return RunEnd::Interrupted;
        const Steady::time_point now = Steady::now();
        if (now >= deadline) return RunEnd::TimedOut;
        // What is queued now runs now; what those jobs queue waits for the
        // next pass, so a flood of trace lines cannot hold off the timer.
        for (size_t n = queue().pending(); n > 0 && !queue().closed(); --n) {
            queue().runOne([this](const PostedMessage& m) { deliver(m); });
        }
        if (period_.count() > 0 && Steady::now() >= nextTick_) {
            nextTick_ += period_;
            // A tick late by more than a period (a long job) is not made up.
            if (nextTick_ < Steady::now()) nextTick_ = Steady::now() + period_;
            if (procedure_ != nullptr) procedure_->onTimer();
            continue;
        }
        if (done()) return RunEnd::Done;
        // Sleeps until the next tick at most: a signal handler cannot wake
        // a condition variable, so an interrupt is seen within a period.
        Steady::time_point until = std::min(deadline, Steady::now() + std::chrono::milliseconds(100));
        if (period_.count() > 0) until = std::min(until, nextTick_);
        std::unique_lock<std::mutex> hold(wakeLock_);
        woken_.wait_until(hold, until, [this] { return wakeCalled_; });
        wakeCalled_ = false;
    }
}

void ConsoleWindow::startTimer(int periodMs) {
    period_ = std::chrono::milliseconds(periodMs);
    nextTick_ = Steady::now() + period_;
}

void ConsoleWindow::say(const std::string& line, bool isError) {
    clearBar();
    WriteText(isError ? stderr : stdout, line + "\n");
}

int ConsoleWindow::logAdd(const std::string& line) {
    log_.push_back(line);
    if (!style_.quiet) say(line);
    return static_cast<int>(log_.size()) - 1;
}

void ConsoleWindow::logRemoveOldest(int count) {
    const size_t n = std::min(log_.size(), static_cast<size_t>(std::max(count, 0)));
    log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(n));
}

void ConsoleWindow::stripCreate(const Rect&) {
    stripUpper_ = 0;
    stripPos_ = 0;
    stripSince_ = Steady::now();
    stripShown_ = true;
}

void ConsoleWindow::stripDestroy() {
    stripShown_ = false;
    clearBar();
}

void ConsoleWindow::clearBar() {
    if (!barShown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    barShown_ = false;
}

void ConsoleWindow::drawProgress(const std::string& tail) {
    constexpr int WIDTH = 30;
    const int filled = stripUpper_ == 0 ? 0
                                        : static_cast<int>(std::min<uint64_t>(
                                              WIDTH, uint64_t{stripPos_} * WIDTH / stripUpper_));
    std::string line;
    line.reserve(WIDTH + 3 + tail.size());
    line += '[';
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(WIDTH - filled), '.');
    line += "] ";
    line += tail;
    drawLine(line);
}

void ConsoleWindow::drawLine(const std::string& line) {
    // Ticks that change nothing draw nothing: a terminal log stays small.
    if (barShown_ && line == barLine_) return;
    WriteText(stderr, "\r\033[K" + line);
    barLine_ = line;
    barShown_ = true;
}

void ConsoleWindow::stripSetText(const std::string& text) {
    if (!style_.progress || style_.quiet || text.empty()) return;
    const double seconds = std::chrono::duration<double>(Steady::now() - stripSince_).count();
    // An image's strip counts thousands of bytes.
    const double rate = seconds > 0 ? stripPos_ / seconds : 0.0;
    char speed[32];
    std::snprintf(speed, sizeof speed, ", %.1f kB/s", rate);
    drawProgress(text + speed);
}

void ConsoleWindow::setStatus(const std::string& text) {
    if (!style_.progress || style_.quiet) return;
    // The line between transfers is empty: an image's bar stays as it is.
    const size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos) return;
    const std::string status = text.substr(0, end + 1);
    if (!stripShown_) {
        // A fetch before the unit has said how much is to come.
        drawLine(status);
        return;
    }
    // The strip counts a transfer's bytes, or the NLEC table's characters
    // or lines.
    drawProgress(std::to_string(stripPos_) + "/" + std::to_string(stripUpper_) + "  " + status);
}

std::string ConsoleWindow::unseenPart(const std::string& text) const {
    if (std::find(log_.begin(), log_.end(), text) != log_.end()) return {};
    // Only the lines just logged can be the box's own.
    constexpr size_t RECENT = 4;
    for (size_t i = log_.size(); i > 0 && i + RECENT > log_.size(); --i) {
        const std::string& line = log_[i - 1];
        if (line.empty() || line.size() + 1 >= text.size()) continue;
        const size_t at = text.size() - line.size();
        if (text[at - 1] != ' ' || text.compare(at, line.size(), line) != 0) continue;
        const size_t end = text.find_last_not_of(' ', at - 1);
        return end == std::string::npos ? std::string() : text.substr(0, end + 1);
    }
    return text;
}

BoxAnswer ConsoleWindow::messageBox(const std::string& text, const std::string&,
                                    BoxButtons buttons, BoxIcon, bool) {
    // The log often says the same in its own words first; a box that only
    // repeats a line is not said twice, and one that ends with the line just
    // logged (the port-open box with its advice) says only what it adds.
    // With --quiet no log line was shown: the box is said whole.
    lastBox_ = text;
    const bool logged = std::find(log_.begin(), log_.end(), text) != log_.end();
    if (buttons == BoxButtons::Ok) {
        const std::string unseen = style_.quiet ? (logged ? "" : text) : unseenPart(text);
        if (!unseen.empty()) say(unseen, style_.quiet);
        return BoxAnswer::Ok;
    }
    if (answerer_) return answerer_(text, buttons);
    say(text, style_.quiet);
    return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;
}

}  // namespace orlant::cli
