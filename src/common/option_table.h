// Command lines read from a table: every option is one row (its name, the
// name of its value if it takes one, a line of help, and what it sets), and
// the usage lines are made from the same rows, so an option cannot be
// accepted without being documented, or documented without being accepted.
//
// "--name value" and "--name=value" both give a value; an option without
// one refuses "=". Words that do not start with "--" go to a handler of the
// program's own (a command and its arguments), or are refused.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orlant {

template <typename Options>
struct OptionRow {
    const char* name;
    const char* value;  // name of the value shown in the usage, or null
    const char* help;
    // Stores the option; returns a complaint, or empty when the value is good.
    std::function<std::string(Options& options, const std::string& value)> apply;
};

// Reads `args` (without the program's name) into `options`. Returns the
// first complaint, or empty when the whole line was understood. `rows` is
// an array or a vector of OptionRow<Options>.
template <typename Options, typename Rows>
std::string ReadOptions(const Rows& rows, const std::vector<std::string>& args,
                        Options& options,
                        const std::function<std::string(const std::string&)>& word = {}) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            if (!word) return "unknown option '" + arg + "'";
            if (std::string complaint = word(arg); !complaint.empty()) return complaint;
            continue;
        }
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const auto row = std::find_if(std::begin(rows), std::end(rows),
                                      [&](const OptionRow<Options>& r) { return name == r.name; });
        if (row == std::end(rows)) return "unknown option '" + arg + "'";
        std::string value;
        if (row->value == nullptr) {
            if (eq != std::string::npos) return name + " takes no value";
        } else if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return name + " needs a value (" + row->value + ")";
        }
        if (std::string complaint = row->apply(options, value); !complaint.empty()) return complaint;
    }
    return {};
}

// "  --name VALUE  help" for each row, the help in one column and wrapped
// at word boundaries to fit a terminal of 80 columns where it can.
template <typename Rows>
std::string OptionLines(const Rows& rows) {
    constexpr size_t kLineWidth = 79;
    auto left = [](const auto& row) {
        return std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
    };
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, left(row).size());
    const size_t column = 2 + width + 2;
    const size_t room = kLineWidth > column + 20 ? kLineWidth - column : 20;
    std::string text;
    for (const auto& row : rows) {
        const std::string l = left(row);
        std::string line = "  " + l + std::string(width - l.size() + 2, ' ');
        size_t used = 0;
        const std::string help = row.help;
        for (size_t at = 0; at < help.size();) {
            size_t end = help.find(' ', at);
            if (end == std::string::npos) end = help.size();
            const std::string word = help.substr(at, end - at);
            if (used > 0 && used + 1 + word.size() > room) {
                text += line + "\n";
                line = std::string(column, ' ');
                used = 0;
            }
            if (used > 0) {
                line += ' ';
                ++used;
            }
            line += word;
            used += word.size();
            at = end + 1;
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace orlant
