// Running one orlant-cli command: the checks made before any port is
// touched, the log file mirror, then the command itself over the core
// (cli/session.h).
#pragma once

#include <functional>

#include "cli/cli_options.h"

namespace orlant::cli {

// Returns the program's exit code. `interruption` says whether, and how,
// the program was asked to end (Ctrl-C, a hang-up, SIGTERM); it is looked
// at from the event loop.
int RunCli(const CliOptions& options, const std::function<Interrupt()>& interruption);

}  // namespace orlant::cli
