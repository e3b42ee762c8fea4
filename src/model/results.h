// How an operation on the unit ended, in the one set of words every record
// of it uses: orlant-cli's --json record and the service history both say
// "done", "port lost", ... for the same end, from either front end.
#pragma once

#include <vector>

namespace orlant {

enum class Result {
    Done,
    Failed,
    Refused,
    RetryLimit,
    PortLost,
    PortNotOpened,
    NotStarted,
    NotConfirmed,
    Cancelled,
    TimedOut,
    Stopped,
};

struct ResultRow {
    Result result;
    const char* word;     // the records' "result"
    const char* meaning;  // for orlant-cli's --help and the README
};

// Every result, in the order --help lists them.
const std::vector<ResultRow>& Results();
const char* ResultWord(Result result);

}  // namespace orlant
