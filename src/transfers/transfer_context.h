// What the service transfers share: the one running transfer, the two file
// objects, the reporters that tell the operator how a transfer ended, and
// the file dialogs.
//
// Principles of operation:
// - At most one transfer runs. Starting one swaps the caption of its button
//   to "Stop Transfer" and keeps the old caption; every end puts it back.
// - The reporter of the last transfer stays set after it ends, so a late
//   frame of the unit that ends a transfer again reports the way that
//   transfer would have.
// - Window thread only: no lock protects any of this.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "model/controls.h"
#include "model/event_log.h"
#include "model/progress_strip.h"
#include "model/results.h"
#include "model/service_history.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/ids.h"
#include "platform/window.h"
#include "transfers/fetch_file.h"

namespace orlant {

// What a file is to the unit; the value travels in the frames that start a
// file transfer.
enum FileKind : int32_t {
    FILE_KIND_BINARY = 9,
    FILE_KIND_BITMAP = 24,
    FILE_KIND_SETTINGS = 25,
    FILE_KIND_PROGRAM = 26,
};

// Who tells the operator how a transfer ended.
enum class TransferReporter { NlecReporter, FileReporter };

// The four ways a transfer can end, each with the text its caller passes.
enum class ReportSlot {
    RetryFailure,     // "Retry Error."
    ReceiveComplete,  // "Transfer complete."
    SendComplete,     // "Transfer complete."
    Failure,          // "Transfer error."
};

// The message `reporter` shows for `slot`, given the text the caller passed
// and the kind of the file transfer at the moment of the call.
std::string ReporterMessage(TransferReporter reporter, ReportSlot slot, int32_t fileKind,
                            const std::string& passed);

// How the last transfer ended, for a front end that must say so in its
// exit status.
// Refused: the unit said no with its error frame (code 8 or 13).
// PortLost: the port went away under it (an adapter pulled out).
enum class TransferOutcome {
    None,
    Running,
    Completed,
    Failed,
    Refused,
    Halted,
    RetryLimit,
    PortLost,
};

struct TransferContext {
    int32_t active = 0;
    TransferOutcome outcome = TransferOutcome::None;
    uint32_t startTick = 0;
    int32_t retryCount = 0;
    std::optional<TransferReporter> reporter;
    std::string caption = WindowTitle;  // of every box the transfers show
    int stopButton = 0;        // the command id whose button reads "Stop Transfer"
    std::string savedCaption;  // its caption before that, at most 127 characters
    // The running transfer's line in the service history is still to be
    // written: raised at its start when it goes to the unit on an open
    // port, lowered by the one end that writes it.
    bool historyOwed = false;
    // A send: what goes to the unit, by the operator's name for the file.
    std::optional<FileFacts> sent;
};

// A file the transfer reads or writes; closed at the latest at exit.
class TransferFile {
public:
    TransferFile() = default;
    TransferFile(const TransferFile&) = delete;
    TransferFile& operator=(const TransferFile&) = delete;
    ~TransferFile() { closeStream(); }

    std::FILE* stream = nullptr;  // a send's file, read
    FetchFile fetch;              // a fetch's file, written (see fetch_file.h)
    std::string path;             // as the operator named it
    uint16_t checksum = 0;
    uint32_t count = 0;  // characters (NLEC) or bytes (file)
    // A receive writes the file, a send reads it.
    bool receiving = false;

protected:
    void closeStream();
};

class NlecTransfer : public TransferFile {
public:
    void close() { closeStream(); }
};

class FileTransfer : public TransferFile {
public:
    ~FileTransfer() { close(); }
    // Closes the file, and deletes the work file a bitmap was converted
    // into (`workFile`, when one was made), whatever the next transfer is:
    // a program holds at most one, and none once its send has ended.
    void close();
    int32_t kind = FILE_KIND_BINARY;
    std::string workFile;
    // A receive: the size the unit announced (negative: none yet).
    int64_t announced = -1;
};

// The log lines of a file transfer's end by kind: the unit's error and the
// halt.
const char* FileErrorText(int32_t kind);
const char* FileHaltText(int32_t kind);

// The transfers' state for the whole run. Made in this order and finished
// in the reverse one: the context first, then the NLEC file, then the file.
struct TransferState {
    FileTransfer file;
    NlecTransfer nlec;
    TransferContext context;
};

// What the transfers and the packet link act on.
struct TransferServices {
    Window& window;
    EventLog& log;
    Controls& controls;
    Clock& clock;
    ProgressStrip& strip;
    TransferState& state;
    Desktop& desktop;
    // Where each transfer's end is recorded; null: nowhere.
    ServiceHistory* history = nullptr;
};

// The start steps every transfer shares, once its file is open and before
// its first frame: the context made active and the button's caption
// swapped; a send gives what it sends, for the history.
void BeginTransfer(TransferServices& s, int commandId, TransferReporter reporter,
                   std::optional<FileFacts> sent = std::nullopt);
void RestoreStopButton(TransferServices& s);
uint32_t ElapsedSeconds(const TransferServices& s);

// Tells the operator how a transfer ended: through the last transfer's
// reporter (a beep, a log line, a box), or, before any transfer has started
// in this run, with the text passed (a log line and a box, no beep). A
// `note` (where a fetch's part is kept) follows as a line of its own and
// in the box.
void Report(TransferServices& s, ReportSlot slot, const std::string& passed,
            const std::string& note = {});

// The text Report() shows for `slot`, given the text passed.
std::string ReportedText(const TransferServices& s, ReportSlot slot, const std::string& passed);

// The words of service command `commandId` in a record, as orlant-cli
// names its transfers: "nlec send", "send bitmap", "get program", ...
const char* TransferCommandWords(int commandId);
// The result a record gives a transfer that ended with `outcome`. A
// transfer the unit refused is refused, whatever the halt that followed;
// one halted otherwise (its Stop button, a stop from outside) is stopped.
Result TransferResult(TransferOutcome outcome);
// The bytes the last transfer moved, as its records give them: a send that
// completed, its size (the NLEC table's characters as the unit counts
// them, a bitmap's bytes once converted), else what went out before its
// end as the strip counted it; a fetch, what arrived, in the file or in
// the part kept.
int64_t TransferredBytes(const TransferState& state, const ProgressStrip& strip);
// The last transfer's file for the history: what a send sent; the file a
// fetch completed, or the part it kept; none when it kept nothing.
std::optional<FileFacts> TransferredFile(const TransferState& state);
// Writes the running transfer's line in the service history, once, now
// that it has ended (its outcome set) with `message` the last the operator
// is told of it; an end that comes again (a late answer after a stop)
// writes nothing.
void RecordTransferEnd(TransferServices& s, const std::string& message);

// Ends a fetch that did not complete, whichever runs: what arrived is kept
// as TARGET.part (see FetchFile). Returns the line that says where, for the
// log and the box; empty when no part was kept.
std::string KeepFetchedPart(TransferState& state);

// `text`, then `note` after two blanks when there is one: a box's text.
std::string WithNote(const std::string& text, const std::string& note);

// The dialogs' filters: description and pattern pairs.
extern const std::string NLEC_FILTER;
extern const std::string FILE_FILTER;

}  // namespace orlant
