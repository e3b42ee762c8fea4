/*
 * Implements the test window. Each UI call updates public state fields and appends a line to
 * `calls`. post() and send() only queue jobs, which run when the test calls pump(), pumpUntil() or
 * tick(). A send from the thread that built the window runs at once, while one from another thread
 * waits until pump() marks it done or close() releases it. Posted messages go to the attached
 * procedure and are dropped if none is attached, and dialogs, prompts and menus take their answers
 * in order from scripted deques.
 */
#include "support/fake_window.h"

#include <algorithm>
#include <chrono>

#include "platform/ids.h"

namespace orlant::test {

FakeWindow::FakeWindow() : owner_(std::this_thread::get_id()) {
    // Only the log list starts with a rectangle, so resizeControl() and controlRect() treat every
    // other id as absent until a test adds it to `controls`.
    controls[ID_LOG_LIST] = Rect{8, 420, 446, 560};
}

void FakeWindow::record(std::string line) { calls.push_back(std::move(line)); }

int FakeWindow::pump() {
    int ran = 0;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // The job is taken out under the lock but run outside it, so a job may post or send
            // again; those land in the queue and this loop runs them before returning.
            if (queue_.empty()) return ran;
            job = queue_.front();
            queue_.pop_front();
        }
        ++ran;
        if (job->isSend) {
            job->fn();
            std::lock_guard<std::mutex> hold(lock_);
            // The flag is set under the lock and all waiters are woken, because the sending thread
            // waits in send() for exactly this flag.
            job->done = true;
            changed_.notify_all();
        } else if (procedure_ != nullptr) {
            procedure_->onMessage(job->message);
        }
    }
}

bool FakeWindow::pumpUntil(const std::function<bool()>& done, int ms) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // The deadline is checked only after an empty pump, which then sleeps up to 2 ms or until
        // something is queued; a single long pump can run past the limit.
        if (pump() == 0) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait_for(hold, std::chrono::milliseconds(2),
                              [this] { return !queue_.empty(); });
        }
    }
    return true;
}

void FakeWindow::tick(int ticks) {
    for (int i = 0; i < ticks; ++i) {
        if (procedure_ != nullptr) procedure_->onTimer();
        pump();
    }
}

size_t FakeWindow::pendingPosts() {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = 0;
    // Counts posted messages only; sends waiting on their caller are left out.
    for (auto& job : queue_) n += job->isSend ? 0 : 1;
    return n;
}

void FakeWindow::setTitle(const std::string& text) {
    title = text;
    record("title " + text);
}
void FakeWindow::setText(int id, const std::string& text) {
    texts[id] = text;
    record("text " + std::to_string(id) + " " + text);
}
void FakeWindow::setEnabled(int id, bool on) {
    enabled[id] = on;
    record("enable " + std::to_string(id) + (on ? " on" : " off"));
}
bool FakeWindow::isEnabled(int id) const {
    auto it = enabled.find(id);
    // A control never set counts as enabled.
    return it == enabled.end() ? true : it->second;
}
void FakeWindow::setShown(int id, bool on) {
    shown[id] = on;
    record("show " + std::to_string(id) + (on ? " shown" : " hidden"));
}
void FakeWindow::checkRadio(int id) {
    checkedRadio = id;
    record("radio " + std::to_string(id));
}
void FakeWindow::resizeControl(int id, int width, int height) {
    auto it = controls.find(id);
    if (it == controls.end()) return;
    it->second.right = it->second.left + width;
    it->second.bottom = it->second.top + height;
    record("resize " + std::to_string(id) + " " + std::to_string(width) + "x" +
           std::to_string(height));
}
Rect FakeWindow::controlRect(int id) const {
    auto it = controls.find(id);
    return it == controls.end() ? Rect{} : it->second;
}
void FakeWindow::invalidate(bool erase) {
    ++invalidations;
    if (erase) ++erasingInvalidations;
    record(erase ? "invalidate erase" : "invalidate");
}
void FakeWindow::drawBar(Color color, const Rect& rect) {
    barColor = color;
    barRect = rect;
    ++bars;
}
void FakeWindow::showPicture(int slot, int pictureId) {
    // Only slots 1 and 2 are stored; any other slot is still recorded in `calls`.
    if (slot == 1 || slot == 2) pictures[slot] = pictureId;
    record("picture " + std::to_string(slot) + " " + std::to_string(pictureId));
}
int FakeWindow::logAdd(const std::string& line) {
    log.push_back(line);
    return static_cast<int>(log.size()) - 1;
}
int FakeWindow::logAddBatched(const std::string& line) {
    ++batchedLines;
    return logAdd(line);
}
void FakeWindow::logSetTop(int) {}
void FakeWindow::logRemoveOldest(int count) {
    // The count is clamped to 0..size, so dropping 5 of 3 lines empties the log and a negative
    // count drops nothing.
    const auto n = static_cast<size_t>(std::clamp(count, 0, static_cast<int>(log.size())));
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(n));
    // Selected lines keep their selection as they move up; dropped ones lose it.
    std::set<int> moved;
    for (int index : selected) {
        if (index >= static_cast<int>(n)) moved.insert(index - static_cast<int>(n));
    }
    selected = std::move(moved);
}
void FakeWindow::logReset() {
    log.clear();
    selected.clear();
    record("log reset");
}
std::vector<int> FakeWindow::logSelection() const { return {selected.begin(), selected.end()}; }
int FakeWindow::logCount() const { return static_cast<int>(log.size()); }
bool FakeWindow::logIsSelected(int index) const { return selected.count(index) != 0; }
std::optional<std::string> FakeWindow::logLine(int index) const {
    if (index < 0 || index >= static_cast<int>(log.size())) return std::nullopt;
    return log[static_cast<size_t>(index)];
}
void FakeWindow::setStatus(const std::string& text) {
    status = text;
    record("status " + text);
}
void FakeWindow::stripCreate(const Rect& rect) {
    stripShown = true;
    stripRect = rect;
    stripPosition = 0;
    stripPositions.clear();
    ++stripsCreated;
    record("strip create");
}
void FakeWindow::stripDestroy() {
    stripShown = false;
    record("strip destroy");
}
void FakeWindow::stripSetRange(uint32_t upper) {
    stripUpper = upper;
    record("strip range " + std::to_string(upper));
}
void FakeWindow::stripSetPos(uint32_t pos) {
    stripPosition = pos;
    stripPositions.push_back(pos);
}
void FakeWindow::stripSetText(const std::string& text) { stripTexts.push_back(text); }
uint32_t FakeWindow::stripPos() const { return stripPosition; }

