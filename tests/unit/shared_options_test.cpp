// The options the window program and orlant-cli share come from one table:
// each program reads them to the same values and with the same complaints,
// and the window program refuses orlant-cli's own options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "common/command_line.h"

namespace orlant {
namespace {

// Each command line is parsed by both programs and every shared field is compared, so the test
// passes only if the two parsers agree field by field, not just on success.
TEST(SharedOptions, BothProgramsReadThemAlike) {
    // Each row is one command line; the --port row uses both the separate-value and the "=" form,
    // so both spellings are checked in one run.
    const std::vector<std::string> lines[] = {
        {"--help"},
        {"--version"},
        {"--port", "2=/dev/ttyUSB1", "--port=1=/dev/pts/3"},
        {"--log-file=session.log"},
        {"--simulate"},
        {"--simulate-on"},
        {"--simulate-auto", "57600"},
        {"--simulate-auto", "menu"},
        {"--simulate-time-scale", "50"},
        // And their complaints.
        {"--port", "0=/dev/ttyUSB0"},
        {"--log-file="},
        {"--simulate-auto", "38400"},
        {"--simulate-time-scale", "0"},
        {"--simulate=yes"},
    };
    for (const std::vector<std::string>& args : lines) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ParsedCommandLine window = ParseCommandLine(args);
        std::vector<std::string> cliArgs = args;
        // orlant-cli's copy gets a trailing "ports" word, so the two parses differ only by that
        // word.
        cliArgs.push_back("ports");
        const cli::ParsedCli cli = cli::ParseCli(cliArgs);
        // No early return on an error: even for the complaint rows, both option sets must still
        // come out equal.
        EXPECT_EQ(window.error, cli.error);
        const SharedOptions& w = window.options;
        const SharedOptions& c = cli.options;
        EXPECT_EQ(w.help, c.help);
        EXPECT_EQ(w.version, c.version);
        EXPECT_EQ(w.logFile, c.logFile);
        // The port lists are compared as whole containers, so both their entries and their order
        // must match.
        EXPECT_EQ(w.portOptions.ports, c.portOptions.ports);
        EXPECT_EQ(w.portOptions.simulate, c.portOptions.simulate);
        EXPECT_EQ(w.portOptions.simulateOn, c.portOptions.simulateOn);
        EXPECT_EQ(w.portOptions.simulateAuto, c.portOptions.simulateAuto);
        EXPECT_EQ(w.portOptions.simulateSpeed, c.portOptions.simulateSpeed);
        EXPECT_EQ(w.portOptions.simulateTimeScale, c.portOptions.simulateTimeScale);
    }
}

TEST(SharedOptions, TheWindowProgramRefusesOrlantCliSOwnOptions) {
    const std::vector<std::string> lines[] = {
        {"--com", "1"}, {"--trace"},          {"--yes"},     {"--json"},
        {"--quiet"},    {"--baud", "57600"}, {"--no-wait"}, {"--seconds", "3"},
    };
    for (const std::vector<std::string>& args : lines) {
        const ParsedCommandLine parsed = ParseCommandLine(args);
        // The expected complaint names only args[0], so for rows like "--baud 57600" the reported
        // word must be the option, not its value.
        EXPECT_EQ(parsed.error, "unknown option '" + args[0] + "'")
            << ::testing::PrintToString(args);
    }
}

}  // namespace
}  // namespace orlant
