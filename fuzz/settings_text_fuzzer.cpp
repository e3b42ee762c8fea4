// The settings file's text, as the Linux settings store parses it, and the
// edits the store makes to it: adding the port's section, writing a value.
//
// The input: bytes 0-3 a value to write (little-endian), byte 4 picks the
// section and the name written (the port's own, or ones the text names),
// the rest is the file's text.
//
// Checked: a text that is refused is refused with where and why; a text
// that is taken is written back as a text that parses the same (and is
// written back the same again); and after a value is written the way the
// store writes it, the file reads that value back, and the device paths
// read as before.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "app/port_selection.h"
#include "platform/posix/ini_document.h"

namespace {

using orlant::IniDocument;
using orlant::SysError;

const std::string kWhere = "settings.ini";

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The sections and names the text itself writes, as a person would read
// them, so the edits reach the text's own sections too.
void NamesInText(const std::string& text, std::vector<std::string>& keys,
                 std::vector<std::string>& names) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string t = Trim(text.substr(at, end - at));
        at = end + 1;
        if (t.size() > 2 && t.front() == '[' && t.back() == ']') {
            keys.push_back(Trim(t.substr(1, t.size() - 2)));
        } else if (const size_t eq = t.find('='); eq != std::string::npos) {
            names.push_back(Trim(t.substr(0, eq)));
        }
    }
}

struct Answer {
    bool ok;
    std::string text;
    bool operator==(const Answer&) const = default;
};

Answer ValueOf(const IniDocument& document, const std::string& key, const std::string& name) {
    std::string text;
    const SysError error = document.value(key, name, text);
    return error.isError() ? Answer{false, error.text()} : Answer{true, text};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint32_t value = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t{data[3]} << 24);
    const uint8_t pick = data[4];
    const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);

    IniDocument document;
    const SysError parsed = document.parse(text, kWhere);
    if (parsed.isError()) {
        FUZZ_CHECK(parsed.text().rfind(kWhere + ":", 0) == 0);
        return 0;
    }

    // Written back, it reads the same.
    const std::string back = document.text();
    IniDocument again;
    FUZZ_CHECK(!again.parse(back, kWhere).isError());
    FUZZ_CHECK(again.text() == back);
    std::vector<std::string> problems, problemsAgain;
    const std::map<int, std::string> paths = document.devicePaths(problems);
    FUZZ_CHECK(again.devicePaths(problemsAgain) == paths);
    FUZZ_CHECK(problemsAgain == problems);

    std::vector<std::string> keys = {orlant::PORT_KEY};
    std::vector<std::string> names = {orlant::PORT_VALUE};
    NamesInText(text, keys, names);
    const std::string& key = keys[(pick & 0x0F) % keys.size()];
    const std::string& name = names[(pick >> 4) % names.size()];
    FUZZ_CHECK(ValueOf(again, key, name) == ValueOf(document, key, name));

    // The store's createKey and writeValue, on the text in memory.
    if (!orlant::isWritableKey(key) || !orlant::isWritableName(name)) return 0;
    const SysError section = document.findSection(key);
    if (section.kind() == orlant::ErrorKind::NotFound) {
        document.addSection(key);
    } else if (section.isError()) {
        return 0;  // it may stand under a faulty line: the store leaves the file alone
    }
    document.setValue(key, name, orlant::formatNumber(value));
    IniDocument written;
    FUZZ_CHECK(!written.parse(document.text(), kWhere).isError());
    FUZZ_CHECK(!written.findSection(key).isError());
    const Answer stored = ValueOf(written, key, name);
    FUZZ_CHECK(stored.ok && orlant::parseNumber(stored.text) == value);
    std::vector<std::string> problemsWritten;
    FUZZ_CHECK(written.devicePaths(problemsWritten) == paths);
    FUZZ_CHECK(problemsWritten.size() == problems.size());
    return 0;
}
