// The NLEC table, both ways: sent piece by piece after its 16-bit sum, and
// fetched line by line into a new text file beside the one it replaces
// (see fetch_file.h).
#include <algorithm>
#include <cstdio>
#include <string>

#include "model/sha256.h"
#include "transfers/service_transfers.h"
#include "transfers/text_file.h"

namespace orlant {

namespace {

std::string CompletedText(uint32_t seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "NLEC Transfer completed in %d seconds.",
                  static_cast<int>(seconds));
    return text;
}

}  // namespace

bool ServiceTransfers::startNlecSend(int commandId) {
    endRunning();
    NlecTransfer& nlec = s_.state.nlec;
    nlec.close();
    const auto chosen = chooseOpenFile(NLEC_FILTER);
    if (!chosen) return false;
    nlec.path = *chosen;
    nlec.receiving = false;
    if (refusedAsNotAFile("The NLEC file", nlec.path, "opened")) return false;
    nlec.stream = s_.desktop.openToRead(nlec.path);
    if (nlec.stream == nullptr) {
        LogMessage(s_.log, {}, "The NLEC file %s cannot be opened.", nlec.path.c_str());
        return false;
    }
    NlecSums sums;
    Sha256 sent;  // of the characters that go to the unit
    TextReader text(nlec.stream);
    std::string piece;
    while (text.nextPiece(piece, NLEC_PIECE_MAX)) {
        AddNlecPiece(sums, piece);
        sent.add(UnitText(piece));
    }
    if (text.failed()) {
        LogMessage(s_.log, {}, "The NLEC file %s cannot be read.", nlec.path.c_str());
        nlec.close();
        return false;
    }
    std::rewind(nlec.stream);
    nlec.checksum = sums.checksum;
    nlec.count = sums.count;
    s_.strip.create(nlec.count, StripRange::Short);
    BeginTransfer(s_, commandId, TransferReporter::NlecReporter,
                  FileFacts{nlec.path, nlec.count, sent.hex()});
    LogMessage(s_.log, {}, "Sending NLEC...");
    link_.sendFirstPacket(RS232_CMD_NLEC_SEND_BEGIN, std::to_string(nlec.checksum));
    return true;
}

void ServiceTransfers::nlecNextPiece() {
    NlecTransfer& nlec = s_.state.nlec;
    if (nlec.stream == nullptr) return;
    TextReader text(nlec.stream);
    std::string piece;
    while (text.nextPiece(piece, NLEC_PIECE_MAX)) {
        // A piece that starts with a zero byte counts nothing and is not
        // sent: a frame of length 0 would make the unit take the next
        // frame's first byte for it.
        const size_t n = UnitText(piece).size();
        if (n == 0) continue;
        link_.sendPacket(RS232_CMD_NLEC_SEND_LINE, reinterpret_cast<const uint8_t*>(piece.data()),
                         static_cast<uint16_t>(n));
        s_.strip.advance(static_cast<uint32_t>(n));
        return;
    }
    link_.sendPacket(RS232_CMD_NLEC_SEND_END, "1");
    nlec.close();
}

void ServiceTransfers::nlecSendEnd(const RxPacket& packet) {
    const bool match = ChecksumAnswerMatches(packet, s_.state.nlec.checksum);
    finishWithBox(match ? TransferOutcome::Completed : TransferOutcome::Failed,
                  match ? CompletedText(ElapsedSeconds(s_)) : "Nlec Checksum Failure.");
}

void ServiceTransfers::nlecError() {
    s_.state.nlec.close();
    AppendLogLine(s_.log, "NLEC Transfer error.");
    s_.strip.destroy();
    // As if "Send NLEC" were pressed while the transfer runs: the halt.
    // With nothing running there is nothing to halt; the unit's error must
    // not start a new send (and its file dialog) instead.
    if (s_.state.context.active != 0) halt(TransferOutcome::Refused, "NLEC Transfer error.");
}

bool ServiceTransfers::startNlecReceive(int commandId) {
    endRunning();
    NlecTransfer& nlec = s_.state.nlec;
    nlec.close();
    const auto chosen = chooseSaveFile(NLEC_FILTER);
    if (!chosen) return false;
    nlec.path = *chosen;
    nlec.receiving = true;
    if (!openFetch(nlec, "The NLEC file")) return false;
    BeginTransfer(s_, commandId, TransferReporter::NlecReporter);
    LogMessage(s_.log, {}, "Getting NLEC...");
    link_.sendFirstPacket(RS232_CMD_NLEC_GET_BEGIN, "1");
    return true;
}

void ServiceTransfers::nlecLineCount(const RxPacket& packet) {
    // Only a fetch that still runs wants the lines.
    if (!s_.state.nlec.fetch.isOpen()) return;
    const int32_t lines = ReadDecimal(packet.payload.data(), static_cast<size_t>(packet.payloadCount));
    s_.strip.create(static_cast<uint32_t>(lines), StripRange::Short);
    link_.sendPacket(RS232_CMD_NLEC_GET_LINE, "1");
}

void ServiceTransfers::nlecLine(const RxPacket& packet, bool last) {
    NlecTransfer& nlec = s_.state.nlec;
    if (!nlec.fetch.isOpen()) return;
    std::string line(UnitText(std::string_view(reinterpret_cast<const char*>(packet.payload.data()),
                                               static_cast<size_t>(packet.payloadCount))));
    line.push_back('\n');
    const std::string disk = DiskText(line.data(), line.size());
    if (const SysError error = nlec.fetch.write(disk.data(), disk.size()); error.isError()) {
        writeFailed(nlec, "The NLEC file", error);
        return;
    }
    if (!last) {
        link_.sendPacket(RS232_CMD_NLEC_GET_LINE, "1");
        s_.strip.advance(1);
        return;
    }
    const FetchEnding ending = nlec.fetch.finish(true);
    if (ending.replaced) {
        finishWithBox(TransferOutcome::Completed, CompletedText(ElapsedSeconds(s_)));
        return;
    }
    // The whole table came but cannot take the file's place.
    finish(TransferOutcome::Failed);
    const std::string problem = logFileProblem(nlec, ending.error, "The NLEC file", "written");
    const std::string kept = KeptLine(ending);
    logKept(kept);
    RecordTransferEnd(s_, WithNote(problem, kept));
    s_.window.beep();
    s_.window.messageBox(WithNote(problem, kept), s_.state.context.caption, BoxButtons::Ok,
                         BoxIcon::Error, true);
}

}  // namespace orlant
