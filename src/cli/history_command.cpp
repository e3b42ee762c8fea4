/*
 * Shows the user's service history file. ShowHistory finds the file through the platform's history
 * service, checks it, and reads it line by line, keeping only the newest lines with their numbers
 * from 1. For the table, each kept line goes through ReadHistoryLine, which parses it with
 * ReadJson and masks control bytes with printable; HistoryTable then pads the columns. With
 * --json, lines that parse as a JSON object are copied as they stand, and the others are wrapped
 * in an object with their line number. Complaints go to standard error after CliName and end with
 * EXIT_FAILED.
 */
#include "cli/history_command.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <utility>

#include "cli/json_reader.h"
#include "model/json_text.h"
#include "platform/console.h"
#include "platform/platform_services.h"

namespace orlant::cli {

namespace {

// What a terminal would take as a command (a unit name holding an escape
// sequence) is shown as '?'.
std::string printable(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes below 0x20 and DEL are masked. Bytes from 0x80 up pass, so UTF-8 characters
        // survive: an ESC byte followed by "[2J" comes out as "?[2J".
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return text;
}

// The name of the image or file an entry's member holds, or empty.
std::string nameIn(const JsonValue& entry, const char* member) {
    const JsonValue* facts = entry.member(member);
    return facts != nullptr && facts->kind == JsonValue::Kind::Object ? facts->textOf("name")
                                                                       : std::string();
}

void complain(const std::string& text) {
    WriteText(stderr, std::string(CliName) + ": " + text + "\n");
}

}  // namespace

HistoryRow ReadHistoryLine(int line, const std::string& text) {
    HistoryRow row;
    row.line = line;
    const std::optional<JsonValue> entry = ReadJson(text);
    // A line that is no JSON, or JSON other than an object such as "[1]" or "42", stays
    // unreadable, so the table shows only its number.
    if (!entry || entry->kind != JsonValue::Kind::Object) return row;
    row.readable = true;
    row.time = printable(entry->textOf("time"));
    row.unit = printable(entry->textOf("unit"));
    row.command = printable(entry->textOf("command"));
    const std::string image = nameIn(*entry, "image");
    // The image's name wins; the file's name is used only when there is no image name.
    row.imageOrFile = printable(image.empty() ? nameIn(*entry, "file") : image);
    row.result = printable(entry->textOf("result"));
    return row;
}

std::string HistoryTable(const std::vector<HistoryRow>& rows) {
    using Cells = std::array<std::string, 5>;
    const Cells heading = {"time", "unit", "command", "image or file", "result"};
    std::array<size_t, 5> width{};
    // Widths start at the headings' lengths, so no column is narrower than its heading; unreadable
    // rows widen no column.
    for (size_t i = 0; i < heading.size(); ++i) width[i] = heading[i].size();
    auto cellsOf = [](const HistoryRow& row) {
        return Cells{row.time, row.unit, row.command, row.imageOrFile, row.result};
    };
    for (const HistoryRow& row : rows) {
        if (!row.readable) continue;
        const Cells cells = cellsOf(row);
        for (size_t i = 0; i < cells.size(); ++i) width[i] = std::max(width[i], cells[i].size());
    }
    auto lineOf = [&](const Cells& cells) {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) {
            line += cells[i];
            // Each cell but the last is padded to its column's width plus two spaces: in a command
            // column 7 wide, "flash" gets four spaces after it.
            if (i + 1 < cells.size()) line += std::string(width[i] - cells[i].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line + "\n";
    };
    std::string table = lineOf(heading);
    for (const HistoryRow& row : rows) {
        table += row.readable ? lineOf(cellsOf(row))
                              : "line " + std::to_string(row.line) +
                                    ": unreadable (not a record of an operation)\n";
    }
    return table;
}

int ShowHistory(const CliOptions& options) {
    const PlatformServices platform = MakePlatformServices({}, false);
    SysError error;
    const std::string path = platform.history->path(error);
    if (path.empty()) {
        complain("The service history has no place on this computer: " + error.text());
        return EXIT_FAILED;
    }
    // The name is UTF-8, as every name inside the program; a plain string
    // would be read in the ANSI code page on Windows.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code status;
    // The error_code form does not throw. A missing file counts as an empty history, while any
    // other type is refused, including the none reported when the status itself cannot be read.
    const auto type = std::filesystem::status(file, status).type();
    const bool missing = type == std::filesystem::file_type::not_found;
    if (!missing && type != std::filesystem::file_type::regular) {
        complain("The service history " + path + " cannot be read: it is no file.");
        return EXIT_FAILED;
    }
    // The newest lines, as many as asked for, each with its number.
    const size_t keep = options.last.value_or(HISTORY_LAST_DEFAULT);
    std::deque<std::pair<int, std::string>> lines;
    if (!missing) {
        // Binary, so a line ending in CR LF keeps its '\r', which ReadJson skips as white space.
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            complain("The service history " + path + " cannot be read.");
            return EXIT_FAILED;
        }
        int number = 0;
        for (std::string text; std::getline(in, text);) {
            lines.emplace_back(++number, std::move(text));
            if (keep != 0 && lines.size() > keep) lines.pop_front();
        }
        // Only bad() counts here: getline at the end of the file sets eof and fail, which is the
        // normal way the loop ends.
        if (in.bad()) {
            complain("The service history " + path + " cannot be read.");
            return EXIT_FAILED;
        }
    }
    if (lines.empty()) {
        const std::string none = "No service history yet (" + path + ").";
        // A script reading --json gets an empty list; the words go aside.
        if (options.json) {
            std::printf("[]\n");
            complain(none);
        } else {
            std::printf("%s\n", none.c_str());
        }
        return EXIT_DONE;
    }
    if (options.json) {
        std::string out = "[\n";
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& [number, text] = lines[i];
            const std::optional<JsonValue> entry = ReadJson(text);
            if (entry && entry->kind == JsonValue::Kind::Object) {
                out += text;
            } else {
                out += "{\"line\": " + std::to_string(number) + ", \"unreadable\": " +
                       JsonText(text) + "}";
            }
            out += i + 1 < lines.size() ? ",\n" : "\n";
        }
        WriteText(stdout, out + "]\n");
        return EXIT_DONE;
    }
    std::vector<HistoryRow> rows;
    for (const auto& [number, text] : lines) rows.push_back(ReadHistoryLine(number, text));
    WriteText(stdout, HistoryTable(rows));
    return EXIT_DONE;
}

}  // namespace orlant::cli
