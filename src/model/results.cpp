/*
 * Holds the one table of result words and their help text, and looks up a result's word in it for
 * the records.
 */
#include "model/results.h"

namespace orlant {

// The table is built on the first call and the same vector is returned to every caller. ResultWord
// searches it, so each Result needs its row here.
const std::vector<ResultRow>& Results() {
    // Each meaning's lines fit --help's 80 columns beside the word.
    static const std::vector<ResultRow> rows = {
        {Result::Done, "done",
         "it completed (a monitor: its time ran out, or Ctrl-C\n"
         "ended it)"},
        {Result::Failed, "failed",
         "it did not complete: the sums differed, the port took no\n"
         "data, the unit did not confirm the erase, or the FILE\n"
         "could not be written"},
        {Result::Refused, "refused", "the unit refused the transfer (its text is shown)"},
        {Result::RetryLimit, "retry limit", "the unit stopped answering (six resends)"},
        {Result::PortLost, "port lost", "the port went away (an adapter pulled out)"},
        {Result::PortNotOpened, "port not opened", "the port did not open"},
        {Result::NotStarted, "not started",
         "nothing was sent: the FILE could not be opened or\n"
         "created, or is no regular file; or the image could not\n"
         "be streamed"},
        {Result::NotConfirmed, "not confirmed",
         "the command asks first, and there was no --yes and no\n"
         "terminal"},
        {Result::Cancelled, "cancelled", "the operator answered no"},
        {Result::TimedOut, "timed out",
         "the unit did not signal (CTS) in time, or the operation\n"
         "did not end"},
        {Result::Stopped, "stopped", "Ctrl-C, a hang-up (SIGHUP) or SIGTERM stopped it"},
    };
    return rows;
}

const char* ResultWord(Result result) {
    // Scans the rows in order; the first row with the value gives the word.
    for (const ResultRow& row : Results()) {
        if (row.result == result) return row.word;
    }
    // A Result with no row falls back to "failed", the word Result::Failed also has, so the record
    // always gets a word.
    return "failed";
}

}  // namespace orlant
