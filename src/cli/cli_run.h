// Running one orlant-cli command over the core: assembling the services,
// starting the shell on a console window, giving the shell the commands the
// window's operator would give, and waiting - each wait bounded - for what
// the unit and the core report.
#pragma once

#include <functional>

#include "cli/cli_options.h"

namespace orlant::cli {

// Returns the program's exit code. `interrupted` says whether the operator
// pressed Ctrl-C; it is looked at from the event loop.
int RunCli(const CliOptions& options, const std::function<bool()>& interrupted);

}  // namespace orlant::cli
