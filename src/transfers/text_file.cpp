#include "transfers/text_file.h"

namespace orlant {

// Keeps no state of its own between calls (the stream holds it), so a
// reader made afresh for each piece goes on where the last one stopped.
int TextReader::next() {
    const int c = std::fgetc(file_);
    if (c == EOF) {
        if (std::ferror(file_)) failed_ = true;
        return EOF;
    }
    if (c == TEXT_END) {
        // Put back: the text stays ended for every later read.
        std::ungetc(c, file_);
        return EOF;
    }
    if (c == '\r') {
        const int after = std::fgetc(file_);
        if (after == '\n') return '\n';
        if (after != EOF) std::ungetc(after, file_);  // a lone CR stays a CR
    }
    return c;
}

bool TextReader::nextPiece(std::string& piece, size_t max) {
    piece.clear();
    while (piece.size() < max) {
        const int c = next();
        if (c == EOF) break;
        piece.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !piece.empty();
}

void TextReader::rewind() {
    std::rewind(file_);
    failed_ = false;
}

std::string DiskText(const char* text, size_t n) {
    std::string disk;
    disk.reserve(n + n / 8);
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\n') disk.push_back('\r');
        disk.push_back(text[i]);
    }
    return disk;
}

bool WriteText(std::FILE* file, const char* text, size_t n) {
    const std::string disk = DiskText(text, n);
    return std::fwrite(disk.data(), 1, disk.size(), file) == disk.size();
}

}  // namespace orlant
