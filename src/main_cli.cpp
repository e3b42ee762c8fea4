// orlant-cli's entry: read the command line, watch for Ctrl-C, run the
// command. What the program does is the core's business (cli/cli_run.h).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "platform/console.h"
#include "platform/resources.h"

int main(int argc, char** argv) {
    using namespace orlant::cli;

    ParsedCli parsed = ParseCli(orlant::ProgramArguments(argc, argv));
    if (!parsed.ok()) {
        orlant::WriteText(stderr, std::string(CliName) + ": " + parsed.error + "\nTry '" + CliName +
                                      " --help'.\n");
        return EXIT_BAD_USAGE;
    }
    const CliOptions& options = parsed.options;
    if (options.help) {
        std::fputs(CliUsage().c_str(), stdout);
        return EXIT_DONE;
    }
    if (options.version) {
        std::printf("%s\nfirmware images: %s\n", CliVersionText().c_str(),
                    orlant::linkedImagesOrigin());
        return EXIT_DONE;
    }
    // Ctrl-C, a hang-up and SIGTERM ask for a clean stop: the event loop
    // sees it within a tick.
    orlant::WatchInterrupts();
    return RunCli(options, [] { return orlant::InterruptRequested(); });
}
