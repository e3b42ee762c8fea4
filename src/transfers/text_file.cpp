#include "transfers/text_file.h"

namespace orlant {

int TextReader::next() {
    if (ended_) return EOF;
    int c = pending_ != EOF ? pending_ : std::fgetc(file_);
    pending_ = EOF;
    if (c == '\r') {
        const int after = std::fgetc(file_);
        if (after == '\n') return '\n';
        pending_ = after;  // a lone CR stays a CR
    }
    if (c == EOF) {
        if (std::ferror(file_)) failed_ = true;
        ended_ = true;
    } else if (c == TEXT_END) {
        ended_ = true;
        return EOF;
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
    pending_ = EOF;
    ended_ = false;
    failed_ = false;
}

bool WriteText(std::FILE* file, const char* text, size_t n) {
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != '\n') continue;
        if (std::fwrite(text + from, 1, i - from, file) != i - from) return false;
        if (std::fwrite("\r\n", 1, 2, file) != 2) return false;
        from = i + 1;
    }
    return std::fwrite(text + from, 1, n - from, file) == n - from;
}

}  // namespace orlant
