// The NLEC text reader over any file: read in pieces whose sizes the input
// gives, with a reader made afresh for some pieces (the send makes one per
// answer of the unit), and read whole with the send's own piece size.
//
// The input: byte 0 says how many of the following bytes pick piece sizes
// (its low 5 bits); the rest is the file.
//
// Checked: every piece is within its size and has an LF only at its end;
// the pieces, joined, are the same text however the file was cut, and the
// same lines; that text is the file up to its first Ctrl-Z with each CR LF
// read as LF; and writing the text back and reading it again gives it
// unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "transfers/service_transfers.h"
#include "transfers/text_file.h"

namespace {

using orlant::TextReader;

// A file in memory, as the reader gets it from disk.
std::FILE* OpenBytes(const std::string& bytes) {
    // fmemopen cannot open an empty buffer for reading on every libc.
    static char none = 0;
    return bytes.empty() ? ::fmemopen(&none, 0, "rb")
                         : ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// The whole text, read with the send's piece size.
std::string ReadWhole(const std::string& file) {
    std::FILE* f = OpenBytes(file);
    FUZZ_CHECK(f != nullptr);
    TextReader reader(f);
    std::string all, piece;
    while (reader.nextPiece(piece, orlant::NLEC_PIECE_MAX)) {
        FUZZ_CHECK(piece.size() <= orlant::NLEC_PIECE_MAX);
        all += piece;
    }
    FUZZ_CHECK(!reader.failed());
    std::fclose(f);
    return all;
}

// What the reader should make of a file: up to the first Ctrl-Z, CR LF as LF.
std::string Expected(const std::string& file) {
    const std::string text = file.substr(0, file.find(orlant::TEXT_END));
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t sizeBytes = std::min<size_t>(data[0] & 0x1F, size - 1);
    const uint8_t* sizes = data + 1;
    const std::string file(reinterpret_cast<const char*>(data + 1 + sizeBytes),
                           size - 1 - sizeBytes);

    const std::string whole = ReadWhole(file);
    FUZZ_CHECK(whole == Expected(file));

    // In pieces of the sizes given (1 to 1024), one reader for a run of
    // pieces and a fresh one whenever the size byte is odd.
    std::FILE* f = OpenBytes(file);
    FUZZ_CHECK(f != nullptr);
    std::string joined, piece;
    std::vector<std::string> lines;
    std::string line;
    size_t k = 0;
    auto reader = std::make_unique<TextReader>(f);
    for (;;) {
        const uint8_t pick = sizeBytes == 0 ? 0 : sizes[k++ % sizeBytes];
        const size_t max = (size_t{pick} * 4 + k) % 1024 + 1;
        if (pick & 1) reader = std::make_unique<TextReader>(f);
        if (!reader->nextPiece(piece, max)) break;
        FUZZ_CHECK(piece.size() <= max);
        const size_t lf = piece.find('\n');
        FUZZ_CHECK(lf == std::string::npos || lf + 1 == piece.size());
        joined += piece;
        line += piece;
        if (lf != std::string::npos) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    std::fclose(f);
    FUZZ_CHECK(joined == whole);
    FUZZ_CHECK(lines == Lines(whole));

    // Written back with CR LF and read again: the same text.
    char* disk = nullptr;
    size_t diskSize = 0;
    std::FILE* out = ::open_memstream(&disk, &diskSize);
    if (out == nullptr) return 0;
    const bool written = orlant::WriteText(out, whole.data(), whole.size());
    std::fclose(out);
    FUZZ_CHECK(written);
    const std::string back(disk, diskSize);
    std::free(disk);
    FUZZ_CHECK(ReadWhole(back) == whole);
    return 0;
}
