/*
 * Turns the utility's byte stream into frames and answers each one. onBytes feeds the bytes one at
 * a time to take(), whose state machine (sync, sync, header, payload) yields a whole frame.
 * answerTo() checks that frame and hands it to act(), which dispatches on the command code to the
 * NLEC and file transfer steps. Those steps share the open/closed records nlecIn_, nlecOut_,
 * fileIn_ and fileOut_, so a begin step must come before its pieces and its end; the tables and
 * files kept live in files_. Every frame sent, answer or unprompted, goes through build() and
 * takes the next number from ids_.
 */
#include "sim/frame_peer.h"

#include <algorithm>
#include <utility>

namespace orlant::sim {

namespace {

// Bounds the note queue: once it holds this many, note() drops the oldest before adding.
constexpr size_t MAX_NOTES = 256;
// The payload of every plain acknowledgement and of every complaint.
const char* const CONFIRM = "1";

std::string decimal(uint32_t value) { return std::to_string(value); }

std::string textOf(const std::vector<uint8_t>& payload) {
    return std::string(payload.begin(), payload.end());
}

const char* kindName(uint16_t kind) {
    switch (kind) {
    case FILE_KIND_BITMAP: return "bitmap";
    case FILE_KIND_SETTINGS: return "settings file";
    case FILE_KIND_PROGRAM: return "program";
    default: return "file";
    }
}

// "kind,sum,size," as the utility announces a file; false when a field is
// missing.
bool readFileHeader(const std::vector<uint8_t>& payload, uint32_t (&fields)[3]) {
    // Each field runs up to the next comma. For "4,1234,300," the fields become 4, 1234 and 300,
    // and anything after the third comma is ignored. An empty field (",,") or a last field with no
    // comma after it returns false, leaving the earlier fields filled.
    size_t at = 0;
    for (uint32_t& field : fields) {
        const auto comma = std::find(payload.begin() + static_cast<std::ptrdiff_t>(at),
                                     payload.end(), uint8_t{','});
        const size_t end = static_cast<size_t>(comma - payload.begin());
        if (end == at || comma == payload.end()) return false;
        // Field values are kept as uint32_t here; fileBegin narrows the kind and the sum to 16
        // bits.
        field = static_cast<uint32_t>(ReadDecimal(payload.data() + at, end - at));
        at = end + 1;
    }
    return true;
}

}  // namespace

FramePeer::FramePeer(UnitFiles files) : files_(std::move(files)) {}

// Clears only the parser, the resend memory, the transfers and the frame counter. files_, faults_,
// a pending complaint_ and unread notes_ all survive.
void FramePeer::reset() {
    state_ = ParseState::Sync1;
    headerCount_ = 0;
    frame_ = Frame{};
    lastByteUs_.reset();
    lastFrame_.reset();
    lastAnswer_.clear();
    nlecIn_ = NlecIn{};
    nlecOut_ = NlecOut{};
    fileIn_ = FileIn{};
    fileOut_ = FileOut{};
    ids_ = PacketIds{};
}

std::vector<uint8_t> FramePeer::onBytes(const uint8_t* bytes, size_t n, uint64_t nowUs) {
    // The gap is measured from the previous call, not the previous byte, and only mid-frame. With
    // the last bytes at 1,000,000 us and these at 1,500,000 us, the 500,000 us gap exceeds
    // BYTE_GAP_US, so the part read is dropped and these bytes are parsed from Sync1.
    if (lastByteUs_ && state_ != ParseState::Sync1 && nowUs > *lastByteUs_ + BYTE_GAP_US) {
        note("frame broken off: the part read is dropped");
        state_ = ParseState::Sync1;
    }
    lastByteUs_ = nowUs;
    std::vector<uint8_t> out;
    // Several frames can finish in one call. Their answers are appended in order, after any
    // complaint that take() wrote straight into out.
    for (size_t i = 0; i < n; ++i) {
        if (std::optional<Frame> frame = take(bytes[i], out)) {
            const std::vector<uint8_t> answer = answerTo(*frame);
            out.insert(out.end(), answer.begin(), answer.end());
        }
    }
    return out;
}

std::optional<FramePeer::Frame> FramePeer::take(uint8_t byte, std::vector<uint8_t>& out) {
    switch (state_) {
    case ParseState::Sync1:
        // Bytes outside a frame are skipped until a sync byte comes.
        if (byte == FRAME_SYNC) state_ = ParseState::Sync2;
        return std::nullopt;
    case ParseState::Sync2:
        // A non-sync second byte sends the parser back to hunting; that byte is not rechecked as a
        // first sync.
        state_ = byte == FRAME_SYNC ? ParseState::Header : ParseState::Sync1;
        headerCount_ = 0;
        return std::nullopt;
    case ParseState::Header:
        header_[headerCount_++] = byte;
        if (headerCount_ < FRAME_HEADER_BYTES) return std::nullopt;
        // frame_ is rebuilt here, so a payload left over from a dropped frame does not carry into
        // this one.
        frame_ = Frame{ParseHeader(header_), {}};
        // An oversized header is refused without reading its payload, and the payload bytes that
        // follow are hunted through as noise. The complaint takes a frame number but is not kept
        // as lastAnswer_.
        if (frame_.header.length > PAYLOAD_MAX) {
            note("frame of " + decimal(frame_.header.length) + " bytes refused");
            state_ = ParseState::Sync1;
            const std::vector<uint8_t> complaint = build(RS232_CMD_BAD_CHECKSUM, CONFIRM);
            out.insert(out.end(), complaint.begin(), complaint.end());
            return std::nullopt;
        }
        state_ = ParseState::Payload;
        // A zero-length frame is complete with its header, so it falls through and is returned.
        if (frame_.header.length > 0) return std::nullopt;
        break;
    case ParseState::Payload:
        frame_.payload.push_back(byte);
        if (frame_.payload.size() < frame_.header.length) return std::nullopt;
        break;
    }
    // Moving out leaves frame_ valid but unspecified; the Header case rebuilds it before its next
    // use.
    state_ = ParseState::Sync1;
    return std::move(frame_);
}

std::vector<uint8_t> FramePeer::answerTo(const Frame& frame) {
    const FrameHeader& h = frame.header;
    // The checksum is checked first, so a bad frame never uses up a pending complaint, never
    // counts as a resend and never reaches act().
    if (FrameChecksum(h.length, h.command, h.id, frame.payload.data(), frame.payload.size()) !=
        h.checksum) {
        note("frame " + decimal(h.id) + " has a bad checksum");
        return build(RS232_CMD_BAD_CHECKSUM, CONFIRM);
    }
    // The complaint replaces the answer to the next good frame, a resend included. That frame is
    // not recorded as acted on, so the utility's resend of it is acted on as new.
    if (complaint_ != 0) {
        const uint16_t code = std::exchange(complaint_, 0);
        note("frame " + decimal(h.id) + " answered with complaint " + decimal(code));
        return build(code, CONFIRM);
    }
    // The match uses the header fields only, not the payload bytes. A match replays the stored
    // bytes without calling build(), so the resend gets the same frame number.
    if (lastFrame_ && lastFrame_->id == h.id && lastFrame_->command == h.command &&
        lastFrame_->length == h.length && lastFrame_->checksum == h.checksum) {
        note("frame " + decimal(h.id) + " again: the same answer again");
        return lastAnswer_;
    }
    const Reply reply = act(frame);
    // This is recorded for every acted frame, error replies included, so an error is replayed too
    // when the frame is resent.
    lastFrame_ = h;
    lastAnswer_ = build(reply.code, reply.payload);
    return lastAnswer_;
}

FramePeer::Reply FramePeer::act(const Frame& frame) {
    switch (frame.header.command) {
    case RS232_CMD_NLEC_SEND_BEGIN: return nlecBegin(frame);
    case RS232_CMD_NLEC_SEND_LINE: return nlecPiece(frame);
    case RS232_CMD_NLEC_SEND_END: return nlecEnd();
    case RS232_CMD_NLEC_GET_BEGIN: return nlecGetBegin();
    case RS232_CMD_NLEC_GET_LINE: return nlecGetLine();
    case RS232_CMD_FILE_SEND_BEGIN: return fileBegin(frame);
    case RS232_CMD_FILE_SEND_DATA: return fileChunk(frame);
    case RS232_CMD_FILE_SEND_END: return fileEnd();
    case RS232_CMD_FILE_GET_BEGIN: return fileGetBegin(frame);
    case RS232_CMD_FILE_GET_DATA: return fileGetChunk();
    // This code and unknown codes are answered with a log frame, not an error code, and no
    // transfer state changes.
    case RS232_CMD_19: return {RS232_CMD_LOG, "Command 19: " + textOf(frame.payload)};
    default: return {RS232_CMD_LOG, "Unknown command " + decimal(frame.header.command)};
    }
}

// --- the NLEC table ------------------------------------------------------------

FramePeer::Reply FramePeer::nlecBegin(const Frame& frame) {
    if (faults_.refuseNlec) return {RS232_CMD_NLEC_SEND_ERROR, "NLEC table locked"};
    // A begin always discards a table half received. The announced sum arrives as decimal text and
    // is narrowed to 16 bits, like the sum it is later compared with.
    nlecIn_ = NlecIn{true, static_cast<uint16_t>(
                               ReadDecimal(frame.payload.data(), frame.payload.size())), {}};
    return {RS232_CMD_NLEC_SEND_BEGIN, CONFIRM};
}

FramePeer::Reply FramePeer::nlecPiece(const Frame& frame) {
    if (!nlecIn_.open) return {RS232_CMD_NLEC_SEND_ERROR, "No NLEC transfer"};
    // Going past STORE_MAX closes the transfer, so the pieces and the end step that follow are
    // answered "No NLEC transfer".
    if (nlecIn_.text.size() + frame.payload.size() > STORE_MAX) {
        nlecIn_ = NlecIn{};
        return {RS232_CMD_NLEC_SEND_ERROR, "NLEC table too large"};
    }
    nlecIn_.text.append(frame.payload.begin(), frame.payload.end());
    return {RS232_CMD_NLEC_SEND_LINE, CONFIRM};
}

FramePeer::Reply FramePeer::nlecEnd() {
    if (!nlecIn_.open) return {RS232_CMD_NLEC_SEND_ERROR, "No NLEC transfer"};
    const uint16_t sum = ByteSum(nlecIn_.text);
    // The reply carries the computed sum whether the table was kept or not, and the transfer
    // closes either way. A mismatch leaves the previous files_.nlec in place.
    if (sum == nlecIn_.announced) {
        files_.nlec = std::move(nlecIn_.text);
        note("NLEC table received: " + decimal(files_.nlec.size()) + " characters, sum " +
             decimal(sum));
    } else {
        note("NLEC table not kept: sum " + decimal(sum) + ", announced " +
             decimal(nlecIn_.announced));
    }
    nlecIn_ = NlecIn{};
    return {RS232_CMD_NLEC_SEND_END, decimal(sum)};
}

FramePeer::Reply FramePeer::nlecGetBegin() {
    if (faults_.refuseNlec) return {RS232_CMD_NLEC_SEND_ERROR, "NLEC table locked"};
    // The table is split at begin into lines of at most PAYLOAD_MAX, and the lines are held in
    // nlecOut_ for the requests that follow.
    nlecOut_ = NlecOut{true, NlecLines(files_.nlec, PAYLOAD_MAX), 0};
    return {RS232_CMD_NLEC_GET_BEGIN, decimal(static_cast<uint32_t>(nlecOut_.lines.size()))};
}

FramePeer::Reply FramePeer::nlecGetLine() {
    if (!nlecOut_.open) return {RS232_CMD_NLEC_SEND_ERROR, "No NLEC transfer"};
    // With lines a, b and c, the first two requests get 17 a and 17 b. The third takes c, finds
    // next equal to the size 3, answers 18 c and closes the transfer.
    const std::string line = nlecOut_.lines[nlecOut_.next++];
    if (nlecOut_.next < nlecOut_.lines.size()) return {RS232_CMD_NLEC_GET_LINE, line};
    note("NLEC table sent: " + decimal(static_cast<uint32_t>(nlecOut_.lines.size())) + " lines");
    nlecOut_ = NlecOut{};
    return {RS232_CMD_NLEC_GET_END, line};
}

// --- files to the unit -------------------------------------------------------------

FramePeer::Reply FramePeer::fileBegin(const Frame& frame) {
    // Cleared before any check, so a refused or malformed begin leaves no file transfer open, and
    // later chunks get "No file transfer".
    fileIn_ = FileIn{};
    if (!faults_.refuseFiles.empty()) return {RS232_CMD_FILE_SEND_ERROR, faults_.refuseFiles};
    uint32_t fields[3] = {};
    if (!readFileHeader(frame.payload, fields)) return {RS232_CMD_FILE_SEND_ERROR, "Bad file header"};
    const uint32_t kind = fields[0];
    if (kind != FILE_KIND_BITMAP && kind != FILE_KIND_SETTINGS && kind != FILE_KIND_PROGRAM) {
        return {RS232_CMD_FILE_SEND_ERROR, "Unknown file kind " + decimal(kind)};
    }
    // The announced size is checked against STORE_MAX; the announced sum is narrowed to 16 bits in
    // the record below.
    if (fields[2] > STORE_MAX) return {RS232_CMD_FILE_SEND_ERROR, "Storage full"};
    fileIn_ = FileIn{true, static_cast<uint16_t>(kind), static_cast<uint16_t>(fields[1]),
                     fields[2], {}};
    return {RS232_CMD_FILE_SEND_BEGIN, CONFIRM};
}

FramePeer::Reply FramePeer::fileChunk(const Frame& frame) {
    if (!fileIn_.open) return {RS232_CMD_FILE_SEND_ERROR, "No file transfer"};
    // Sending more than the announced size closes the transfer; sending less is caught only at
    // fileEnd.
    if (fileIn_.data.size() + frame.payload.size() > fileIn_.size) {
        fileIn_ = FileIn{};
        return {RS232_CMD_FILE_SEND_ERROR, "More data than announced"};
    }
    fileIn_.data.insert(fileIn_.data.end(), frame.payload.begin(), frame.payload.end());
    return {RS232_CMD_FILE_SEND_DATA, CONFIRM};
}

FramePeer::Reply FramePeer::fileEnd() {
    if (!fileIn_.open) return {RS232_CMD_FILE_SEND_ERROR, "No file transfer"};
    // The transfer is closed before any check, so every outcome below, kept or not, ends it.
    FileIn in = std::exchange(fileIn_, FileIn{});
    const uint16_t sum = ByteSum(in.data);
    const std::string what = kindName(in.kind);
    // A size or sum mismatch is still answered 12 with the computed sum, not 13, and the stored
    // file stays as it was.
    if (sum != in.announced || in.data.size() != in.size) {
        note(what + " not kept: " + decimal(static_cast<uint32_t>(in.data.size())) +
             " bytes, sum " + decimal(sum) + "; announced " + decimal(in.size) + " bytes, sum " +
             decimal(in.announced));
        return {RS232_CMD_FILE_SEND_END, decimal(sum)};
    }
    if (in.kind == FILE_KIND_PROGRAM) {
        const std::string name = ProgramName(in.data);
        // A program whose data gives no name is not stored and is answered 13.
        if (name.empty()) return {RS232_CMD_FILE_SEND_ERROR, "Program has no name"};
        note("program " + name + " received: " + decimal(in.size) + " bytes");
        // Programs are stored by name, so a second program with the same name replaces the first.
        files_.programs[name] = std::move(in.data);
    } else {
        note(what + " received: " + decimal(in.size) + " bytes");
        (in.kind == FILE_KIND_BITMAP ? files_.bitmap : files_.settings) = std::move(in.data);
    }
    return {RS232_CMD_FILE_SEND_END, decimal(sum)};
}

// --- files from the unit -----------------------------------------------------------

FramePeer::Reply FramePeer::fileGetBegin(const Frame& frame) {
    fileOut_ = FileOut{};
    const std::vector<uint8_t>& p = frame.payload;
    // The payload's leading digits give the kind and any bytes after them the name. For "7TEST"
    // the kind is 7 and the name "TEST"; the name is used only for the program kind.
    const auto digitsEnd =
        std::find_if(p.begin(), p.end(), [](uint8_t b) { return b < '0' || b > '9'; });
    const size_t digits = static_cast<size_t>(digitsEnd - p.begin());
    const uint32_t kind = static_cast<uint32_t>(ReadDecimal(p.data(), digits));
    const FileBytes* file = nullptr;
    if (kind == FILE_KIND_SETTINGS) {
        file = &files_.settings;
    } else if (kind == FILE_KIND_BITMAP) {
        file = &files_.bitmap;
    } else if (kind == FILE_KIND_PROGRAM) {
        const std::string name(digitsEnd, p.end());
        const auto found = files_.programs.find(name);
        if (found == files_.programs.end()) {
            return {RS232_CMD_FILE_SEND_ERROR, "No such program: " + name};
        }
        file = &found->second;
    } else {
        return {RS232_CMD_FILE_SEND_ERROR, "Unknown file kind " + decimal(kind)};
    }
    // A begin replaces any send under way, with the offset back at 0.
    fileOut_ = FileOut{true, *file, 0};
    return {RS232_CMD_FILE_GET_BEGIN, decimal(static_cast<uint32_t>(file->size()))};
}

FramePeer::Reply FramePeer::fileGetChunk() {
    if (!fileOut_.open) return {RS232_CMD_FILE_SEND_ERROR, "No file transfer"};
    // The end answer comes on the request after the last chunk. A 300-byte file goes out as 128,
    // 128 and 44 bytes, and the fourth request gets 22 "1". An empty file gets 22 at the first
    // request.
    if (fileOut_.offset == fileOut_.data.size()) {
        note("file sent: " + decimal(static_cast<uint32_t>(fileOut_.data.size())) + " bytes");
        fileOut_ = FileOut{};
        return {RS232_CMD_FILE_GET_END, CONFIRM};
    }
    const size_t n = std::min(FILE_CHUNK, fileOut_.data.size() - fileOut_.offset);
    const auto from = fileOut_.data.begin() + static_cast<std::ptrdiff_t>(fileOut_.offset);
    fileOut_.offset += n;
    return {RS232_CMD_FILE_GET_DATA, std::string(from, from + static_cast<std::ptrdiff_t>(n))};
}

// --- frames out -------------------------------------------------------------------

std::vector<uint8_t> FramePeer::logFrame(const std::string& text) {
    // Unprompted frames also go through build(), so they take numbers from the same counter as the
    // answers.
    return build(RS232_CMD_LOG, text);
}

std::vector<uint8_t> FramePeer::eraseResultFrame(const std::string& text) {
    return build(RS232_CMD_FLASH_ERASE_RESULT, text);
}

std::vector<uint8_t> FramePeer::build(uint16_t code, const std::string& payload) {
    // The utility's receiver takes at least one payload byte; an empty text
    // goes out as a zero byte, which reads as an empty text there.
    const std::string sent = payload.empty() ? std::string(1, '\0') : payload;
    // Each call takes a new frame number, the complaint built inside take() included.
    return BuildFrame(code, ids_.next(), sent);
}

void FramePeer::note(std::string text) {
    // When full, the oldest note is dropped, so a caller that never takes notes loses the earliest
    // ones.
    if (notes_.size() == MAX_NOTES) notes_.pop_front();
    notes_.push_back(std::move(text));
}

std::vector<std::string> FramePeer::takeNotes() {
    // Returns the notes oldest first and empties the queue.
    std::vector<std::string> taken(notes_.begin(), notes_.end());
    notes_.clear();
    return taken;
}

}  // namespace orlant::sim
