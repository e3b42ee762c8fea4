#include "common/batched_log_list.h"

namespace orlant {

int BatchedLogList::logAdd(const std::string& line) {
    logShowBatch();  // lines keep their order
    logListAppend({line});
    return log_.appended();
}

int BatchedLogList::logAddBatched(const std::string& line) {
    PendingLog::Held held = log_.hold(line);
    if (held.startTimer) logBatchTimer(true);
    return held.index;
}

void BatchedLogList::logShowBatch() {
    PendingLog::Showing showing = log_.show();
    if (showing.stopTimer) logBatchTimer(false);
    if (!showing.lines.empty()) logListAppend(showing.lines);
    if (showing.top >= 0) logListScrollTo(showing.top);
}

void BatchedLogList::logSetTop(int index) {
    if (std::optional<int> now = log_.setTop(index)) logListScrollTo(*now);
}

void BatchedLogList::logRemoveOldest(int count) {
    const int fromList = log_.dropOldest(count);
    if (fromList > 0) logListDropFront(fromList);
}

void BatchedLogList::logReset() {
    log_.reset();
    logBatchTimer(false);
    logListClear();
}

}  // namespace orlant
