// orlant-cli history: the service history (see model/service_history.h)
// as a table, newest last, or with --json its lines as a JSON array.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace orlant::cli {

// One line of the history file as the table shows it.
struct HistoryRow {
    int line = 0;          // its number in the file, from 1
    bool readable = false;  // a JSON object; otherwise only `line` counts
    std::string time, unit, command, imageOrFile, result;
};

// `text` (a line of the file, without its end) as a row of the table.
HistoryRow ReadHistoryLine(int line, const std::string& text);
// The table of `rows`: a heading, then a line per row, the columns as wide
// as their widest entry.
std::string HistoryTable(const std::vector<HistoryRow>& rows);

// Shows the history file of this user; returns the exit code.
int ShowHistory(const CliOptions& options);

}  // namespace orlant::cli
