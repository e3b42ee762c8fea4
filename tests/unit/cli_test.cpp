// orlant-cli's own decisions, without a process: which COM port a command
// line means, which commands ask first, the speed of a download without the
// unit's CTS, and the JSON record that ends a command. The commands as
// processes are in tests/system/cli.sh, transfers_cli.sh and signals_cli.sh.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/history_command.h"
#include "cli/record.h"
#include "cli/session.h"
#include "transfers/transfer_context.h"

namespace orlant::cli {
namespace {

// Joins the arguments into one text for failure messages and traces; each argument gets a trailing
// space, so {"--com", "2"} becomes "--com 2 " and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += a + " ";
    return text;
}

// The rows trace the rule: --com, when given, decides even over a --port; without it, one port
// number named by --port is the port, even when named twice with different paths. Two different
// numbers, or no --port at all, give no choice, which leaves the remembered port.
TEST(CliPortChoice, OnePortNamedIsThePortUsedUnlessComSaysOtherwise) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> com;  // none: the port the window program remembered
    };
    const Case cases[] = {
        {{"code19"}, std::nullopt},
        {{"--port", "1=/dev/ttyUSB0", "code19"}, 1},
        {{"--port", "3=/dev/ttyUSB0", "monitor"}, 3},
        {{"--com", "2", "--port", "1=/dev/ttyUSB0", "code19"}, 2},
        {{"--com", "4", "code19"}, 4},
        // Two devices named: which one is meant is the remembered port's
        // business, as before.
        {{"--port", "1=/dev/ttyUSB0", "--port", "2=/dev/ttyUSB1", "code19"}, std::nullopt},
        // The same port named twice is one device.
        {{"--port", "2=/dev/ttyUSB0", "--port", "2=/dev/ttyUSB1", "code19"}, 2},
    };
    // Each row must parse first, and ASSERT ends the test at a row that does not, since ChosenCom
    // of a refused line would mean nothing.
    for (const Case& c : cases) {
        const ParsedCli parsed = ParseCli(c.args);
        ASSERT_TRUE(parsed.ok()) << joined(c.args) << parsed.error;
        EXPECT_EQ(ChosenCom(parsed.options), c.com) << joined(c.args);
    }
}

