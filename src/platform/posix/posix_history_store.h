// The service history on a POSIX system:
// $XDG_STATE_HOME/orlant-download/history.jsonl (an XDG_STATE_HOME that is
// unset, empty or not absolute counts as $HOME/.local/state, as the XDG base
// directory rules say), appended with O_APPEND in one write() per line.
#pragma once

#include "platform/history_store.h"

namespace orlant {

class PosixHistoryStore final : public HistoryStore {
public:
    std::string path(SysError& error) const override;
    SysError append(const std::string& path, const std::string& line) override;
    std::string computerName() const override;
    int64_t utcNowMs() const override;
};

}  // namespace orlant
