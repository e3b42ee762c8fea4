/*
 * Counts the lines the list control holds and keeps the waiting lines after them, whose indices
 * continue from the shown ones. Each call moves these two counts and a pending scroll target
 * together.
 */
#include "common/pending_log.h"

#include <algorithm>
#include <utility>

namespace orlant {

PendingLog::Held PendingLog::hold(std::string line) {
    waiting_.push_back(std::move(line));
    // The new line's index is the count less one. Only the first hold since the timer was last
    // stopped asks for it to be started.
    Held held{count() - 1, !timerRunning_};
    timerRunning_ = true;
    return held;
}

PendingLog::Showing PendingLog::show() {
    Showing showing;
    showing.lines = std::exchange(waiting_, {});
    shown_ += static_cast<int>(showing.lines.size());
    showing.stopTimer = std::exchange(timerRunning_, false);
    // A line asked for while it waited; the drops since have moved it up,
    // but never past an emptied list.
    const int top = std::exchange(top_, -1);
    if (top < shown_) showing.top = top;
    return showing;
}

int PendingLog::appended() { return shown_++; }

std::optional<int> PendingLog::setTop(int index) {
    // A waiting index is kept for show() to return. A shown one is returned to scroll to now.
    // Either way, an earlier waiting target is forgotten.
    if (index >= shown_ && index < count()) {
        top_ = index;
        return std::nullopt;
    }
    top_ = -1;
    if (index < 0 || index >= shown_) return std::nullopt;
    return index;
}

int PendingLog::dropOldest(int count) {
    const int fromShown = std::clamp(count, 0, shown_);
    const int fromWaiting = std::clamp(count - fromShown, 0, static_cast<int>(waiting_.size()));
    shown_ -= fromShown;
    waiting_.erase(waiting_.begin(), waiting_.begin() + fromWaiting);
    // With 3 shown, 2 waiting and count 4, the control loses 3 lines, 1 waiting line goes, and a
    // target at 4 becomes 0.
    if (top_ >= 0) top_ = std::max(0, top_ - fromShown - fromWaiting);
    return fromShown;
}

void PendingLog::reset() {
    shown_ = 0;
    waiting_.clear();
    top_ = -1;
    timerRunning_ = false;
}

const std::string* PendingLog::waitingLine(int index) const {
    const int at = index - shown_;
    if (at < 0 || at >= static_cast<int>(waiting_.size())) return nullptr;
    return &waiting_[static_cast<size_t>(at)];
}

}  // namespace orlant