BoxAnswer FakeWindow::messageBox(const std::string& text, const std::string& caption,
                                 BoxButtons buttons, BoxIcon icon, bool owned) {
    BoxCall call{text, caption, buttons, icon, owned};
    boxes.push_back(call);
    record("box " + text);
    if (onBox) onBox(call);
    if (!boxAnswers.empty()) {
        BoxAnswer answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
    // With no scripted answer, the box returns the refusing choice for its buttons: No for YesNo,
    // Cancel for OkCancel, and Ok otherwise.
    return buttons == BoxButtons::YesNo ? BoxAnswer::No
           : buttons == BoxButtons::OkCancel ? BoxAnswer::Cancel
                                             : BoxAnswer::Ok;
}
namespace {
// The next scripted answer; a cancel once the script has run out.
template <typename T>
std::optional<T> nextAnswer(std::deque<std::optional<T>>& answers) {
    // An empty script gives nullopt, the same as a scripted nullopt, so the caller sees a cancel
    // either way.
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}
}  // namespace

void FakeWindow::beep() {
    ++beeps;
    record("beep");
}
std::optional<std::string> FakeWindow::openFileDialog(const std::string& t, const std::string&) {
    record("open dialog " + t);
    // The open and save dialogs share `fileAnswers`, so their answers are used up in one order
    // across both.
    return nextAnswer(fileAnswers);
}
std::optional<std::string> FakeWindow::textPrompt(const std::string& t, const std::string&) {
    record("text prompt " + t);
    return nextAnswer(textAnswers);
}
std::optional<int> FakeWindow::popupMenu(int anchorId, const std::vector<std::string>& items,
                                         int checked) {
    record("menu " + std::to_string(anchorId));
    lastMenu = items;
    lastMenuChecked = checked;
    return nextAnswer(menuAnswers);
}
std::optional<std::string> FakeWindow::saveFileDialog(const std::string& t, const std::string&) {
    record("save dialog " + t);
    return nextAnswer(fileAnswers);
}

void FakeWindow::post(PostedMessage message) {
    auto job = std::make_shared<Job>();
    job->message = std::move(message);
    // Posts are queued even after close(), and the notify wakes a pumpUntil() that is waiting.
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(job);
    changed_.notify_all();
}

void FakeWindow::send(const std::function<void()>& fn) {
    // On the owning thread the function runs at once, because waiting there for a pump would never
    // end.
    if (onWindowThread()) {
        fn();
        return;
    }
    auto job = std::make_shared<Job>();
    job->fn = fn;
    job->isSend = true;
    std::unique_lock<std::mutex> hold(lock_);
    // Once the window is closing, sends from other threads return without running.
    if (closing_) return;
    queue_.push_back(job);
    changed_.notify_all();
    // The local shared_ptr keeps the job alive, so `done` stays readable here after pump() has
    // popped it.
    changed_.wait(hold, [&] { return job->done || closing_; });
}

void FakeWindow::startTimer(int periodMs) {
    timerPeriod = periodMs;
    record("timer " + std::to_string(periodMs));
}

void FakeWindow::endProgram(int exitCode) {
    endCode = exitCode;
    record("end " + std::to_string(exitCode));
}

void FakeWindow::close() {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    // Sends still queued will never run; their callers are released.
    for (auto it = queue_.begin(); it != queue_.end();) {
        // Queued sends are dropped, and the notify below wakes their callers, whose wait then sees
        // closing_. Posted messages stay queued and still run on the next pump.
        it = (*it)->isSend ? queue_.erase(it) : it + 1;
    }
    changed_.notify_all();
}

}  // namespace orlant::test
