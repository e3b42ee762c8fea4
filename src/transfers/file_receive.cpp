// A file from the unit: asked for by kind (and a program by name), its size
// announced, then chunk by chunk, each answered, until the unit says it is
// complete.
#include <cstdio>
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
    const auto chosen = ChooseSaveFile(s_.window, FILE_FILTER);
    if (!chosen) return false;
    file.path = *chosen;
    file.workFile.clear();
    if (refusedAsNotAFile("The file", file.path, "created")) return false;
    file.stream = std::fopen(file.path.c_str(), "wb");
    if (file.stream == nullptr) {
        LogMessage(s_.log, {}, "The file %s cannot be created.", file.path.c_str());
        return false;
    }
    file.receiving = true;
    file.announced = -1;
    file.received = 0;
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
    if (file.stream == nullptr || !file.receiving) return;
    const int32_t size = ReadDecimal(packet.payload.data(), static_cast<size_t>(packet.payloadCount));
    file.announced = size < 0 ? 0 : size;
    s_.strip.create(static_cast<uint32_t>(file.announced), StripRange::Full);
    link_.sendPacket(RS232_CMD_FILE_GET_DATA, "1");
}

void ServiceTransfers::fileData(const RxPacket& packet) {
    FileTransfer& file = s_.state.file;
    if (file.stream == nullptr || !file.receiving) return;
    const size_t n = static_cast<size_t>(packet.payloadCount);
    if (std::fwrite(packet.payload.data(), 1, n, file.stream) != n ||
        std::fflush(file.stream) != 0) {
        writeFailed(file.path);
        return;
    }
    file.received += n;
    link_.sendPacket(RS232_CMD_FILE_GET_DATA, std::to_string(file.kind));
    if (n > 1) s_.strip.advance(static_cast<uint32_t>(n));
}

void ServiceTransfers::fileEnd() {
    FileTransfer& file = s_.state.file;
    // A receive that was stopped has its file closed: a late end from the
    // unit must not report a file cut short as complete.
    if (file.stream == nullptr || !file.receiving) return;
    file.close();
    const bool whole = file.announced < 0 || static_cast<uint64_t>(file.announced) == file.received;
    finish(whole ? TransferOutcome::Completed : TransferOutcome::Failed);
    s_.window.beep();
    if (whole) {
        LogMessage(s_.log, {}, "Received %llu bytes into %s.",
                   static_cast<unsigned long long>(file.received), file.path.c_str());
        Report(s_, ReportSlot::ReceiveComplete, "Transfer complete.");
    } else {
        LogMessage(s_.log, {}, "Received %llu bytes into %s; the unit announced %lld.",
                   static_cast<unsigned long long>(file.received), file.path.c_str(),
                   static_cast<long long>(file.announced));
        Report(s_, ReportSlot::Failure, "Transfer error.");
    }
}

}  // namespace orlant
