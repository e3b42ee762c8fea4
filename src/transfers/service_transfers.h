// The service transfers: the NLEC table both ways, a file (bitmap,
// settings, program) to the unit, and the settings or a program from it.
// Each is stop-and-wait: every frame of the unit brings the next frame of
// the program, through the handlers this object gives the dispatcher.
//
// Principles of operation:
// - One transfer runs at a time. Its button reads "Stop Transfer" while it
//   runs, and pressing it ends the transfer: the file is closed (what was
//   received so far is kept as a part), nothing more is sent or answered,
//   the kind's halt line is logged. "Send NLEC" pressed during any transfer
//   halts it the same way. Starting another transfer ends the running one
//   first.
// - A port that goes away under a transfer (the adapter pulled out, the
//   unit's end of the cable gone) ends it at once, as a stop does, with a
//   box that says so and what to do; a fetch names the file that keeps
//   what arrived. It is not left to resend into a closed port.
// - Frames of a transfer that is no longer running (a late answer after a
//   stop) change nothing: a step that needs the transfer's file does
//   nothing without it. Nor does a step of another kind of transfer than
//   the one running (an NLEC line during a file send): it is no answer, so
//   the running transfer still resends when its answer is late.
// - Only a regular file is sent or fetched into (see service_file.h): a
//   folder, a pipe or a device is refused at once with the kind's line (a
//   fetch into a folder: "PATH is a folder.").
// - A fetch never spoils the file it replaces (see fetch_file.h): it ends
//   in one of FetchFile::finish()'s ways, whichever end it comes to, and
//   the line that says where the part is kept goes to the log and, where
//   the end shows one, into the box.
// - The NLEC table and the settings are texts; bitmaps are converted from
//   their hexadecimal text into a work file in a private temporary
//   directory, sent, and deleted when the send's file is closed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/frame_receiver.h"
#include "transfers/dispatcher.h"
#include "transfers/packet_link.h"
#include "transfers/transfer_context.h"

namespace orlant {

// Pieces of the NLEC text: a line buffer of 512 characters.
constexpr size_t NLEC_PIECE_MAX = 511;
// Bytes of a file in one frame.
constexpr size_t FILE_CHUNK_MAX = 128;
// The longest program name the unit is asked for.
constexpr size_t PROGRAM_NAME_MAX = 254;

// What a transfer is started with besides its kind: the file to send or
// to write (empty: asked in the open or save dialog) and, for a program
// fetched, its name on the unit (empty: asked).
struct TransferRequest {
    std::string file;
    std::string programName;
};

class ServiceTransfers {
public:
    ServiceTransfers(TransferServices services, PacketLink& link, Dispatcher& dispatcher);

    // A service panel button: starts its transfer, or, reading "Stop
    // Transfer", stops it; "Send NLEC" halts any transfer that runs. The
    // program's name for "Get Program" is asked first.
    void command(int id);
    // Starts the transfer of service command `commandId` (its button turns
    // into "Stop Transfer"), asking only for what `request` leaves out.
    void start(int commandId, const TransferRequest& request = {});

    // The transfers themselves. Each returns whether a first frame was sent.
    bool startNlecSend(int commandId);
    bool startNlecReceive(int commandId);
    bool startFileSend(int commandId, const std::string& text);
    bool startFileReceive(int commandId, const std::string& programName = {});
    // Command 1004 while a transfer runs: ends it, whatever it is.
    void haltNlecTransfer();
    // The program ends: a transfer still running ends here, as stopped,
    // without a word or a box in a window that is going away; a fetch
    // keeps what arrived.
    void programEnds();
    // The running transfer's own button, reading "Stop Transfer".
    void stopTransfer();
    // The open port was lost and has been closed: the running transfer, if
    // any, ends now with its report.
    void portLost();

    TransferState& state() { return s_.state; }

private:
    // Whose steps a frame of the unit may be: the transfer whose file is
    // open (read for a send, written for a fetch).
    enum class Step { NlecSend, NlecFetch, FileSend, FileFetch };
    bool stepRuns(Step kind) const;
    // The file of the transfer being started: the one it was started with,
    // or the operator's choice in the open or save dialog; empty when the
    // operator cancelled.
    std::optional<std::string> chooseOpenFile(const std::string& filter);
    std::optional<std::string> chooseSaveFile(const std::string& filter);
    // True, with the line "`what` PATH cannot be `verb`: it is ..., not a
    // file." logged, when `path` names a folder, a pipe or a device.
    bool refusedAsNotAFile(const char* what, const std::string& path, const char* verb);
    // Starts the new file of a fetch into `file.path` (see fetch_file.h);
    // false, with the reason logged, when it cannot be made: "PATH is a
    // folder.", a cause the operator can see to (OutputFileProblem), or
    // "`what` PATH cannot be created.".
    bool openFetch(TransferFile& file, const char* what);
    // Logs why a fetch's file could not be made, written or put in place:
    // the cause the operator can see to, or "`what` PATH cannot be
    // `verb`." with the system's words; `then` follows in the same line.
    // Returns that line.
    std::string logFileProblem(const TransferFile& file, const SysError& error, const char* what,
                               const char* verb, const char* then = "");
    // Logs the line that says where a fetch's part is kept, if one was.
    void logKept(const std::string& kept);
    // NLEC: codes 5 and 6, 7, 8, 16, 17, 18.
    void nlecNextPiece();
    void nlecSendEnd(const RxPacket& packet);
    void nlecError();
    void nlecLineCount(const RxPacket& packet);
    void nlecLine(const RxPacket& packet, bool last);
    // File send: codes 10 and 11, 12, 13.
    void fileNextChunk();
    void fileSendEnd(const RxPacket& packet);
    void fileError(const RxPacket& packet);
    // File receive: codes 20, 21, 22.
    void fileSize(const RxPacket& packet);
    void fileData(const RxPacket& packet);
    void fileEnd();

    // A transfer ends: no longer active, the strip gone, the caption back.
    void finish(TransferOutcome outcome);
    // The NLEC end: `text` logged, the strip gone, the caption back, a beep
    // and a box. A late answer after a stop still shows the unit's verdict.
    void finishWithBox(TransferOutcome outcome, const std::string& text);
    // Ends the running transfer, if any, before another starts.
    void endRunning();
    // Ends whatever transfer runs, as command 1004 does, with `outcome`;
    // `why` is the line that says so first.
    void halt(TransferOutcome outcome, const std::string& why);
    // A fetch's file could not be written (`error`): the transfer ends as
    // failed, with what was written kept.
    void writeFailed(const TransferFile& file, const char* what, const SysError& error);
    bool openBitmapWorkFile(const std::string& source);

    TransferServices s_;
    PacketLink& link_;
    // What the transfer being started was started with; empty otherwise.
    TransferRequest request_;
};

// The 16-bit sum and the count of the characters of NLEC pieces, as the
// unit adds them up: a piece counts up to its first zero byte.
struct NlecSums {
    uint16_t checksum = 0;
    uint32_t count = 0;
};
void AddNlecPiece(NlecSums& sums, const std::string& piece);

// Whether the unit's decimal answer (taken only below 128 characters)
// matches `sum` in its low 16 bits.
bool ChecksumAnswerMatches(const RxPacket& packet, uint16_t sum);

}  // namespace orlant
