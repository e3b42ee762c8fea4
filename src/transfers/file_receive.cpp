// A file from the unit: asked for by kind (and a program by name), its size
// announced, then chunk by chunk, each answered, until the unit says it is
// complete. It is written beside the file it replaces (see fetch_file.h).
#include <string>

#include "platform/ids.h"
#include "transfers/service_transfers.h"

namespace orlant {
namespace {

int32_t KindOfReceive(int commandId) {
    switch (commandId) {
    case ID_RECEIVE_SETTINGS: return FILE_KIND_SETTINGS;
    case ID_RECEIVE_PROGRAM: return FILE_KIND_PROGRAM;
    default: return FILE_KIND_BINARY;
    }
}

}  // namespace

bool ServiceTransfers::startFileReceive(int commandId, const std::string& programName) {
    endRunning();
    FileTransfer& file = s_.state.file;
    file.kind = KindOfReceive(commandId);
    file.close();
    const auto chosen = chooseSaveFile(FILE_FILTER);
    if (!chosen) return false;
    file.path = *chosen;
    file.workFile.clear();
    if (!openFetch(file, "The file")) return false;
    file.receiving = true;
    file.announced = -1;
    BeginTransfer(s_, commandId, TransferReporter::FileReporter);
    LogMessage(s_.log, {}, "Getting Binary file...");
    std::string ask = std::to_string(file.kind);
    if (file.kind == FILE_KIND_PROGRAM) ask += programName;
    link_.sendFirstPacket(RS232_CMD_FILE_GET_BEGIN, ask);
    return true;
}

void ServiceTransfers::fileSize(const RxPacket& packet) {
    FileTransfer& file = s_.state.file;
    // Only a receive that still runs wants the file.
    if (!file.fetch.isOpen()) return;
    const int32_t size = ReadDecimal(packet.payload.data(), static_cast<size_t>(packet.payloadCount));
    file.announced = size < 0 ? 0 : size;
    s_.strip.create(static_cast<uint32_t>(file.announced), StripRange::Full);
    link_.sendPacket(RS232_CMD_FILE_GET_DATA, "1");
}

void ServiceTransfers::fileData(const RxPacket& packet) {
    FileTransfer& file = s_.state.file;
    if (!file.fetch.isOpen()) return;
    const size_t n = static_cast<size_t>(packet.payloadCount);
    if (const SysError error = file.fetch.write(packet.payload.data(), n); error.isError()) {
        writeFailed(file, "The file", error);
        return;
    }
    link_.sendPacket(RS232_CMD_FILE_GET_DATA, std::to_string(file.kind));
    if (n > 1) s_.strip.advance(static_cast<uint32_t>(n));
}

void ServiceTransfers::fileEnd() {
    FileTransfer& file = s_.state.file;
    // A receive that was stopped has its file closed: a late end from the
    // unit must not report a file cut short as complete.
    if (!file.fetch.isOpen()) return;
    const uint64_t received = file.fetch.written();
    const bool whole = file.announced < 0 || static_cast<uint64_t>(file.announced) == received;
    const FetchEnding ending = file.fetch.finish(whole);
    finish(ending.replaced ? TransferOutcome::Completed : TransferOutcome::Failed);
    if (ending.replaced) {
        RecordTransferEnd(s_, ReportedText(s_, ReportSlot::ReceiveComplete, "Transfer complete."));
    } else {
        RecordTransferEnd(s_, WithNote(ReportedText(s_, ReportSlot::Failure, "Transfer error."),
                                       KeptLine(ending)));
    }
    s_.window.beep();
    if (ending.replaced) {
        LogMessage(s_.log, {}, "Received %llu bytes into %s.",
                   static_cast<unsigned long long>(received), file.path.c_str());
        Report(s_, ReportSlot::ReceiveComplete, "Transfer complete.");
        return;
    }
    if (whole) {
        logFileProblem(file, ending.error, "The file", "written");
    } else {
        LogMessage(s_.log, {}, "Received %llu bytes; the unit announced %lld.",
                   static_cast<unsigned long long>(received),
                   static_cast<long long>(file.announced));
    }
    Report(s_, ReportSlot::Failure, "Transfer error.", KeptLine(ending));
}

}  // namespace orlant
