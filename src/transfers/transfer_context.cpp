#include "transfers/transfer_context.h"

namespace orlant {

namespace {

// A caption is kept as the button held it, up to 127 characters.
constexpr size_t SAVED_CAPTION_MAX = 127;

struct KindTexts {
    int32_t kind;
    const char* success;
    const char* failure;
    const char* error;
    const char* halt;
};

// The words of a file transfer for each kind; the last row is every other
// kind.
constexpr KindTexts kKindTexts[] = {
    {FILE_KIND_BITMAP, "Bitmap Transfer sucessfully completed.", "Bitmap transfer failure.",
     "Bitmap Transfer error.", "Bitmap transfer halted."},
    {FILE_KIND_SETTINGS, "Transfer of settings sucessfully completed.",
     "Settings transfer failure.", "Settings Transfer error.", "Settings transfer halted."},
    {FILE_KIND_PROGRAM, "Transfer of program sucessfully completed.", "Program transfer failure.",
     "Program Transfer error.", "Program transfer halted."},
    {FILE_KIND_BINARY, "Binary Transfer sucessfully completed.", "Binary Test transfer failure.",
     "Binary Transfer error.", "Binary transfer halted."},
};

const KindTexts& textsOf(int32_t kind) {
    for (const KindTexts& row : kKindTexts) {
        if (row.kind == kind) return row;
    }
    return kKindTexts[std::size(kKindTexts) - 1];
}

}  // namespace

const char* FileErrorText(int32_t kind) { return textsOf(kind).error; }
const char* FileHaltText(int32_t kind) { return textsOf(kind).halt; }

const std::string NLEC_FILTER{"NLEC Files (*.TXT)\0*.TXT\0ALL Files (*.*)\0*.*\0", 44};
const std::string FILE_FILTER{"ALL Files (*.*)\0*.*\0", 20};

std::string ReporterMessage(TransferReporter reporter, ReportSlot slot, int32_t fileKind,
                            const std::string& passed) {
    const bool nlec = reporter == TransferReporter::NlecReporter;
    switch (slot) {
    case ReportSlot::RetryFailure:
        return nlec ? "Nlec transfer failure. Retry count exceeded."
                    : "Binary Test transfer failure. Retry count exceeded.";
    case ReportSlot::ReceiveComplete:
    case ReportSlot::SendComplete:
        return nlec ? passed : textsOf(fileKind).success;
    case ReportSlot::Failure:
        return nlec ? passed : textsOf(fileKind).failure;
    }
    return passed;
}

void TransferFile::closeStream() {
    if (stream == nullptr) return;
    std::fclose(stream);
    stream = nullptr;
}

void FileTransfer::close() {
    closeStream();
    if (!workFile.empty()) {
        std::remove(workFile.c_str());
        workFile.clear();
    }
}

void BeginTransfer(TransferServices& s, int commandId, TransferReporter reporter) {
    TransferContext& c = s.state.context;
    c.retryCount = 0;
    c.active = 1;
    c.outcome = TransferOutcome::Running;
    c.startTick = s.clock.tickMs();
    c.reporter = reporter;
    c.stopButton = commandId;
    c.savedCaption = s.controls.text(commandId).value_or("").substr(0, SAVED_CAPTION_MAX);
    s.controls.setText(commandId, "Stop Transfer");
}

void RestoreStopButton(TransferServices& s) {
    const TransferContext& c = s.state.context;
    if (c.stopButton != 0) s.controls.setText(c.stopButton, c.savedCaption);
}

uint32_t ElapsedSeconds(const TransferServices& s) {
    return (s.clock.tickMs() - s.state.context.startTick) / 1000;
}

void Report(TransferServices& s, ReportSlot slot, const std::string& passed,
            const std::string& note) {
    const TransferContext& c = s.state.context;
    std::string text = passed;
    if (c.reporter) {
        s.window.beep();
        text = ReporterMessage(*c.reporter, slot, s.state.file.kind, passed);
    }
    LogMessage(s.log, {}, "%s", text.c_str());
    if (!note.empty()) AppendLogLine(s.log, note);
    s.window.messageBox(WithNote(text, note), c.caption, BoxButtons::Ok, BoxIcon::None, true);
}

std::string KeepFetchedPart(TransferState& state) {
    // One transfer runs at a time: at most one of the two is open.
    const std::string nlec = KeptLine(state.nlec.fetch.finish(false));
    const std::string file = KeptLine(state.file.fetch.finish(false));
    return nlec.empty() ? file : nlec;
}

std::string WithNote(const std::string& text, const std::string& note) {
    return note.empty() ? text : text + "  " + note;
}

}  // namespace orlant
