// Running one orlant-cli command: the checks made before any port is
// touched, the log file mirror, then the command itself over the core
// (cli/session.h).
#pragma once

#include <functional>

#include "cli/cli_options.h"

namespace orlant::cli {

// Returns the program's exit code. `interrupted` says whether the operator
// pressed Ctrl-C; it is looked at from the event loop.
int RunCli(const CliOptions& options, const std::function<bool()>& interrupted);

}  // namespace orlant::cli
