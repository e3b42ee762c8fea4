/*
 * Supplies the words and bookkeeping that every service transfer shares: the messages a file
 * transfer shows for each file kind, the start steps that swap a button's caption to "Stop
 * Transfer", and the reporting at a transfer's end. BeginTransfer fills the shared
 * TransferContext, and Report, RecordTransferEnd and the byte and file queries read it back later.
 * The context's reporter picks which texts appear. Each FetchFile is finished through
 * KeepFetchedPart, and each send's stream is closed through TransferFile::closeStream.
 */
#include "transfers/transfer_context.h"

namespace orlant {

namespace {

// A caption is kept as the button held it, up to 127 characters.
constexpr size_t SAVED_CAPTION_MAX = 127;

// One row of words per file kind, matched on `kind` by textsOf().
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

// Linear search over the four rows; a kind with no row, such as 7, falls through to the last row
// and gets the binary texts.
const KindTexts& textsOf(int32_t kind) {
    for (const KindTexts& row : kKindTexts) {
        if (row.kind == kind) return row;
    }
    return kKindTexts[std::size(kKindTexts) - 1];
}

}  // namespace

const char* FileErrorText(int32_t kind) { return textsOf(kind).error; }
const char* FileHaltText(int32_t kind) { return textsOf(kind).halt; }

// The explicit length keeps the embedded zero bytes, which building from a bare C string would
// stop at the first of.
const std::string NLEC_FILTER{"NLEC Files (*.TXT)\0*.TXT\0ALL Files (*.*)\0*.*\0", 44};
const std::string FILE_FILTER{"ALL Files (*.*)\0*.*\0", 20};

// The NLEC reporter shows the caller's text except on a retry failure; the file reporter replaces
// every slot's text with its own words for the current file kind.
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
    // Reached only for a slot value outside the enumerators, since each case returns.
    return passed;
}

// Nulling the pointer lets the destructor and later closes call this again without a second
// fclose.
void TransferFile::closeStream() {
    if (stream == nullptr) return;
    std::fclose(stream);
    stream = nullptr;
}

// The work file is removed only once the stream is closed, and clearing the name makes a repeated
// close a no-op.
void FileTransfer::close() {
    closeStream();
    if (!workFile.empty()) {
        std::remove(workFile.c_str());
        workFile.clear();
    }
}

// The retry count, outcome and start tick are reset here, so nothing from the previous transfer
// leaks into this one's history line.
void BeginTransfer(TransferServices& s, int commandId, TransferReporter reporter,
                   std::optional<FileFacts> sent) {
    TransferContext& c = s.state.context;
    // A transfer with no port open never reaches the unit.
    c.historyOwed = s.history != nullptr && s.history->on() && s.history->port().has_value();
    c.sent = std::move(sent);
    c.retryCount = 0;
    c.active = 1;
    c.outcome = TransferOutcome::Running;
    c.startTick = s.clock.tickMs();
    c.reporter = reporter;
    c.stopButton = commandId;
    // The old caption is read before the new one is set, or the saved text would be "Stop
    // Transfer"; a control with no text saves an empty caption.
    c.savedCaption = s.controls.text(commandId).value_or("").substr(0, SAVED_CAPTION_MAX);
    s.controls.setText(commandId, "Stop Transfer");
}

// stopButton stays 0 until the first BeginTransfer, so an end before any start leaves the captions
// alone.
void RestoreStopButton(TransferServices& s) {
    const TransferContext& c = s.state.context;
    if (c.stopButton != 0) s.controls.setText(c.stopButton, c.savedCaption);
}

// Integer division truncates: 2999 ms gives 2.
uint32_t ElapsedSeconds(const TransferServices& s) {
    return (s.clock.tickMs() - s.state.context.startTick) / 1000;
}

std::string ReportedText(const TransferServices& s, ReportSlot slot, const std::string& passed) {
    const TransferContext& c = s.state.context;
    return c.reporter ? ReporterMessage(*c.reporter, slot, s.state.file.kind, passed) : passed;
}

