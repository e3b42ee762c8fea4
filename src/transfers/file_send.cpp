// A file to the unit: announced by its kind, byte sum and size, sent in
// chunks of up to 128 bytes, confirmed by the unit's own byte sum. A bitmap
// is first converted from its hexadecimal text into a work file.
#include <cstdio>
#include <string>
#include <vector>

#include "model/sha256.h"
#include "platform/ids.h"
#include "transfers/bitmap_text.h"
#include "transfers/service_file.h"
#include "transfers/service_transfers.h"
#include "transfers/text_file.h"

namespace orlant {
namespace {

int32_t KindOfSend(int commandId) {
    switch (commandId) {
    case ID_SEND_BITMAP: return FILE_KIND_BITMAP;
    case ID_SEND_SETTINGS: return FILE_KIND_SETTINGS;
    case ID_SEND_PROGRAM: return FILE_KIND_PROGRAM;
    default: return FILE_KIND_BINARY;
    }
}

}  // namespace

bool ServiceTransfers::openBitmapWorkFile(const std::string& source) {
    FileTransfer& file = s_.state.file;
    if (refusedAsNotAFile("The bitmap text", source, "opened")) return false;
    std::FILE* text = s_.desktop.openToRead(source);
    if (text == nullptr) {
        LogMessage(s_.log, {}, "The bitmap text %s cannot be opened.", source.c_str());
        return false;
    }
    // The work file lives in a private temporary place, never beside the
    // operator's own files, so no file of theirs is ever overwritten.
    auto work = s_.desktop.makeTempFile("bitmap.bin.");
    if (!work) {
        std::fclose(text);
        LogMessage(s_.log, {}, "No temporary file can be made for the converted bitmap.");
        return false;
    }
    // Piece by piece: however large the text (or long a line of it), only
    // one piece of it is held at a time.
    constexpr size_t kPieceMax = 4096;
    TextReader reader(text);
    BitmapTextConverter converter;
    std::string piece;
    std::vector<uint8_t> bytes;
    size_t converted = 0;
    bool written = true;
    while (written && reader.nextPiece(piece, kPieceMax)) {
        bytes.clear();
        converter.convert(piece, bytes);
        // A piece without values gives no bytes; fwrite() must not be handed
        // the null data() of an empty vector.
        written = bytes.empty() ||
                  std::fwrite(bytes.data(), 1, bytes.size(), work->file) == bytes.size();
        converted += bytes.size();
    }
    const bool readFailed = reader.failed();
    std::fclose(text);
    const bool closed = std::fclose(work->file) == 0;
    if (readFailed) {
        std::remove(work->path.c_str());
        LogMessage(s_.log, {}, "The bitmap text %s cannot be read.", source.c_str());
        return false;
    }
    if (!written || !closed) {
        std::remove(work->path.c_str());
        LogMessage(s_.log, {}, "The converted bitmap cannot be written to %s.", work->path.c_str());
        return false;
    }
    file.path = work->path;
    file.workFile = work->path;
    LogMessage(s_.log, {}, "Bitmap %s converted into %s (%zu bytes).", source.c_str(),
               work->path.c_str(), converted);
    return true;
}

bool ServiceTransfers::startFileSend(int commandId, const std::string& text) {
    endRunning();
    FileTransfer& file = s_.state.file;
    file.kind = KindOfSend(commandId);
    file.close();
    file.receiving = false;
    const auto chosen = chooseOpenFile(FILE_FILTER);
    if (!chosen) return false;
    if (file.kind == FILE_KIND_BITMAP) {
        if (!openBitmapWorkFile(*chosen)) return false;
    } else {
        file.path = *chosen;
        file.workFile.clear();
        if (refusedAsNotAFile("The file", file.path, "opened")) return false;
    }
    // The unit is told the size in 32 bits: a larger file is refused before
    // a byte of it is read.
    if (uint64_t size = 0; RegularFileSize(file.path, size) && size > SEND_SIZE_MAX) {
        LogMessage(s_.log, {},
                   "The file %s cannot be sent: it holds %llu bytes, more than the %llu the "
                   "unit can be told.",
                   file.path.c_str(), static_cast<unsigned long long>(size),
                   static_cast<unsigned long long>(SEND_SIZE_MAX));
        file.close();
        return false;
    }
    file.stream = s_.desktop.openToRead(file.path);
    if (file.stream == nullptr) {
        LogMessage(s_.log, {}, "The file %s cannot be opened.", file.path.c_str());
        file.close();
        return false;
    }
    // Its sum and size, then back to the start for sending.
    uint16_t sum = 0;
    uint32_t size = 0;
    Sha256 sent;
    uint8_t buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.stream)) > 0) {
        for (size_t i = 0; i < n; ++i) sum = static_cast<uint16_t>(sum + buffer[i]);
        size += static_cast<uint32_t>(n);
        sent.add(buffer, n);
    }
    if (std::ferror(file.stream)) {
        LogMessage(s_.log, {}, "The file %s cannot be read.", file.path.c_str());
        file.close();
        return false;
    }
    std::rewind(file.stream);
    file.checksum = sum;
    file.count = size;
    s_.strip.create(size, StripRange::Full);
    LogMessage(s_.log, {}, "%s", text.c_str());
    // A bitmap is named by its text, the file the operator chose; what it
    // sends is the converted bytes.
    BeginTransfer(s_, commandId, TransferReporter::FileReporter,
                  FileFacts{*chosen, size, sent.hex()});
    char begin[48];
    std::snprintf(begin, sizeof begin, "%d,%d,%u,", static_cast<int>(file.kind),
                  static_cast<int>(file.checksum), static_cast<unsigned>(file.count));
    link_.sendFirstPacket(RS232_CMD_FILE_SEND_BEGIN, begin);
    return true;
}

