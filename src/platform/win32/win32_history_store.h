// The service history on Windows: %LOCALAPPDATA%\Orlant\history.jsonl (the
// folder the shell names FOLDERID_LocalAppData, else the LOCALAPPDATA
// variable), each line appended with one WriteFile on a file opened for
// appending only and shared for reading and writing, so lines of several
// programs running at once never mix.
#pragma once

#include "platform/history_store.h"

namespace orlant {

class Win32HistoryStore final : public HistoryStore {
public:
    std::string path(SysError& error) const override;
    SysError append(const std::string& path, const std::string& line) override;
    std::string computerName() const override;
    int64_t utcNowMs() const override;
};

}  // namespace orlant
