// The log part of a window on a screen: the core's log calls turned into
// what the window does to its list control, with lines from other threads
// batched (see pending_log.h). The window gives the few things only it can
// do: append lines, take lines off the front, scroll, empty the list, run
// its batch timer, and say what the operator selected.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/pending_log.h"
#include "platform/window.h"

namespace orlant {

class BatchedLogList : public virtual WindowLog {
public:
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

    // Appends `lines` to the list control in one go (one layout, one paint).
    virtual void logListAppend(const std::vector<std::string>& lines) = 0;
    // Scrolls the list so that line `index` (one it holds) is at the top.
    virtual void logListScrollTo(int index) = 0;
    // Takes `count` lines (no more than it holds) off the front of the list;
    // the lines that stay keep their selection.
    virtual void logListDropFront(int count) = 0;
    // Empties the list.
    virtual void logListClear() = 0;
    // Starts or stops the single timer that calls logShowBatch() after
    // LOG_BATCH_MS.
    virtual void logBatchTimer(bool run) = 0;

private:
    PendingLog log_;
};

}  // namespace orlant