void ServiceTransfers::fileNextChunk() {
    FileTransfer& file = s_.state.file;
    // Only a send reads its file; a receive's file is being written.
    if (file.stream == nullptr || file.receiving) return;
    uint8_t chunk[FILE_CHUNK_MAX];
    const size_t n = std::fread(chunk, 1, sizeof chunk, file.stream);
    if (n > 0) {
        link_.sendPacket(RS232_CMD_FILE_SEND_DATA, chunk, static_cast<uint16_t>(n));
    } else {
        link_.sendPacket(RS232_CMD_FILE_SEND_END, "1");
    }
    if (n > 1) s_.strip.advance(static_cast<uint32_t>(n));
}

void ServiceTransfers::fileSendEnd(const RxPacket& packet) {
    TransferContext& c = s_.state.context;
    const bool match = ChecksumAnswerMatches(packet, s_.state.file.checksum);
    s_.state.file.close();  // a bitmap's work file goes too
    if (c.active != 0) c.outcome = match ? TransferOutcome::Completed : TransferOutcome::Failed;
    c.active = 0;
    RestoreStopButton(s_);
    const ReportSlot slot = match ? ReportSlot::SendComplete : ReportSlot::Failure;
    const char* passed = match ? "Transfer complete." : "Transfer error.";
    RecordTransferEnd(s_, ReportedText(s_, slot, passed));
    s_.window.beep();
    Report(s_, slot, passed);
    s_.strip.destroy();
}

void ServiceTransfers::fileError(const RxPacket& packet) {
    TransferContext& c = s_.state.context;
    FileTransfer& file = s_.state.file;
    file.close();
    const std::string kept = KeepFetchedPart(s_.state);
    AppendLogLine(s_.log, FileErrorText(file.kind));
    s_.strip.destroy();
    if (c.active != 0) {
        c.active = 0;
        c.outcome = TransferOutcome::Refused;
        link_.stopWaiting();
        LogMessage(s_.log, {}, "%s", FileHaltText(file.kind));
        if (file.kind == FILE_KIND_BITMAP || file.kind == FILE_KIND_SETTINGS ||
            file.kind == FILE_KIND_PROGRAM) {
            AppendLogLine(s_.log, std::string(reinterpret_cast<const char*>(packet.payload.data()),
                                              static_cast<size_t>(packet.payloadCount)));
        }
        s_.window.beep();
    }
    RestoreStopButton(s_);
    RecordTransferEnd(s_, WithNote(ReportedText(s_, ReportSlot::Failure, "Transfer error."), kept));
    s_.window.beep();
    Report(s_, ReportSlot::Failure, "Transfer error.", kept);
}

}  // namespace orlant
