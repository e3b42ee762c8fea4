/*
 * Parses the settings text into one Line record per text line, each tagged with its section, its
 * name and value, and the complaint that makes it unusable; reads and edits then work on those
 * records. parse() must run first. findSection(), value() and devicePaths() search lines_ and fall
 * back on unplaced_, the first complaint from a line in no known section. addSection() and
 * setValue() edit lines_ in place, so text() writes untouched lines back as read, less any
 * trailing carriage return.
 */
#include "platform/posix/ini_document.h"

#include <cerrno>
#include <charconv>
#include <set>
#include <utility>

#include "platform/posix/system_error.h"

namespace orlant {
namespace {

// Quoted text in a complaint is cut to this many characters.
constexpr size_t kQuoteMax = 40;

// A faulty line's complaint. Invalid, never NotFound: what the line holds
// is unknown, so it is no first start.
SysError faulty(const std::string& complaint) { return SysError(ErrorKind::Invalid, complaint); }

// Only spaces and tabs are cut, so " a=1\t" gives "a=1"; an all-blank string gives empty.
std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// A 50-character value shows as its first 40 characters followed by "...", inside double quotes.
std::string quoted(const std::string& s) {
    return "\"" + (s.size() > kQuoteMax ? s.substr(0, kQuoteMax) + "..." : s) + "\"";
}

// Tab is the only control character allowed, so a '\r' left inside a line fails here.
bool isText(const std::string& s) {
    for (unsigned char c : s) {
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

// The COM number of a devices-section name "Com<N>", or 0.
int comNumber(const std::string& name) {
    // Needs "Com" plus at least one more character; "Com" alone or "com1" give 0.
    if (name.size() < 4 || name.compare(0, 3, "Com") != 0) return 0;
    int n = 0;
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(name.data() + 3, last, n);
    // from_chars must reach the end with a value of 1 or more: "Com12" gives 12, while "Com1x",
    // "Com0" and "Com-1" give 0.
    return (ec == std::errc() && end == last && n >= 1) ? n : 0;
}

}  // namespace

// The devices key itself is refused, so its lines are written only under the isWritableDevice()
// rule.
bool isWritableKey(const std::string& key) {
    return !key.empty() && isText(key) && trim(key) == key &&
           key.find(']') == std::string::npos && key != kDevicesKey;
}

// A leading '[', '#' or ';' would read back as a header or a comment, and an '=' would split the
// name, so each is refused.
bool isWritableName(const std::string& name) {
    return !name.empty() && isText(name) && trim(name) == name &&
           name.find('=') == std::string::npos && name[0] != '[' && name[0] != '#' &&
           name[0] != ';';
}

bool isWritableDevice(const std::string& path) {
    return !path.empty() && isText(path) && trim(path) == path;
}

std::optional<uint32_t> parseNumber(const std::string& text) {
    int64_t n = 0;
    const char* last = text.data() + text.size();
    // Parsing into 64 bits lets both "4294967295" and "-2147483648" fit before the range check;
    // "+5", " 5" and "5 " are refused because from_chars stops short of the end.
    auto [end, ec] = std::from_chars(text.data(), last, n);
    if (text.empty() || ec != std::errc() || end != last) return std::nullopt;
    // "-1" passes and wraps to 4294967295 on the cast, while "-2147483649" is refused.
    if (n < INT32_MIN || n > int64_t{UINT32_MAX}) return std::nullopt;
    return static_cast<uint32_t>(n);
}

// Values above INT32_MAX print negative: 4294967295 writes "-1", which parseNumber turns back into
// the same bits.
std::string formatNumber(uint32_t value) { return std::to_string(static_cast<int32_t>(value)); }

SysError IniDocument::parse(const std::string& text, const std::string& where) {
    // Cleared first, so a rejected text leaves the document empty; the new lines are built aside
    // and moved in only on success.
    lines_.clear();
    unplaced_.clear();
    std::vector<Line> lines;
    std::set<std::pair<std::string, std::string>> names;
    std::string section;
    std::string unplaced;
    // The complaint of the bad [KEY] line the next lines stand under, if any.
    std::string brokenHeader;
    size_t number = 0;
    // A text ending in '\n' yields no empty last line, because the loop stops once start reaches
    // the end: "a\n" is one line.
    for (size_t start = 0; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Line line{text.substr(start, end - start), section, {}, {}, false, {}};
        start = end + 1;
        // A CRLF line loses its '\r' here, and text() writes it back with '\n' alone.
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();

        const auto complaint = [&](const std::string& what) {
            return where + ":" + std::to_string(number + 1) + ": " + what;
        };
        // This is the only fault that fails the whole parse; every other fault only marks its
        // line.
        if (!isText(line.text)) {
            return faulty(
                complaint("unreadable characters; this is not a settings text"));
        }
        const std::string t = trim(line.text);
        if (t.empty() || t[0] == '#' || t[0] == ';') {
            lines.push_back(std::move(line));
            continue;
        }
        if (t[0] == '[') {
            // "[KEY" (no closing bracket) or "[ ]" gives an empty section, so the lines under it
            // sit in no known section.
            section = t.back() == ']' ? trim(t.substr(1, t.size() - 2)) : std::string();
            line.section = section;
            // Any new header, good or bad, ends the reach of an earlier broken one.
            brokenHeader.clear();
            if (section.empty()) {
                brokenHeader = complaint("a section must be written [KEY], not " + quoted(t));
                line.problem = brokenHeader;
                if (unplaced.empty()) unplaced = brokenHeader;
            } else {
                line.header = true;
            }
            lines.push_back(std::move(line));
            continue;
        }
        const size_t equals = t.find('=');
        if (equals != std::string::npos) {
            line.name = trim(t.substr(0, equals));
            line.value = trim(t.substr(equals + 1));
        }
        // Every line under a broken header carries that header's complaint instead of its own.
        if (!brokenHeader.empty()) {
            line.problem = brokenHeader;
        } else if (line.name.empty()) {
            line.problem = complaint("expected NAME=VALUE or [KEY], found " + quoted(t));
        } else if (section.empty()) {
            line.problem = complaint(quoted(line.name) + " stands before any [KEY] line");
        } else if (!names.emplace(section, line.name).second) {
            line.problem = complaint(quoted(line.name) + " is given twice in [" + section + "]");
        } else if (section == kDevicesKey) {
            if (comNumber(line.name) == 0) {
                line.problem = complaint("expected ComN=PATH, found " + quoted(t));
            } else if (line.value.empty()) {
                line.problem = complaint(quoted(line.name) + " names no device");
            }
        } else if (!parseNumber(line.value)) {
            line.problem = complaint("the value of " + quoted(line.name) +
                                     " is not a number: " + quoted(line.value));
        }
        // Every branch above gives a line in no section a problem, so the first such line sets
        // unplaced_.
        if (section.empty() && unplaced.empty()) unplaced = line.problem;
        lines.push_back(std::move(line));
    }
    lines_ = std::move(lines);
    unplaced_ = std::move(unplaced);
    // Faulty lines do not fail the parse; they surface only when a read meets them.
    return {};
}

std::string IniDocument::text() const {
    std::string out;
    // Each line gets a '\n', so a text without a final newline gains one when written back.
    for (const Line& line : lines_) out += line.text + "\n";
    return out;
}

SysError IniDocument::findSection(const std::string& key) const {
    for (const Line& line : lines_) {
        if (line.header && line.section == key) return {};
    }
    // With no header found, a line in no known section may be the one meant, so its complaint is
    // returned instead of ENOENT.
    return unplaced_.empty() ? posixError(ENOENT) : faulty(unplaced_);
}

SysError IniDocument::missing(const std::string& key) const {
    for (const Line& line : lines_) {
        // A nameless line with a problem in this section is one that was not NAME=VALUE and may
        // hold the value; a good header has no problem and is passed over.
        if (line.section == key && line.name.empty() && !line.problem.empty()) {
            return faulty(line.problem);
        }
    }
    return unplaced_.empty() ? posixError(ENOENT) : faulty(unplaced_);
}

SysError IniDocument::value(const std::string& key, const std::string& name,
                            std::string& text) const {
    // The first line with this section and name decides, faulty or not, just as parse lets the
    // first of a repeated name count.
    for (const Line& line : lines_) {
        if (line.section != key || line.name != name) continue;
        if (!line.problem.empty()) return faulty(line.problem);
        text = line.value;
        return {};
    }
    return missing(key);
}

void IniDocument::addSection(const std::string& key) {
    // A blank line goes before the new header unless the document is empty or already ends in a
    // blank line.
    if (!lines_.empty() && !trim(lines_.back().text).empty()) lines_.push_back({});
    lines_.push_back({"[" + key + "]", key, {}, {}, true, {}});
}

void IniDocument::setValue(const std::string& key, const std::string& name,
                           const std::string& value) {
    // Written with no blanks around '=', so parse reads back the same name and value.
    Line line{name + "=" + value, key, name, value, false, {}};
    size_t insertAt = lines_.size();
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].section != key) continue;
        // The first line of the name is replaced even when faulty, and its problem goes with it.
        if (lines_[i].name == name) {
            lines_[i] = std::move(line);
            return;
        }
        // After the header or the section's last value, before blank lines
        // that separate it from the next section.
        if (lines_[i].header || !lines_[i].name.empty()) insertAt = i + 1;
    }
    // With [K], a=1, a blank line and [L] at indices 0 to 3, setValue("K", "b", ...) inserts at 2,
    // before the blank line; if no line of the section is a header or a value, the line goes at
    // the end.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

std::map<int, std::string> IniDocument::devicePaths(std::vector<std::string>& problems) const {
    std::map<int, std::string> paths;
    // The unplaced complaint comes first, since the devices section may be the one behind a broken
    // header.
    if (!unplaced_.empty()) problems.push_back(unplaced_);
    for (const Line& line : lines_) {
        if (line.section != kDevicesKey) continue;
        if (!line.problem.empty()) {
            problems.push_back(line.problem);
        } else if (!line.name.empty()) {
            // Good lines passed comNumber() in parse, so each key here is 1 or more.
            paths[comNumber(line.name)] = line.value;
        }
    }
    return paths;
}

}  // namespace orlant
