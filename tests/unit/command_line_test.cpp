// The command line of the window program: its options, the usage made from
// them, and the --port N=PATH values.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/command_line.h"

namespace orlant {
namespace {

// errorHas is checked only when ok is false; the option fields are checked only when it is true.
struct LineCase {
    std::vector<std::string> args;
    bool ok;
    bool help, version;
    std::optional<std::string> logFile;
    std::string errorHas;  // a piece of the complaint
};

// The rows trace the rules: --log-file takes its value as the next argument or after "=", a
// missing value and an empty one get different complaints, and a flag given "=value" is refused.
// Anything unknown, a short -h or a bare word included, is refused, and one bad argument fails the
// whole line even after a good --version.
TEST(CommandLine, ReadsEachOptionAndRefusesTheRest) {
    const LineCase cases[] = {
        {{}, true, false, false, std::nullopt, ""},
        {{"--help"}, true, true, false, std::nullopt, ""},
        {{"--version"}, true, false, true, std::nullopt, ""},
        {{"--log-file", "a b.log"}, true, false, false, "a b.log", ""},
        {{"--log-file=x.log"}, true, false, false, "x.log", ""},
        {{"--log-file", "x.log", "--help"}, true, true, false, "x.log", ""},
        {{"--log-file"}, false, false, false, std::nullopt, "needs a value (PATH)"},
        {{"--log-file="}, false, false, false, std::nullopt, "needs a file name"},
        {{"--help=yes"}, false, false, false, std::nullopt, "takes no value"},
        {{"--frobnicate"}, false, false, false, std::nullopt, "unknown option '--frobnicate'"},
        {{"-h"}, false, false, false, std::nullopt, "unknown option '-h'"},
        {{"file.txt"}, false, false, false, std::nullopt, "unknown option 'file.txt'"},
        {{"--version", "--bogus"}, false, false, false, std::nullopt, "'--bogus'"},
    };
    for (const LineCase& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        ParsedCommandLine parsed = ParseCommandLine(c.args);
        EXPECT_EQ(parsed.ok(), c.ok) << shown;
        // A refused line is judged only by its complaint; the options of a failed parse are not
        // compared.
        if (!c.ok) {
            EXPECT_NE(parsed.error.find(c.errorHas), std::string::npos) << shown << parsed.error;
            continue;
        }
        EXPECT_EQ(parsed.options.help, c.help) << shown;
        EXPECT_EQ(parsed.options.version, c.version) << shown;
        EXPECT_EQ(parsed.options.logFile, c.logFile) << shown;
    }
}

TEST(CommandLine, UsageNamesEveryOptionAndVersionIsTheRelease) {
    std::string usage = UsageText();
    // rfind from position 0 returns 0 only when the usage begins with this text.
    EXPECT_EQ(usage.rfind("Usage: orlant-download", 0), 0u) << usage;
    for (const char* option : {"--help", "--version", "--log-file PATH"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(VersionText(), "orlant-download 1.1.0");
}

TEST(CommandLine, UsageFitsATerminalOfEightyColumns) {
    std::istringstream usage(UsageText());
    std::string line;
    while (std::getline(usage, line)) EXPECT_LE(line.size(), 79u) << line;
    // A wrapped help keeps all its words.
    const std::string text = UsageText();
    // Each phrase must still read whole, so wrapping did not split it across two lines.
    EXPECT_NE(text.find("--simulate-time-scale F"), std::string::npos);
    EXPECT_NE(text.find("faster than real time"), std::string::npos);
}

// Only a positive number, an "=", and a non-empty path are taken; a refused value leaves the map
// empty and a taken one adds exactly one entry.
TEST(CommandLine, ParsesPortOptions) {
    const std::pair<std::string, bool> cases[] = {
        {"1=/dev/ttyUSB0", true}, {"12=/dev/pts/3", true}, {"0=/dev/ttyUSB0", false},
        {"-1=/x", false},         {"=/dev/ttyUSB0", false}, {"1=", false},
        {"a=/x", false},          {"1x=/x", false},        {"/dev/ttyUSB0", false},
    };
    for (const auto& [text, valid] : cases) {
        std::map<int, std::string> paths;
        EXPECT_EQ(parsePortOption(text, paths), valid) << text;
        EXPECT_EQ(paths.size(), valid ? 1u : 0u) << text;
    }
    std::map<int, std::string> paths;
    // The number ends at the first "=", so any later "=" stays in the path.
    ASSERT_TRUE(parsePortOption("12=/dev/a=b", paths));
    EXPECT_EQ(paths.at(12), "/dev/a=b");
}

}  // namespace
}  // namespace orlant