void Report(TransferServices& s, ReportSlot slot, const std::string& passed,
            const std::string& note) {
    const TransferContext& c = s.state.context;
    // No reporter means no transfer has started yet, so that report has no beep.
    if (c.reporter) s.window.beep();
    const std::string text = ReportedText(s, slot, passed);
    LogMessage(s.log, {}, "%s", text.c_str());
    if (!note.empty()) AppendLogLine(s.log, note);
    s.window.messageBox(WithNote(text, note), c.caption, BoxButtons::Ok, BoxIcon::None, true);
}

const char* TransferCommandWords(int commandId) {
    switch (commandId) {
    case ID_NLEC_SEND_OR_HALT: return "nlec send";
    case ID_NLEC_RECEIVE: return "nlec get";
    case ID_SEND_BITMAP: return "send bitmap";
    case ID_SEND_SETTINGS: return "send settings";
    case ID_SEND_PROGRAM: return "send program";
    case ID_RECEIVE_SETTINGS: return "get settings";
    case ID_RECEIVE_PROGRAM: return "get program";
    default: return "transfer";
    }
}

// None, Running and Failed all land in the default case, as Failed.
Result TransferResult(TransferOutcome outcome) {
    switch (outcome) {
    case TransferOutcome::Completed: return Result::Done;
    case TransferOutcome::Refused: return Result::Refused;
    case TransferOutcome::RetryLimit: return Result::RetryLimit;
    case TransferOutcome::Halted: return Result::Stopped;
    case TransferOutcome::PortLost: return Result::PortLost;
    default: return Result::Failed;
    }
}

namespace {

// The file of the last transfer: the NLEC table's or the other one.
const TransferFile& lastFile(const TransferState& state) {
    if (state.context.reporter == TransferReporter::NlecReporter) return state.nlec;
    return state.file;
}

}  // namespace

// A send that did not complete counts what the strip reached; a fetch always counts what the fetch
// recorded, whether it completed or not.
int64_t TransferredBytes(const TransferState& state, const ProgressStrip& strip) {
    const TransferFile& file = lastFile(state);
    if (!file.receiving) {
        if (state.context.outcome != TransferOutcome::Completed) return strip.pos();
        return file.count;
    }
    return static_cast<int64_t>(file.fetch.ending().bytes);
}

std::optional<FileFacts> TransferredFile(const TransferState& state) {
    const TransferFile& file = lastFile(state);
    if (!file.receiving) return state.context.sent;
    const FetchEnding& ending = file.fetch.ending();
    // A completed fetch replaced the target, so it names the operator's path; otherwise it names
    // the part file, if one was kept.
    if (ending.replaced) return FileFacts{file.path, ending.bytes, ending.sha256};
    if (!ending.kept.empty()) return FileFacts{ending.kept, ending.bytes, ending.sha256};
    return std::nullopt;
}

// The flag is lowered before the null check, so a second end writes nothing even when no history
// is attached.
void RecordTransferEnd(TransferServices& s, const std::string& message) {
    TransferContext& c = s.state.context;
    if (!c.historyOwed) return;
    c.historyOwed = false;
    if (s.history == nullptr) return;
    HistoryEntry entry;
    entry.command = TransferCommandWords(c.stopButton);
    entry.file = TransferredFile(s.state);
    entry.bytes = TransferredBytes(s.state, s.strip);
    // Floating division keeps fractions: 1500 ms gives 1.5 seconds.
    entry.seconds = (s.clock.tickMs() - c.startTick) / 1000.0;
    entry.resends = c.retryCount;
    entry.result = TransferResult(c.outcome);
    entry.message = message;
    s.history->record(entry);
}

// Both fetches are finished without completing; the NLEC line is preferred, and the file's line is
// used when the NLEC one is empty.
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