// The rows trace the rule: software with --no-wait and no --baud goes at 38400, and any faster
// --baud beside --no-wait is refused; without --no-wait the default is 115200. The bootloader with
// --no-wait asks first only at the default speed, not at an explicit 38400. Erase asks first with
// or without --no-wait.
TEST(CliDownload, WithoutCtsTheSoftwareGoesAt38400AndTheBootloaderAsksFirst) {
    struct Case {
        std::vector<std::string> args;
        std::string errorHas;  // empty: the line is taken
        uint32_t baud;
        bool asksFirst;
    };
    const Case cases[] = {
        {{"download", "software", "--no-wait"}, "", 38400, false},
        {{"download", "software", "--no-wait", "--baud", "38400"}, "", 38400, false},
        {{"download", "software", "--no-wait", "--baud", "57600"}, "with --no-wait", 0, false},
        {{"download", "software", "--no-wait", "--baud", "115200"}, "with --no-wait", 0, false},
        {{"download", "software"}, "", 115200, false},
        {{"download", "software", "--baud", "57600"}, "", 57600, false},
        {{"download", "bootloader", "--no-wait"}, "", 115200, true},
        {{"download", "bootloader", "--no-wait", "--baud", "38400"}, "", 38400, false},
        {{"download", "bootloader"}, "", 115200, false},
        {{"erase"}, "", 115200, true},
        {{"erase", "--no-wait"}, "", 115200, true},
        {{"code19"}, "", 115200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ParsedCli parsed = ParseCli(c.args);
        // A refused line is checked only for its piece of complaint and then skipped, so the baud
        // and asksFirst of those rows are never compared.
        if (!c.errorHas.empty()) {
            EXPECT_NE(parsed.error.find(c.errorHas), std::string::npos) << parsed.error;
            continue;
        }
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        // Baud is compared only for downloads, so the 115200 on the erase and code19 rows is never
        // checked.
        if (parsed.options.command == Command::Download) {
            EXPECT_EQ(parsed.options.baud, c.baud);
        }
        // AsksFirst is checked for every line that was taken, downloads or not.
        EXPECT_EQ(AsksFirst(parsed.options), c.asksFirst);
    }
}

TEST(CliJson, TextIsValidUtf8JsonWhateverBytesAFileNameHolds) {
    struct Case {
        const char* what;
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "part7.prg", "\"part7.prg\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"controls", std::string("a\tb\nc\x01", 6), "\"a\\u0009b\\u000ac\\u0001\""},
        {"DEL passes", "a\x7f", "\"a\x7f\""},
        {"two-byte UTF-8 kept", "Gr\xc3\xbc\xc3\x9f", "\"Gr\xc3\xbc\xc3\x9f\""},
        {"three-byte UTF-8 kept", "\xe2\x82\xac 5", "\"\xe2\x82\xac 5\""},
        {"four-byte UTF-8 kept", "\xf0\x9f\x93\x88", "\"\xf0\x9f\x93\x88\""},
        {"Latin-1 byte", "Gr\xfc\xdf.prg", "\"Gr\\u00fc\\u00df.prg\""},
        {"stray continuation byte", "a\x80" "b", "\"a\\u0080b\""},
        {"sequence cut short at the end", "a\xe2\x82", "\"a\\u00e2\\u0082\""},
        {"sequence cut short by ASCII", "\xe2\x82x", "\"\\u00e2\\u0082x\""},
        {"overlong slash", "\xc0\xaf", "\"\\u00c0\\u00af\""},
        {"overlong three bytes", "\xe0\x80\xaf", "\"\\u00e0\\u0080\\u00af\""},
        {"surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
        {"no lead byte", "\xf8\xff", "\"\\u00f8\\u00ff\""},
        {"last code point kept", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
    };
    // The case name goes into the failure message, so a mismatch says which kind of byte went
    // wrong.
    for (const Case& c : cases) EXPECT_EQ(JsonText(c.text), c.json) << c.what;
}

// The key order is fixed; a field that was not set prints null, seconds always show three decimals
// (1.5 gives "1.500", unset gives "0.000"), and resends is 0 when unset. A file name byte that is
// not UTF-8 is escaped as JsonText does. The "ports" array is present only in the record that set
// ports.
TEST(CliJson, ARecordCarriesItsResultWordAndThePortsAsAnArray) {
    Record transfer;
    transfer.command = "get program";
    transfer.program = "DEMO";
    transfer.file = "d\xe9mo.prg";
    transfer.bytes = 42;
    transfer.part = "d\xe9mo.prg.part";
    transfer.baud = 38400;
    transfer.seconds = 1.5;
    transfer.result = Result::PortLost;
    EXPECT_EQ(RecordJson(transfer),
              "{\"command\": \"get program\", \"image\": null, \"program\": \"DEMO\", \"file\": "
              "\"d\\u00e9mo.prg\", \"bytes\": 42, \"part\": \"d\\u00e9mo.prg.part\", \"baud\": 38400, \"seconds\": 1.500, "
              "\"resends\": 0, \"result\": \"port lost\"}");

    Record ports;
    ports.command = "ports";
    ports.result = Result::Done;
    // Each port is com, device, whether it opens, and why; an empty why prints null, as the second
    // port shows.
    ports.ports = {{1, "/dev/ttyS0", false, "the system console, not used"},
                   {2, "/dev/ttyUSB0", true, ""}};
    EXPECT_EQ(RecordJson(ports),
              "{\"command\": \"ports\", \"image\": null, \"program\": null, \"file\": null, "
              "\"bytes\": null, \"part\": null, \"baud\": null, \"seconds\": 0.000, \"resends\": 0, \"result\": "
              "\"done\", \"ports\": [{\"com\": 1, \"device\": \"/dev/ttyS0\", \"opens\": false, "
              "\"why\": \"the system console, not used\"}, {\"com\": 2, \"device\": "
              "\"/dev/ttyUSB0\", \"opens\": true, \"why\": null}]}");
}

// --help lists every result word a record can carry, each once.
TEST(CliJson, HelpListsEachResultOnce) {
    const std::string usage = CliUsage();
    // Words are searched only from this heading on, so a word mentioned earlier in the usage does
    // not count.
    const size_t section = usage.find("JSON results (--json):");
    ASSERT_NE(section, std::string::npos);
    for (const ResultRow& row : Results()) {
        // Each word must start an indented line and be followed by a space, so a word that is only
        // the front of a longer word does not match.
        const std::string line = std::string("\n  ") + row.word + " ";
        const size_t at = usage.find(line, section);
        EXPECT_NE(at, std::string::npos) << row.word;
        // A second search from just past the first hit must fail, so each word appears once from
        // the heading on.
        EXPECT_EQ(usage.find(line, at + 1), std::string::npos) << row.word;
        // ResultWord must give the same word as the table row, so the help and the records cannot
        // drift apart.
        EXPECT_STREQ(ResultWord(row.result), row.word);
    }
}

// The rows trace the rules: --last is absent unless given, "all" reads as 0, 0 or a non-number is
// refused, and --last or --found on a command they do not belong to is refused. --unit takes 1 to
// 200 characters, and --no-history only sets its flag.
TEST(CliHistory, TheHistoryCommandTheUnitAndTheOffSwitch) {
    struct Case {
        std::vector<std::string> args;
        std::string errorHas;  // empty: the line is taken
        std::optional<int> last;
        std::string unit;
        bool noHistory;
    };
    const Case cases[] = {
        {{"history"}, "", std::nullopt, "", false},
        {{"history", "--last", "5"}, "", 5, "", false},
        {{"history", "--last=all", "--json"}, "", 0, "", false},
        {{"history", "--last", "0"}, "--last takes a number of lines from 1, or all", {}, "", false},
        {{"history", "--last", "x"}, "--last takes", {}, "", false},
        {{"history", "extra"}, "unexpected argument 'extra'", {}, "", false},
        {{"code19", "--last", "3"}, "--last belongs to history", {}, "", false},
        {{"history", "--found"}, "--found belongs to ports", {}, "", false},
        {{"ports", "--found"}, "", std::nullopt, "", false},
        {{"--unit", "U-17 north", "code19"}, "", std::nullopt, "U-17 north", false},
        {{"--unit", "", "code19"}, "--unit takes a name of 1 to 200 characters", {}, "", false},
        {{"--unit", std::string(201, 'u'), "code19"}, "--unit takes", {}, "", false},
        {{"--no-history", "--unit", "A", "erase"}, "", std::nullopt, "A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ParsedCli parsed = ParseCli(c.args);
        if (!c.errorHas.empty()) {
            EXPECT_NE(parsed.error.find(c.errorHas), std::string::npos) << parsed.error;
            continue;
        }
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        EXPECT_EQ(parsed.options.last, c.last);
        EXPECT_EQ(parsed.options.unit, c.unit);
        EXPECT_EQ(parsed.options.noHistory, c.noHistory);
    }
    const std::string usage = CliUsage();
    // Each text must appear in the usage exactly as written, with the two leading spaces of an
    // option line.
    for (const char* shown : {"  history [--last N] [--json]\n", "  --unit TEXT ", "  --no-history ",
                              "  --last N "}) {
        EXPECT_NE(usage.find(shown), std::string::npos) << shown;
    }
}

// The history and the --json record name each transfer with the same words.
TEST(CliHistory, EachTransferIsNamedAsTheCoreNamesIt) {
    // Every transfer command shape the parser takes, so each one is checked to give the same
    // command words in the record as the transfer names itself.
    const std::vector<std::vector<std::string>> lines = {
        {"nlec", "send", "f"}, {"nlec", "get", "f"},          {"send", "bitmap", "f"},
        {"send", "settings", "f"}, {"send", "program", "f"}, {"get", "settings", "f"},
        {"get", "program", "DEMO", "f"}};
    for (const auto& args : lines) {
        const ParsedCli parsed = ParseCli(args);
        // The parse must succeed before transfer is dereferenced below.
        ASSERT_TRUE(parsed.ok()) << joined(args) << parsed.error;
        EXPECT_EQ(RecordOf(parsed.options).command,
                  TransferCommandWords(parsed.options.transfer->command));
    }
}

// A line that is not a JSON object, because it is cut short or is an array, becomes "line N:
// unreadable"; an object that lacks fields shows blanks in those columns. Each column is as wide
// as its widest cell, two spaces apart. The control character stored in the second unit is shown
// as "?", and the image name or the file name shares one column.
TEST(CliHistory, TheTableShowsEachLineOrSaysItIsUnreadable) {
    const std::vector<HistoryRow> rows = {
        ReadHistoryLine(1, "{\"time\": \"2026-12-13T17:24:30.000Z\", \"unit\": \"U-17\", "
                           "\"command\": \"download\", \"image\": {\"name\": \"software\"}, "
                           "\"file\": null, \"result\": \"done\"}"),
        ReadHistoryLine(2, "{\"time\": \"2026-12-13T17:30:00.000Z\", \"unit\": \"\\u001b[2J\", "
                           "\"command\": \"get settings\", \"image\": null, "
                           "\"file\": {\"name\": \"s.ini\"}, \"result\": \"port lost\"}"),
        ReadHistoryLine(3, "{\"time\": \"2026-12-13T17:3"),
        ReadHistoryLine(4, "[1, 2]"),
        ReadHistoryLine(5, "{\"command\": \"code19\", \"result\": \"done\"}"),
    };
    EXPECT_EQ(HistoryTable(rows),
              "time                      unit  command       image or file  result\n"
              "2026-12-13T17:24:30.000Z  U-17  download      software       done\n"
              "2026-12-13T17:30:00.000Z  ?[2J  get settings  s.ini          port lost\n"
              "line 3: unreadable (not a record of an operation)\n"
              "line 4: unreadable (not a record of an operation)\n"
              "                                code19                       done\n");
}

}  // namespace
}  // namespace orlant::cli
