// The log part of a window on a screen: the core's log calls turned into
// what the window does to its list control, with lines from other threads
// batched (see pending_log.h). The window hands over the few things only it
// can do to its list control (append lines, take lines off the front,
// scroll, empty it, run its batch timer) and says itself what the operator
// selected.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/pending_log.h"
#include "platform/window.h"

namespace orlant {

class BatchedLogList : public virtual WindowLog {
public:
    // What the window does to its own list control.
    struct ListControl {
        // Appends the lines in one go (one layout, one paint).
        std::function<void(const std::vector<std::string>& lines)> append;
        // Scrolls the list so that line `index` (one it holds) is at the top.
        std::function<void(int index)> scrollTo;
        // Takes `count` lines (no more than it holds) off the front; the
        // lines that stay keep their selection.
        std::function<void(int count)> dropFront;
        // Empties the list.
        std::function<void()> clear;
        // Starts or stops the single timer that calls logShowBatch() after
        // LOG_BATCH_MS.
        std::function<void(bool run)> batchTimer;
    };
    explicit BatchedLogList(ListControl control) : list_(std::move(control)) {}

    int logAdd(const std::string& line) override;
    int logAddBatched(const std::string& line) override;
    void logSetTop(int index) override;
    void logRemoveOldest(int count) override;
    void logReset() override;

    // What the list holds (lines still batched count); for tests and tools.
    int logCount() const { return log_.count(); }

protected:
    // The batch timer fired: the waiting lines go in.
    void logShowBatch();
    // The lines as the list shows them; a waiting line is read from here.
    const PendingLog& pendingLog() const { return log_; }

private:
    ListControl list_;
    PendingLog log_;
};

}  // namespace orlant
