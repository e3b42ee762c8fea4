// Where the service history is kept, and what only the system knows for
// its lines: the computer's name and the time of day in UTC.
//
// The history is one text file per user, a line of JSON per operation on a
// unit, appended by every program of the utility that runs. Each line goes
// to the file in one write on a file opened for appending, so the lines of
// several programs running at once never mix.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace orlant {

class HistoryStore {
public:
    virtual ~HistoryStore() = default;
    // The history file of this user; empty, with the reason in `error`,
    // when the system names no place for it.
    virtual std::string path(SysError& error) const = 0;
    // Appends `line` (a whole line, its end included) to the file at
    // `path` in one write, making the file (readable by the user alone)
    // and the folders missing above it first. Only a regular file is
    // written.
    virtual SysError append(const std::string& path, const std::string& line) = 0;
    // This computer's name; empty when the system gives none.
    virtual std::string computerName() const = 0;
    // Milliseconds since 1970-01-01 00:00:00 UTC, from the system's clock.
    virtual int64_t utcNowMs() const = 0;
};

}  // namespace orlant
