/*
 * Runs each log call through the PendingLog bookkeeping and applies what it reports to the
 * window's list control.
 */
#include "common/batched_log_list.h"

namespace orlant {

int BatchedLogList::logAdd(const std::string& line) {
    // Showing the held lines first keeps a direct line from landing ahead of lines batched
    // earlier.
    logShowBatch();  // lines keep their order
    list_.append({line});
    return log_.appended();
}

int BatchedLogList::logAddBatched(const std::string& line) {
    PendingLog::Held held = log_.hold(line);
    if (held.startTimer) list_.batchTimer(true);
    return held.index;
}

void BatchedLogList::logShowBatch() {
    PendingLog::Showing showing = log_.show();
    if (showing.stopTimer) list_.batchTimer(false);
    if (!showing.lines.empty()) list_.append(showing.lines);
    // The scroll comes after the append, so the top index names a line the list already holds.
    if (showing.top >= 0) list_.scrollTo(showing.top);
}

void BatchedLogList::logSetTop(int index) {
    if (std::optional<int> now = log_.setTop(index)) list_.scrollTo(*now);
}

void BatchedLogList::logRemoveOldest(int count) {
    // Only lines already in the list leave its front; lines still held are dropped inside
    // PendingLog.
    const int fromList = log_.dropOldest(count);
    if (fromList > 0) list_.dropFront(fromList);
}

void BatchedLogList::logReset() {
    log_.reset();
    list_.batchTimer(false);
    list_.clear();
}

}  // namespace orlant
