// The readout's side of the framed packet protocol: the simulated unit
// taking the utility's frames and answering them.
//
// Principles of operation:
// - The unit reads the utility's bytes with a small parser of its own: two
//   0x7E open a frame, eight header bytes follow, then `length` payload
//   bytes. A pause of more than BYTE_GAP_US inside a frame drops the part
//   read so far (the utility sends a frame in one go, and resends it whole
//   when no answer came). A header that claims more than PAYLOAD_MAX
//   payload bytes cannot be one of the utility's: it is complained about
//   like a bad checksum, and the parser looks for the next two 0x7E.
// - Every whole frame gets exactly one frame back, numbered with the unit's
//   own counter (the first is 1):
//     bad checksum                → 1 "1"; the frame is not acted on
//     5 (announced table sum)     → 5 "1"; a new table starts
//     6 (a piece of the table)    → 6 "1"
//     7                           → 7 with the 16-bit sum of the table text
//                                   received; the table is kept as the
//                                   unit's own only when that sum is the
//                                   announced one
//     16                          → 16 with the number of table lines
//     17                          → 17 with the next line, the last as 18
//     10 "kind,sum,size,"         → 10 "1"
//     11 (a chunk)                → 11 "1"
//     12                          → 12 with the 16-bit sum of the bytes
//                                   received; the file is stored by kind
//                                   only when size and sum are the
//                                   announced ones (a program under the
//                                   name on its first line)
//     20 kind (+ program name)    → 20 with the file's size
//     21                          → 21 with the next chunk of up to
//                                   FILE_CHUNK bytes, after the last 22
//     19                          → 3 "Command 19: <payload>"
//     any other code              → 3 "Unknown command <code>"
//   A table step out of turn (6, 7 or 17 with no table transfer running) is
//   answered 8, a file step out of turn (11, 12, 21) or a file the unit
//   cannot take or does not have is answered 13 with the reason.
// - A frame that is the very frame acted on last (same id, code, length and
//   checksum) is the utility's resend after a lost answer: the unit sends
//   that answer again, byte for byte, and does not act twice (no table
//   piece or file chunk is appended twice).
// - The unit never sends an empty payload (the utility's receiver would
//   take the first byte of the next frame as its payload): an empty table
//   line or text goes out as one zero byte, which the utility reads as an
//   empty text. An empty table goes out as one empty line.
// - Faults on demand: a complaint (1 or 2) instead of the answer to the
//   next frame, which the unit then ignores, so the utility's resend is
//   taken fresh (complainNext); refusing files (13) or NLEC tables (8)
//   until told otherwise (PeerFaults). Faults
//   on the bytes of an answer belong to the model (ReadoutModel).
// - Frames the unit sends of its own accord (a log text, the erase result)
//   are built here with the same counter; the carrier hands them to
//   ReadoutModel::sendNow().
// - reset() (power off, restart) forgets a half-read frame, the transfers
//   under way and the counter; the stored files stay, as in the unit's
//   flash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "link/frame.h"
#include "sim/frame_responder.h"
#include "sim/unit_files.h"

namespace orlant::sim {

// Faults that hold until they are set otherwise.
struct PeerFaults {
    // Not empty: every file sent to the unit is refused at its first frame
    // with code 13 and this text.
    std::string refuseFiles;
    // Every NLEC transfer, either way, is refused at its first frame (8).
    bool refuseNlec = false;
};

class FramePeer : public FrameResponder {
public:
    // Data chunks of a file the unit sends; the utility takes any size.
    static constexpr size_t FILE_CHUNK = 128;
    // The largest payload the utility's receiver holds; longer NLEC lines
    // go out as several.
    static constexpr size_t PAYLOAD_MAX = 512;
    // The most the unit stores of one table or file.
    static constexpr size_t STORE_MAX = 1 << 20;
    static constexpr uint64_t BYTE_GAP_US = 400'000;

    explicit FramePeer(UnitFiles files = DefaultUnitFiles());

    std::vector<uint8_t> onBytes(const uint8_t* bytes, size_t n, uint64_t nowUs) override;
    void reset() override;
    std::vector<std::string> takeNotes() override;

    void setFaults(const PeerFaults& faults) { faults_ = faults; }
    const PeerFaults& faults() const { return faults_; }
    // RS232_CMD_BAD_CHECKSUM (1) or RS232_RESEND_REMOTE_TIMEOUT (2): the
    // next whole frame is answered with this code and otherwise ignored;
    // then the complaint is gone. 0 cancels it.
    void complainNext(uint16_t code) { complaint_ = code; }
    uint16_t pendingComplaint() const { return complaint_; }

    const UnitFiles& files() const { return files_; }
    void setFiles(UnitFiles files) { files_ = std::move(files); }

    // Frames of the unit's own accord, numbered on from the answers.
    std::vector<uint8_t> logFrame(const std::string& text);
    // "0" for an erase that succeeded, else the reason it failed.
    std::vector<uint8_t> eraseResultFrame(const std::string& text);

private:
    struct Frame {
        FrameHeader header;
        std::vector<uint8_t> payload;
    };
    struct Reply {
        uint16_t code;
        std::string payload;
    };
    // The utility sends the table piece by piece, announced by its sum.
    struct NlecIn {
        bool open = false;
        uint16_t announced = 0;
        std::string text;
    };
    struct NlecOut {
        bool open = false;
        std::vector<std::string> lines;
        size_t next = 0;
    };
    struct FileIn {
        bool open = false;
        uint16_t kind = 0;
        uint16_t announced = 0;
        uint32_t size = 0;
        FileBytes data;
    };
    struct FileOut {
        bool open = false;
        FileBytes data;
        size_t offset = 0;
    };
    enum class ParseState { Sync1, Sync2, Header, Payload };

    std::optional<Frame> take(uint8_t byte, std::vector<uint8_t>& out);
    std::vector<uint8_t> answerTo(const Frame& frame);
    Reply act(const Frame& frame);
    Reply nlecBegin(const Frame& frame);
    Reply nlecPiece(const Frame& frame);
    Reply nlecEnd();
    Reply nlecGetBegin();
    Reply nlecGetLine();
    Reply fileBegin(const Frame& frame);
    Reply fileChunk(const Frame& frame);
    Reply fileEnd();
    Reply fileGetBegin(const Frame& frame);
    Reply fileGetChunk();
    std::vector<uint8_t> build(uint16_t code, const std::string& payload);
    void note(std::string text);

    UnitFiles files_;
    PeerFaults faults_;
    uint16_t complaint_ = 0;
    PacketIds ids_;

    ParseState state_ = ParseState::Sync1;
    uint8_t header_[FRAME_HEADER_BYTES] = {};
    size_t headerCount_ = 0;
    Frame frame_;
    std::optional<uint64_t> lastByteUs_;

    // The frame acted on last and the answer it got, for a resend.
    std::optional<FrameHeader> lastFrame_;
    std::vector<uint8_t> lastAnswer_;

    NlecIn nlecIn_;
    NlecOut nlecOut_;
    FileIn fileIn_;
    FileOut fileOut_;
    std::deque<std::string> notes_;
};

}  // namespace orlant::sim
