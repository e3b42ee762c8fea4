// The event log list as a window shows it: the lines its list control
// holds, followed by the lines from other threads still waiting to go in.
//
// Principles of operation: every line put into a list control lays the
// whole list out again, and lines from other threads can come in a flood
// (the raw trace adds one for every chunk the unit sends, up to a thousand a
// second). So such lines wait here and go into the control together when
// the window's batch timer fires, at most every LOG_BATCH_MS; every other
// log call counts them at once, as if they were shown. This class only
// decides: which lines to append, which line to scroll to, how many lines to
// take off the front of the control. The window acts on its own control.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orlant {

// Lines from other threads go into the list together at most this often:
// one layout, one scroll and one paint per batch, and the newest line still
// shows within a blink.
constexpr int LOG_BATCH_MS = 50;

class PendingLog {
public:
    // What goes into the list control when the waiting lines are shown.
    struct Showing {
        std::vector<std::string> lines;  // to append at the end, in order
        int top = -1;  // then scroll this line to the top; -1: leave the scroll
        bool stopTimer = false;  // the batch timer runs and is no longer needed
    };

    // A line from another thread waits. Its index, and whether the window
    // must start its batch timer (it is not running yet).
    struct Held {
        int index = 0;
        bool startTimer = false;
    };
    Held hold(std::string line);

    // The waiting lines go into the list control now, before anything else
    // is done to it: the batch timer fired, or the window thread adds a line
    // of its own (lines keep their order).
    Showing show();

    // The window thread appended one line to the control itself, after
    // show(). Returns its index.
    int appended();

    // The operator is to see line `index` at the top: the line to scroll to
    // now, or nothing when it is still waiting (scrolled to once it shows)
    // or is not in the log at all.
    std::optional<int> setTop(int index);

    // Drops the oldest `count` lines, shown ones first and then waiting
    // ones (all there are, if fewer). Returns how many to take off the
    // front of the control; a line waiting to be scrolled to moves up with
    // the rest.
    int dropOldest(int count);

    // Forgets every line; the control is emptied and the timer stopped.
    void reset();

    // Lines in the control, and in all (waiting ones counted).
    int shown() const { return shown_; }
    int count() const { return shown_ + static_cast<int>(waiting_.size()); }
    // Line `index` if it is still waiting, else null.
    const std::string* waitingLine(int index) const;

private:
    int shown_ = 0;
    std::vector<std::string> waiting_;
    int top_ = -1;  // a waiting line to scroll to once shown; -1: none
    bool timerRunning_ = false;
};

}  // namespace orlant
