// Text files as the unit's service files have always been kept: on disk a
// line ends in CR LF, which reads as LF; a Ctrl-Z ends the text; LF is
// written as CR LF. The same on every platform, so a table fetched on one
// PC is byte for byte the table fetched on another.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace orlant {

constexpr char TEXT_END = 0x1A;  // Ctrl-Z

// What the unit takes of `bytes` as text, and what it sends as one: up to
// the first zero byte, as a C string.
inline std::string_view UnitText(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

class TextReader {
public:
    // Reads `file` (opened in binary mode) from where it stands.
    explicit TextReader(std::FILE* file) : file_(file) {}
    // The next piece, as a line buffer of `max` + 1 characters reads it: a
    // whole line with its LF when it fits, else the next `max` characters.
    // False at the end of the text or on a read error.
    bool nextPiece(std::string& piece, size_t max);
    // Back to the start of the file.
    void rewind();
    bool failed() const { return failed_; }

private:
    int next();  // the next character as text, or EOF
    std::FILE* file_;
    bool failed_ = false;
};

// `n` characters of `text` as the file holds them: each LF as CR LF.
std::string DiskText(const char* text, size_t n);

// Writes `n` characters of `text` as DiskText() gives them. False on a
// write error.
bool WriteText(std::FILE* file, const char* text, size_t n);

}  // namespace orlant
