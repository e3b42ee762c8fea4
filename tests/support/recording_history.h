// A service history kept in memory: the lines the core appends, a fixed
// computer and a clock a test sets, and a failure a test may ask for.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/history_store.h"

namespace orlant::test {

class RecordingHistory : public HistoryStore {
public:
    std::string path(SysError& error) const override {
        if (noPlace) error = SysError(ErrorKind::NotFound, "no place");
        return noPlace ? std::string() : kPath;
    }
    SysError append(const std::string& path, const std::string& line) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++appends;
        if (failure) return *failure;
        written.push_back(path + "|" + line);
        lines.push_back(line.substr(0, line.size() - (line.empty() || line.back() != '\n' ? 0 : 1)));
        return {};
    }
    std::string computerName() const override { return "bench-pc"; }
    int64_t utcNowMs() const override { return nowMs; }

    // The lines appended so far, each without its line end.
    std::vector<std::string> taken() const {
        std::lock_guard<std::mutex> hold(lock_);
        return lines;
    }

    static constexpr const char* kPath = "/state/orlant-download/history.jsonl";
    int64_t nowMs = 1797182670000;  // 2026-12-13T17:24:30Z
    std::optional<SysError> failure;  // every append fails so
    bool noPlace = false;             // the system names no place for the file
    int appends = 0;                  // tried, failed ones too
    std::vector<std::string> written;  // "PATH|LINE" as handed over, line end included

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines;
};

}  // namespace orlant::test
