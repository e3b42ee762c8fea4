/*
 * Registers the handlers for the unit's frames with the dispatcher, starts a transfer from a panel
 * command, and ends it in one of several ways: a stop, a halt, a lost port, the program closing,
 * or a failed write. Every handler and every ending works on the shared `s_.state`: the context
 * says whether a transfer is active and whose it is, and the NLEC or file transfer holds the open
 * stream or fetch. Each ending follows the same order: close the file, take the kept-part line,
 * tell `link_` to stop waiting where it applies, then report.
 */
#include "transfers/service_transfers.h"

#include <algorithm>

#include "platform/ids.h"
#include "transfers/service_file.h"
#include "transfers/text_file.h"

namespace orlant {

ServiceTransfers::ServiceTransfers(TransferServices services, PacketLink& link,
                                   Dispatcher& dispatcher)
    : s_(services), link_(link) {
    auto on = [&dispatcher](uint16_t code, Dispatcher::Handler handler) {
        dispatcher.handle(code, std::move(handler));
    };
    // A step of the unit's reaches only the transfer it belongs to, whose
    // file is open the right way round (while a transfer runs the link has
    // already ignored the frames that answer none of its own). A step that
    // comes when its transfer is over answers nothing.
    auto step = [this, &on](uint16_t code, Step kind, Dispatcher::Handler handler) {
        // The handler that is stored captures only `this`, `kind` and the moved handler, so it
        // stays valid after the constructor's locals `on` and `dispatcher` are gone.
        on(code, [this, kind, handler = std::move(handler)](const RxPacket& p) {
            if (stepRuns(kind)) {
                handler(p);
            } else {
                // Marks the frame as no answer, so the link keeps waiting and a late answer to the
                // running transfer is still resent.
                link_.frameNotTaken();
            }
        });
    };
    step(RS232_CMD_NLEC_SEND_BEGIN, Step::NlecSend, [this](const RxPacket&) { nlecNextPiece(); });
    step(RS232_CMD_NLEC_SEND_LINE, Step::NlecSend, [this](const RxPacket&) { nlecNextPiece(); });
    // Codes 7 and 8 (and 12 and 13 below) are registered without the `step` gate, so their
    // handlers run even when no send is open; a late verdict after a stop is still handled.
    on(RS232_CMD_NLEC_SEND_END, [this](const RxPacket& p) { nlecSendEnd(p); });
    on(RS232_CMD_NLEC_SEND_ERROR, [this](const RxPacket&) { nlecError(); });
    step(RS232_CMD_NLEC_GET_BEGIN, Step::NlecFetch, [this](const RxPacket& p) { nlecLineCount(p); });
    step(RS232_CMD_NLEC_GET_LINE, Step::NlecFetch, [this](const RxPacket& p) { nlecLine(p, false); });
    step(RS232_CMD_NLEC_GET_END, Step::NlecFetch, [this](const RxPacket& p) { nlecLine(p, true); });
    step(RS232_CMD_FILE_SEND_BEGIN, Step::FileSend, [this](const RxPacket&) { fileNextChunk(); });
    step(RS232_CMD_FILE_SEND_DATA, Step::FileSend, [this](const RxPacket&) { fileNextChunk(); });
    on(RS232_CMD_FILE_SEND_END, [this](const RxPacket& p) { fileSendEnd(p); });
    on(RS232_CMD_FILE_SEND_ERROR, [this](const RxPacket& p) { fileError(p); });
    step(RS232_CMD_FILE_GET_BEGIN, Step::FileFetch, [this](const RxPacket& p) { fileSize(p); });
    step(RS232_CMD_FILE_GET_DATA, Step::FileFetch, [this](const RxPacket& p) { fileData(p); });
    step(RS232_CMD_FILE_GET_END, Step::FileFetch, [this](const RxPacket&) { fileEnd(); });
}

// A send is recognised by an open stream that is not receiving; a fetch by an open fetch file. For
// example, an NLEC line (code 17) arriving during a file send finds `nlec.fetch` closed, so it is
// passed to `frameNotTaken`.
bool ServiceTransfers::stepRuns(Step kind) const {
    const NlecTransfer& nlec = s_.state.nlec;
    const FileTransfer& file = s_.state.file;
    switch (kind) {
    case Step::NlecSend: return nlec.stream != nullptr && !nlec.receiving;
    case Step::NlecFetch: return nlec.fetch.isOpen();
    case Step::FileSend: return file.stream != nullptr && !file.receiving;
    case Step::FileFetch: return file.fetch.isOpen();
    }
    // Reached only for a `kind` outside the enum's four values.
    return false;
}

bool ServiceTransfers::refusedAsNotAFile(const char* what, const std::string& path,
                                         const char* verb) {
    const std::string kind = NotAFile(path);
    if (kind.empty()) return false;
    LogMessage(s_.log, {}, "%s %s cannot be %s: it is %s, not a file.", what, path.c_str(), verb,
               kind.c_str());
    return true;
}

bool ServiceTransfers::openFetch(TransferFile& file, const char* what) {
    // The folder test comes first, so a fetch into a folder logs "PATH is a folder." rather than
    // the broader "cannot be created: it is a folder" line.
    if (IsFolder(file.path)) {
        LogMessage(s_.log, {}, "%s is a folder.", file.path.c_str());
        return false;
    }
    if (refusedAsNotAFile(what, file.path, "created")) return false;
    const SysError error = file.fetch.open(s_.desktop, file.path);
    if (!error.isError()) return true;
    logFileProblem(file, error, what, "created");
    return false;
}

std::string ServiceTransfers::logFileProblem(const TransferFile& file, const SysError& error,
                                             const char* what, const char* verb,
                                             const char* then) {
    // A cause the operator can act on is logged with an empty error, because the line already
    // carries the system's words. Any other cause falls through to the generic line, and `error`
    // is passed to `LogMessage` with it.
    std::string line = OutputFileProblem(error, file.fetch.place());
    if (!line.empty()) {
        line += then;
        LogMessage(s_.log, {}, "%s", line.c_str());
        return line;
    }
    line = std::string(what) + " " + file.path + " cannot be " + verb + "." + then;
    LogMessage(s_.log, error, "%s", line.c_str());
    return line;
}

void ServiceTransfers::logKept(const std::string& kept) {
    if (!kept.empty()) AppendLogLine(s_.log, kept);
}

void ServiceTransfers::command(int id) {
    const TransferContext& c = s_.state.context;
    // This button is tested before the stop button, so it halts any running transfer, a file
    // transfer included, and never starts a send while one runs.
    if (id == ID_NLEC_SEND_OR_HALT) {
        if (c.active != 0) {
            haltNlecTransfer();
        } else {
            startNlecSend(id);
        }
        return;
    }
    if (c.active != 0 && c.stopButton == id) {
        stopTransfer();
        return;
    }
    start(id);
}

void ServiceTransfers::start(int commandId, const TransferRequest& request) {
    // `request_` lives only for this call. It is cleared at the end, so a later start from a panel
    // button goes back to the dialogs.
    request_ = request;
    switch (commandId) {
    case ID_NLEC_SEND_OR_HALT: startNlecSend(commandId); break;
    case ID_NLEC_RECEIVE: startNlecReceive(commandId); break;
    case ID_SEND_BITMAP: startFileSend(commandId, "Sending Bitmap File..."); break;
    case ID_SEND_SETTINGS: startFileSend(commandId, "Sending Settings..."); break;
    case ID_SEND_PROGRAM: startFileSend(commandId, "Sending Program File..."); break;
    case ID_RECEIVE_SETTINGS: startFileReceive(commandId); break;
    case ID_RECEIVE_PROGRAM: {
        std::string name = request_.programName;
        if (name.empty()) {
            name = s_.window.textPrompt("Program", "Name of the program on the unit:").value_or("");
        }
        // An empty request name sends the operator to the prompt. A prompt that is cancelled or
        // left empty starts nothing. A longer name is cut to 254 characters.
        if (!name.empty()) startFileReceive(commandId, name.substr(0, PROGRAM_NAME_MAX));
        break;
    }
    default: break;
    }
    request_ = {};
}

std::optional<std::string> ServiceTransfers::chooseOpenFile(const std::string& filter) {
    if (!request_.file.empty()) return request_.file;
    return s_.window.openFileDialog("", filter);
}

std::optional<std::string> ServiceTransfers::chooseSaveFile(const std::string& filter) {
    if (!request_.file.empty()) return request_.file;
    return s_.window.saveFileDialog("", filter);
}

void AddNlecPiece(NlecSums& sums, const std::string& piece) {
    // Only the characters up to the first zero byte count. For example, "AB\0C" gives n = 2, adds
    // 65 + 66 = 131 to the checksum and 2 to the count. The sum wraps at 65536, and each byte is
    // added as unsigned, so 0xFF adds 255.
    const size_t n = UnitText(piece).size();
    for (size_t i = 0; i < n; ++i) {
        sums.checksum = static_cast<uint16_t>(sums.checksum + static_cast<uint8_t>(piece[i]));
    }
    sums.count += static_cast<uint32_t>(n);
}

bool ChecksumAnswerMatches(const RxPacket& packet, uint16_t sum) {
    // The count of digits read is also bounded by `payloadCount`, so a declared length longer than
    // the bytes held reads no further. The cast keeps the low 16 bits: an answer of 65667 matches
    // a sum of 131.
    if (packet.length >= 128) return false;
    const size_t n = std::min<size_t>(packet.length, static_cast<size_t>(packet.payloadCount));
    return static_cast<uint16_t>(ReadDecimal(packet.payload.data(), n)) == sum;
}

// Logs nothing and shows no box; each caller reports the end in its own words.
void ServiceTransfers::finish(TransferOutcome outcome) {
    TransferContext& c = s_.state.context;
    c.active = 0;
    c.outcome = outcome;
    s_.strip.destroy();
    RestoreStopButton(s_);
}

void ServiceTransfers::finishWithBox(TransferOutcome outcome, const std::string& text) {
    TransferContext& c = s_.state.context;
    // The outcome is set only while the transfer is still active. After a stop, the outcome stays
    // Halted, but the box still shows the unit's text.
    if (c.active != 0) c.outcome = outcome;
    c.active = 0;
    RecordTransferEnd(s_, text);
    AppendLogLine(s_.log, text);
    s_.strip.destroy();
    RestoreStopButton(s_);
    s_.window.beep();
    s_.window.messageBox(text, c.caption, BoxButtons::Ok, BoxIcon::None, true);
}

void ServiceTransfers::stopTransfer() {
    TransferContext& c = s_.state.context;
    if (c.active == 0) return;
    // The reporter decides which file is closed: the NLEC stream or the file transfer's file.
    const bool nlec = c.reporter == TransferReporter::NlecReporter;
    if (nlec) {
        s_.state.nlec.close();
    } else {
        s_.state.file.close();  // a bitmap's work file goes
    }
    const std::string kept = KeepFetchedPart(s_.state);
    const std::string halted = nlec ? "Nlec transfer halted." : FileHaltText(s_.state.file.kind);
    LogMessage(s_.log, {}, "%s", halted.c_str());
    logKept(kept);
    link_.stopWaiting();
    finish(TransferOutcome::Halted);
    RecordTransferEnd(s_, WithNote(halted, kept));
    s_.window.beep();
}

void ServiceTransfers::portLost() {
    TransferContext& c = s_.state.context;
    if (c.active == 0) return;
    const bool nlec = c.reporter == TransferReporter::NlecReporter;
    if (nlec) {
        s_.state.nlec.close();
    } else {
        s_.state.file.close();  // a bitmap's work file goes too
    }
    // The kept-part line is taken after the close. It goes into the box between the loss line and
    // the advice.
    const std::string kept = KeepFetchedPart(s_.state);
    link_.stopWaiting();
    finish(TransferOutcome::PortLost);
    LogMessage(s_.log, {}, "%s", nlec ? "Nlec transfer halted." : FileHaltText(s_.state.file.kind));
    logKept(kept);
    std::string text = "The transfer did not complete: the port was lost.  ";
    if (!kept.empty()) text += kept + "  ";
    text += "Check the cable and the adapter, select the port again, then start the transfer "
            "again.";
    RecordTransferEnd(s_, text);
    s_.window.beep();
    s_.window.messageBox(text, c.caption, BoxButtons::Ok, BoxIcon::Error, true);
}

void ServiceTransfers::programEnds() {
    TransferContext& c = s_.state.context;
    if (c.active == 0) return;
    // Both files are closed whatever runs. Unlike the other endings, the link is not told to stop
    // waiting, and neither the strip, the button nor a box is touched.
    s_.state.nlec.close();
    s_.state.file.close();  // a bitmap's work file goes too
    const std::string kept = KeepFetchedPart(s_.state);
    c.active = 0;
    c.outcome = TransferOutcome::Halted;
    RecordTransferEnd(s_, WithNote("The transfer did not complete: the program was closed.", kept));
}

void ServiceTransfers::endRunning() {
    if (s_.state.context.active != 0) stopTransfer();
}

void ServiceTransfers::haltNlecTransfer() { halt(TransferOutcome::Halted, "Nlec transfer halted."); }

void ServiceTransfers::halt(TransferOutcome outcome, const std::string& why) {
    TransferContext& c = s_.state.context;
    // The NLEC side is always closed. The file side is closed, and its stop button restored, only
    // when a file transfer is the one running.
    s_.state.nlec.close();
    // A file transfer ends too: its file is closed, so no late frame of the
    // unit is written into it or answered.
    const bool fileRunning = c.active != 0 && c.reporter == TransferReporter::FileReporter;
    if (fileRunning) s_.state.file.close();
    const std::string kept = KeepFetchedPart(s_.state);
    if (c.active != 0) c.outcome = outcome;
    c.active = 0;
    RecordTransferEnd(s_, WithNote(why, kept));
    link_.stopWaiting();
    // Both NLEC buttons get their own captions back, whichever transfer was halted.
    s_.controls.setText(ID_NLEC_SEND_OR_HALT, CommandCaption(ID_NLEC_SEND_OR_HALT));
    s_.controls.setText(ID_NLEC_RECEIVE, CommandCaption(ID_NLEC_RECEIVE));
    if (fileRunning) RestoreStopButton(s_);
    LogMessage(s_.log, {}, "Nlec transfer halted.");
    logKept(kept);
    s_.window.beep();
    s_.strip.destroy();
}

void ServiceTransfers::writeFailed(const TransferFile& file, const char* what,
                                   const SysError& error) {
    s_.state.nlec.close();
    s_.state.file.close();
    link_.stopWaiting();
    finish(TransferOutcome::Failed);
    s_.window.beep();
    // The line is built after `finish`. The kept-part note is then added both to the recorded end
    // and to the error box.
    const std::string text =
        logFileProblem(file, error, what, "written", " The transfer is stopped.");
    const std::string kept = KeepFetchedPart(s_.state);
    logKept(kept);
    RecordTransferEnd(s_, WithNote(text, kept));
    s_.window.messageBox(WithNote(text, kept), s_.state.context.caption, BoxButtons::Ok,
                         BoxIcon::Error, true);
}

}  // namespace orlant
