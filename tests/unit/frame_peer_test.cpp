// The simulated unit's side of the packet protocol, byte for byte: the
// program's frames go in, and what comes out is read by the program's own
// frame receiver, so every answer is one the program can parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/frame.h"
#include "link/frame_receiver.h"
#include "sim/frame_peer.h"
#include "sim/readout_model.h"
#include "sim/sim_serial.h"
#include "support/manual_clock.h"

namespace orlant::sim {
namespace {

using Bytes = std::vector<uint8_t>;
// Times here are in microseconds, like nowUs and the atUs arguments: MS is one millisecond and S
// is one second.
constexpr uint64_t MS = 1000;
constexpr uint64_t S = 1000 * MS;

// One frame from the unit as the program's receiver took it.
struct Answer {
    // The code and payload of the frame as received; the defaulted == compares both, so EXPECT_EQ
    // catches a right code with a wrong text.
    uint16_t code = 0;
    std::string payload;
    bool operator==(const Answer&) const = default;
};

// Lets gtest print an Answer when a check fails. The payload is written raw, so a zero byte or a
// byte above 127 appears as itself.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "{" << a.code << ", \"" << a.payload << "\"}";
}

using Answers = std::vector<Answer>;

// Converts between byte vectors and strings byte for byte, with no encoding, so zero bytes and
// high bytes survive both ways.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The program's end of the line: its own frame numbers and its receiver.
struct Pc {
    test::ManualClock clock;
    LinkWords words;
    std::vector<RxPacket> packets;
    // The receiver calls back once for each complete frame. read() empties packets first, so after
    // a read it holds only the frames from that call.
    FrameReceiver receiver{words, clock, [this](const RxPacket& p) { packets.push_back(p); }};
    // Each frame() call takes the next number from ids. Sending the same Bytes again repeats its
    // number, and the resend tests depend on that.
    PacketIds ids;
    FramePeer unit;
    // feed() moves this 10 ms forward before each delivery, so frames given through feed never
    // share a timestamp.
    uint64_t nowUs = 10 * S;

    // Reads what the unit sent; every frame must be whole and sound.
    Answers read(const Bytes& sent) {
        packets.clear();
        receiver.receiveBytes(sent.data(), sent.size());
        Answers got;
        for (const RxPacket& p : packets) {
            // A bad checksum or a wrong length fails the test, but the answer is still collected
            // so the caller's own checks also run.
            EXPECT_EQ(p.checksum, p.localChecksum) << "answer " << p.command;
            EXPECT_EQ(p.length, p.payloadCount) << "answer " << p.command;
            // Only the first payloadCount bytes count as the payload.
            got.push_back({p.command, std::string(p.payload.begin(),
                                                  p.payload.begin() + p.payloadCount)});
        }
        // RX_WAIT_SYNC1 means the receiver is back to looking for a frame start. Any other state
        // means the bytes ended in the middle of a frame.
        EXPECT_EQ(words.rxState.load(), RX_WAIT_SYNC1) << "a partial frame is left over";
        return got;
    }
    Answers feed(const Bytes& frameBytes) {
        nowUs += 10 * MS;
        return read(unit.onBytes(frameBytes.data(), frameBytes.size(), nowUs));
    }
    // Numbers the frame with the program's next id, in the same way the program frames a request.
    Bytes frame(uint16_t code, const std::string& payload) {
        return BuildFrame(code, ids.next(), payload);
    }
    Answers send(uint16_t code, const std::string& payload) { return feed(frame(code, payload)); }
    // Sends and expects exactly one answer.
    Answer ask(uint16_t code, const std::string& payload) {
        // With no answer this returns Answer{} (code 0, empty payload), so the caller's comparison
        // fails plainly instead of reading past an empty vector.
        const Answers got = send(code, payload);
        EXPECT_EQ(got.size(), 1u) << "to code " << code;
        return got.empty() ? Answer{} : got[0];
    }
};

std::string linesOf(size_t n, char c) { return std::string(n, c); }

// --- the NLEC table ---------------------------------------------------------

TEST(FramePeer, NlecTableToTheUnitIsConfirmedAndSummedAndKeptWhenTheSumsAgree) {
    // 601 bytes including the line end. Split at 511, it goes as 511 + 90 bytes, so the line end
    // arrives in the second piece.
    const std::string longLine = linesOf(600, 'x') + "\n";
    struct Case {
        const char* name;
        // Each piece is the payload of one NLEC_SEND_LINE frame.
        std::vector<std::string> pieces;  // as the program reads its file
        bool announceRightSum;
    };
    const std::vector<Case> cases = {
        {"a short table", {"0 0.0000\n", "250 0.0011\n", "500 0.0018"}, true},
        {"a 600-character line in two pieces", {longLine.substr(0, 511), longLine.substr(511)},
         true},
        {"an empty table", {}, true},
        {"characters above 127 count as bytes", {"\xB0\xE9\n"}, true},
        {"an announced sum that does not match", {"1 2\n"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pc pc;
        std::string table;
        for (const std::string& p : c.pieces) table += p;
        const uint16_t sum = ByteSum(table);
        // Adding one as uint16_t wraps at 65535, so the announced sum is always wrong by exactly
        // one in that case.
        const uint16_t announced = c.announceRightSum ? sum : static_cast<uint16_t>(sum + 1);
        EXPECT_EQ(pc.ask(RS232_CMD_NLEC_SEND_BEGIN, std::to_string(announced)).code,
                  RS232_CMD_NLEC_SEND_BEGIN);
        for (const std::string& p : c.pieces) {
            EXPECT_EQ(pc.ask(RS232_CMD_NLEC_SEND_LINE, p).code, RS232_CMD_NLEC_SEND_LINE);
        }
        // The end answer carries the sum the unit worked out itself, even when the announced sum
        // disagrees. Only matching sums replace the stored table; otherwise the default stays.
        EXPECT_EQ(pc.ask(RS232_CMD_NLEC_SEND_END, "1"),
                  (Answer{RS232_CMD_NLEC_SEND_END, std::to_string(sum)}));
        EXPECT_EQ(pc.unit.files().nlec, c.announceRightSum ? table : DefaultUnitFiles().nlec);
    }
}

TEST(FramePeer, NlecSumWrapsAtSixteenBits) {
    Pc pc;
    // 300 bytes of 0xFF add up to 300 × 255 = 76500, which does not fit in sixteen bits; 76500 −
    // 65536 = 10964.
    const std::string piece = linesOf(300, '\xFF');  // 300 × 255 = 76500
    // Announcing the wrapped sum, 10964, makes the sums agree, so the table is kept.
    pc.ask(RS232_CMD_NLEC_SEND_BEGIN, std::to_string(76500 % 65536));
    pc.ask(RS232_CMD_NLEC_SEND_LINE, piece);
    EXPECT_EQ(pc.ask(RS232_CMD_NLEC_SEND_END, "1").payload, std::to_string(76500 % 65536));
    EXPECT_EQ(pc.unit.files().nlec, piece);
}

// Fetches the table as the program does and writes it as the program
// writes its file: each line's text up to any zero byte, then a line end.
struct Fetched {
    // count is the payload of the NLEC_GET_BEGIN answer, lines holds every answer in order, and
    // written is the file the program would make from them.
    std::string count;
    Answers lines;
    std::string written;
};
Fetched fetchNlec(Pc& pc) {
    Fetched f;
    f.count = pc.ask(RS232_CMD_NLEC_GET_BEGIN, "1").payload;
    // The 10000 cap stops the loop if the unit never sends anything but line answers.
    for (int i = 0; i < 10000; ++i) {
        const Answer a = pc.ask(RS232_CMD_NLEC_GET_LINE, "1");
        f.lines.push_back(a);
        // c_str() cuts the text at the first zero byte, so a one-zero-byte payload is written as
        // an empty line. The last answer is written too, whatever its code.
        f.written += std::string(a.payload.c_str()) + "\n";
        // The break comes after the answer is recorded, so the ending answer (GET_END or an error)
        // is in both lines and written.
        if (a.code != RS232_CMD_NLEC_GET_LINE) break;
    }
    return f;
}

TEST(FramePeer, NlecTableFromTheUnitComesLineByLineTheLastAsCode18) {
    const std::string line600 = linesOf(600, 'y');
    struct Case {
        const char* name;
        std::string table;
        // The last payload arrives under GET_END; all earlier ones come under GET_LINE.
        std::vector<std::string> lines;  // payloads as sent
        std::string written;             // the program's file, LF for CR LF
    };
    // The split case: 600 characters go as 512 + 88, and each piece is written as a line of its
    // own, so the program's file gains a line break inside the original line.
    const std::vector<Case> cases = {
        {"two lines", "a 1\nb 2\n", {"a 1", "b 2"}, "a 1\nb 2\n"},
        {"a last line without its end", "a 1\nb 2", {"a 1", "b 2"}, "a 1\nb 2\n"},
        {"an empty line goes as a zero byte", "a\n\nb\n", {"a", std::string(1, '\0'), "b"},
         "a\n\nb\n"},
        {"an empty table is one empty line", "", {std::string(1, '\0')}, "\n"},
        {"a line longer than a payload goes in two", line600 + "\n",
         {line600.substr(0, 512), line600.substr(512)},
         line600.substr(0, 512) + "\n" + line600.substr(512) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pc pc;
        UnitFiles files;
        files.nlec = c.table;
        pc.unit.setFiles(files);
        const Fetched f = fetchNlec(pc);
        // The announced count includes the last answer, the one sent as GET_END.
        EXPECT_EQ(f.count, std::to_string(c.lines.size()));
        ASSERT_EQ(f.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // For three lines, i = 0 and 1 expect GET_LINE and i = 2 expects GET_END.
            const uint16_t code =
                i + 1 < c.lines.size() ? RS232_CMD_NLEC_GET_LINE : RS232_CMD_NLEC_GET_END;
            EXPECT_EQ(f.lines[i], (Answer{code, c.lines[i]})) << "line " << i;
        }
        EXPECT_EQ(f.written, c.written);
        // The transfer is over: another request is out of turn.
        EXPECT_EQ(pc.ask(RS232_CMD_NLEC_GET_LINE, "1").code, RS232_CMD_NLEC_SEND_ERROR);
    }
}

TEST(FramePeer, TheDefaultTableGoesAndComesBackUnchanged) {
    Pc pc;
    const Fetched f = fetchNlec(pc);
    // Eight answers come back, and writing each with a line feed rebuilds exactly the stored
    // default table.
    EXPECT_EQ(f.count, "8");
    EXPECT_EQ(f.written, DefaultUnitFiles().nlec);
}

TEST(FramePeer, NlecStepsOutOfTurnOrRefusedAreAnsweredWithCode8) {
    struct Case {
        const char* name;
        bool refuse;
        uint16_t code;
    };
    // The first three cases are out of turn because no begin came first. The last two are refused
    // through refuseNlec. Every one is answered with NLEC_SEND_ERROR.
    for (const Case& c : {Case{"a line before the begin", false, RS232_CMD_NLEC_SEND_LINE},
                          Case{"an end before the begin", false, RS232_CMD_NLEC_SEND_END},
                          Case{"a line request before the count", false, RS232_CMD_NLEC_GET_LINE},
                          Case{"sending refused", true, RS232_CMD_NLEC_SEND_BEGIN},
                          Case{"fetching refused", true, RS232_CMD_NLEC_GET_BEGIN}}) {
        SCOPED_TRACE(c.name);
        Pc pc;
        PeerFaults faults;
        faults.refuseNlec = c.refuse;
        pc.unit.setFaults(faults);
        EXPECT_EQ(pc.ask(c.code, "1").code, RS232_CMD_NLEC_SEND_ERROR);
        // No case may change any of the unit's files.
        EXPECT_EQ(pc.unit.files(), DefaultUnitFiles());
    }
}

// --- files to the unit ---------------------------------------------------------

Bytes pattern(size_t n) {
    Bytes b(n);
    // Byte i is (i × 7 + 3) mod 256, giving 3, 10, 17 and so on. pattern(300) includes a zero byte
    // at i = 219, since 219 × 7 + 3 = 1536 = 6 × 256; pattern(129) has none.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// Sends a file as the program does: announce, chunks of up to 128, end.
// Returns the answer to each frame.
Answers sendFile(Pc& pc, uint16_t kind, const Bytes& file, const std::string& header = {}) {
    Answers got;
    // With no header given, the begin payload is "kind,sum,size," with a trailing comma. A
    // non-empty header is sent exactly as written.
    const std::string begin = header.empty() ? std::to_string(kind) + "," +
                                                   std::to_string(ByteSum(file)) + "," +
                                                   std::to_string(file.size()) + ","
                                             : header;
    got.push_back(pc.ask(RS232_CMD_FILE_SEND_BEGIN, begin));
    // Stops at the first answer that is not a confirmation, so got.back() is the refusal and no
    // frames follow it.
    if (got.back().code != RS232_CMD_FILE_SEND_BEGIN) return got;
    for (size_t at = 0; at < file.size(); at += 128) {
        // The last chunk takes what is left: 300 bytes go as 128, 128 and 44.
        const size_t n = std::min<size_t>(128, file.size() - at);
        got.push_back(pc.ask(RS232_CMD_FILE_SEND_DATA, text(Bytes(file.begin() + at,
                                                                  file.begin() + at + n))));
        if (got.back().code != RS232_CMD_FILE_SEND_DATA) return got;
    }
    got.push_back(pc.ask(RS232_CMD_FILE_SEND_END, "1"));
    return got;
}

TEST(FramePeer, FilesToTheUnitAreConfirmedChunkByChunkSummedAndStoredByKind) {
    const Bytes settings = pattern(300);
    // The first line is "PART9 " with a trailing space, and the case expects the program stored
    // under "PART9".
    const Bytes program = bytes("PART9 \r\nMEASURE 2\r\nEND\r\n");
    // 129 bytes go as 128 + 1, so the last chunk holds a single byte.
    const Bytes bitmap = pattern(129);
    struct Case {
        const char* name;
        uint16_t kind;
        Bytes file;
        // Picks the slot of UnitFiles that this kind should have filled.
        std::function<Bytes(const UnitFiles&)> stored;
    };
    const std::vector<Case> cases = {
        {"settings, 300 bytes in 128 + 128 + 44", FILE_KIND_SETTINGS, settings,
         [](const UnitFiles& f) { return f.settings; }},
        {"an empty settings file", FILE_KIND_SETTINGS, {},
         [](const UnitFiles& f) { return f.settings; }},
        {"a bitmap of 129 bytes", FILE_KIND_BITMAP, bitmap,
         [](const UnitFiles& f) { return f.bitmap; }},
        {"a program under the name on its first line", FILE_KIND_PROGRAM, program,
         [](const UnitFiles& f) { return f.programs.count("PART9") ? f.programs.at("PART9") : Bytes{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pc pc;
        const Answers got = sendFile(pc, c.kind, c.file);
        // One begin answer, one per chunk (rounded up) and one end answer: 300 bytes give 2 + 3 =
        // 5, and an empty file gives 2.
        ASSERT_EQ(got.size(), 2 + (c.file.size() + 127) / 128);
        EXPECT_EQ(got.front().code, RS232_CMD_FILE_SEND_BEGIN);
        for (size_t i = 1; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].code, RS232_CMD_FILE_SEND_DATA);
        EXPECT_EQ(got.back(), (Answer{RS232_CMD_FILE_SEND_END, std::to_string(ByteSum(c.file))}));
        EXPECT_EQ(c.stored(pc.unit.files()), c.file);
    }
}

TEST(FramePeer, FilesTheUnitCannotTakeAreAnsweredWithCode13AndNotStored) {
    struct Case {
        const char* name;
        std::string header;  // empty: the right one
        Bytes file;
        uint16_t kind;
        std::string refuse;
        Answer last;
    };
    const Bytes file = pattern(10);
    const std::string sum = std::to_string(ByteSum(file));
    // The headers here are written by hand. "25," lacks fields; announcing 4 bytes and sending 10
    // is refused at the data; a wrong sum or 11 announced for 10 sent still gets GET_END's
    // counterpart, SEND_END, carrying the unit's own sum, but stores nothing.
    const std::vector<Case> cases = {
        {"refused on demand", "", file, FILE_KIND_SETTINGS, "Storage full",
         {RS232_CMD_FILE_SEND_ERROR, "Storage full"}},
        {"a kind the unit does not keep", "", file, 9, "",
         {RS232_CMD_FILE_SEND_ERROR, "Unknown file kind 9"}},
        {"a header without its fields", "25,", file, FILE_KIND_SETTINGS, "",
         {RS232_CMD_FILE_SEND_ERROR, "Bad file header"}},
        {"more data than announced", "25," + sum + ",4,", file, FILE_KIND_SETTINGS, "",
         {RS232_CMD_FILE_SEND_ERROR, "More data than announced"}},
        {"a program without a name", "", bytes("\r\nEND\r\n"), FILE_KIND_PROGRAM, "",
         {RS232_CMD_FILE_SEND_ERROR, "Program has no name"}},
        // The unit answers with what it got; the program sees the mismatch.
        {"a sum that does not match", "25,1,10,", file, FILE_KIND_SETTINGS, "",
         {RS232_CMD_FILE_SEND_END, sum}},
        {"fewer bytes than announced", "25," + sum + ",11,", file, FILE_KIND_SETTINGS, "",
         {RS232_CMD_FILE_SEND_END, sum}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pc pc;
        PeerFaults faults;
        faults.refuseFiles = c.refuse;
        pc.unit.setFaults(faults);
        const Answers got = sendFile(pc, c.kind, c.file, c.header);
        EXPECT_EQ(got.back(), c.last);
        // Whatever the last answer was, nothing may be stored.
        EXPECT_EQ(pc.unit.files(), DefaultUnitFiles());
    }
    // A fresh peer has no transfer under way, so data and an end without a begin are both refused.
    Pc pc;
    EXPECT_EQ(pc.ask(RS232_CMD_FILE_SEND_DATA, "x").code, RS232_CMD_FILE_SEND_ERROR);
    EXPECT_EQ(pc.ask(RS232_CMD_FILE_SEND_END, "1").code, RS232_CMD_FILE_SEND_ERROR);
}

// --- files from the unit --------------------------------------------------------

TEST(FramePeer, FilesFromTheUnitComeAsSizeChunksAndEnd) {
    UnitFiles files = DefaultUnitFiles();
    files.settings = pattern(300);
    // An empty program, used to show that a fetch with no bytes goes straight from the size to the
    // end.
    files.programs["EMPTY"] = {};
    struct Case {
        const char* name;
        std::string request;
        Bytes file;
        std::vector<size_t> chunks;
    };
    const std::vector<Case> cases = {
        {"settings in 128 + 128 + 44", "25", files.settings, {128, 128, 44}},
        {"a program by name", "26PART7", files.programs["PART7"], {files.programs["PART7"].size()}},
        {"the bitmap", "24", files.bitmap, {files.bitmap.size()}},
        {"an empty program: straight to the end", "26EMPTY", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pc pc;
        pc.unit.setFiles(files);
        // The first two characters of the request. They are sent as the acknowledgement after each
        // chunk.
        const std::string kind = c.request.substr(0, 2);
        EXPECT_EQ(pc.ask(RS232_CMD_FILE_GET_BEGIN, c.request),
                  (Answer{RS232_CMD_FILE_GET_BEGIN, std::to_string(c.file.size())}));
        Bytes got;
        // The first data request carries "1"; each later one carries the kind.
        std::string ack = "1";  // then the kind after each chunk
        for (size_t n : c.chunks) {
            const Answer a = pc.ask(RS232_CMD_FILE_GET_DATA, ack);
            ASSERT_EQ(a.code, RS232_CMD_FILE_GET_DATA);
            EXPECT_EQ(a.payload.size(), n);
            got.insert(got.end(), a.payload.begin(), a.payload.end());
            ack = kind;
        }
        // Once the last chunk is out, the next data request is answered with GET_END and no data.
        EXPECT_EQ(pc.ask(RS232_CMD_FILE_GET_DATA, ack).code, RS232_CMD_FILE_GET_END);
        EXPECT_EQ(got, c.file);
        EXPECT_EQ(pc.ask(RS232_CMD_FILE_GET_DATA, kind).code, RS232_CMD_FILE_SEND_ERROR)
            << "nothing more after the end";
    }
}

TEST(FramePeer, AFileTheUnitDoesNotHaveIsAnsweredWithCode13) {
    struct Case {
        std::string request;
        std::string reason;
    };
    // Names are matched with case, so "part7" is not found although PART7 is. "9" is too short to
    // hold a two-digit kind, and the unit names kind 9 as unknown.
    for (const Case& c : {Case{"26PART9", "No such program: PART9"},
                          Case{"26part7", "No such program: part7"},
                          Case{"26", "No such program: "}, Case{"9", "Unknown file kind 9"}}) {
        SCOPED_TRACE(c.request);
        Pc pc;
        EXPECT_EQ(pc.ask(RS232_CMD_FILE_GET_BEGIN, c.request),
                  (Answer{RS232_CMD_FILE_SEND_ERROR, c.reason}));
        // A refused begin starts no transfer, so a following data request is also refused.
        EXPECT_EQ(pc.ask(RS232_CMD_FILE_GET_DATA, "1").code, RS232_CMD_FILE_SEND_ERROR);
    }
}

// --- other codes, numbering, the line --------------------------------------------

TEST(FramePeer, Command19AndUnknownCodesAreAnsweredWithALogText) {
    struct Case {
        uint16_t code;
        std::string payload;
        std::string log;
    };
    for (const Case& c : {Case{RS232_CMD_19, "100000", "Command 19: 100000"},
                          Case{0, "1", "Unknown command 0"}, Case{4, "1", "Unknown command 4"},
                          Case{RS232_CMD_23, "1", "Unknown command 23"},
                          Case{999, "1", "Unknown command 999"}}) {
        SCOPED_TRACE(c.code);
        Pc pc;
        EXPECT_EQ(pc.ask(c.code, c.payload), (Answer{RS232_CMD_LOG, c.log}));
    }
}

TEST(FramePeer, TheUnitNumbersItsFramesFromOneAndAgainAfterARestart) {
    Pc pc;
    std::vector<uint16_t> ids;
    // Uses pc.nowUs without feed's 10 ms step, and notes the number of every frame the unit
    // answers with.
    auto sendAndNote = [&](const Bytes& frame) {
        pc.read(pc.unit.onBytes(frame.data(), frame.size(), pc.nowUs));
        for (const RxPacket& p : pc.packets) ids.push_back(p.id);
    };
    sendAndNote(pc.frame(RS232_CMD_NLEC_GET_BEGIN, "1"));
    sendAndNote(pc.frame(RS232_CMD_NLEC_GET_LINE, "1"));
    // A frame of the unit's own accord takes the next number too, here 3.
    pc.read(pc.unit.logFrame("Battery low"));
    ids.push_back(pc.packets.at(0).id);
    // After reset the unit's numbering starts again at 1.
    pc.unit.reset();
    sendAndNote(pc.frame(RS232_CMD_NLEC_GET_BEGIN, "1"));
    EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3, 1}));
}

TEST(FramePeer, ABadChecksumIsAnsweredWithCode1AndNotActedOn) {
    Pc pc;
    Bytes begin = pc.frame(RS232_CMD_FILE_SEND_BEGIN, "25,3,2,");
    // Flipping one bit of the last byte makes the frame disagree with its checksum.
    begin.back() ^= 0x01;
    EXPECT_EQ(pc.feed(begin), (Answers{{RS232_CMD_BAD_CHECKSUM, "1"}}));
    // A refusal here shows that the damaged begin opened no transfer.
    EXPECT_EQ(pc.ask(RS232_CMD_FILE_SEND_DATA, "\x01\x02").code, RS232_CMD_FILE_SEND_ERROR)
        << "the damaged begin started nothing";

    // A header that claims more than a payload can hold.
    Bytes huge = pc.frame(RS232_CMD_NLEC_SEND_LINE, "x");
    // Bytes 4 and 5 carry the length low byte first: 0x00 + 0x10 × 256 = 4096.
    huge[4] = 0x00;
    huge[5] = 0x10;  // length 4096
    // Only the header is kept, then a sound frame follows at once. The unit must answer the bad
    // header with a complaint and then still read the next frame, rather than waiting for 4096
    // bytes.
    huge.resize(FRAME_PREFIX_BYTES);
    const Bytes next = pc.frame(RS232_CMD_NLEC_GET_BEGIN, "1");
    huge.insert(huge.end(), next.begin(), next.end());
    EXPECT_EQ(pc.feed(huge), (Answers{{RS232_CMD_BAD_CHECKSUM, "1"}, {RS232_CMD_NLEC_GET_BEGIN, "8"}}));
}

TEST(FramePeer, AFrameArrivesInAnyPiecesAndSeveralInOneGo) {
    // Each piece size uses a fresh Pc, so frame number 1 is always the expected one.
    const Bytes frame = BuildFrame(RS232_CMD_NLEC_GET_BEGIN, 1, "1");
    for (size_t piece : {1u, 2u, 3u, 10u}) {
        SCOPED_TRACE(piece);
        Pc pc;
        Bytes out;
        for (size_t at = 0; at < frame.size(); at += piece) {
            const size_t n = std::min(piece, frame.size() - at);
            // Each piece is stamped one microsecond further on per byte offset, so the pieces
            // arrive closely spaced.
            const Bytes got = pc.unit.onBytes(frame.data() + at, n, pc.nowUs + at);
            // Every piece before the last must produce no output; only the final byte completes
            // the frame.
            if (at + n < frame.size()) {
                EXPECT_TRUE(got.empty()) << "answered at byte " << at;
            }
            out.insert(out.end(), got.begin(), got.end());
        }
        EXPECT_EQ(pc.read(out), (Answers{{RS232_CMD_NLEC_GET_BEGIN, "8"}}));
    }
    // Stray bytes, a broken sync pair, 0x7E inside a payload, two frames.
    Pc pc;
    // A stray byte, a 0x7E without its partner, and another stray byte come before the first real
    // frame.
    Bytes stream = {0x00, 0x7E, 0x41};
    // '~' is 0x7E. Inside a payload it must be read as data, and it comes back unchanged in the
    // log text.
    const Bytes first = pc.frame(RS232_CMD_19, "~~1~");
    const Bytes second = pc.frame(RS232_CMD_NLEC_GET_BEGIN, "1");
    stream.insert(stream.end(), first.begin(), first.end());
    stream.insert(stream.end(), second.begin(), second.end());
    EXPECT_EQ(pc.feed(stream),
              (Answers{{RS232_CMD_LOG, "Command 19: ~~1~"}, {RS232_CMD_NLEC_GET_BEGIN, "8"}}));
}

TEST(FramePeer, APauseInsideAFrameDropsItsFirstPart) {
    // A byte of the program's frame was lost: the rest never completes it.
    // The program's resend, after its wait for an answer, is read afresh.
    Pc pc;
    const Bytes frame = pc.frame(RS232_CMD_NLEC_GET_BEGIN, "1");
    Bytes damaged = frame;
    // Removing byte 6 leaves the frame one byte short, so it never completes on its own.
    damaged.erase(damaged.begin() + 6);
    EXPECT_TRUE(pc.unit.onBytes(damaged.data(), damaged.size(), pc.nowUs).empty());
    // After a 500 ms pause the whole frame is sent again. The unit drops the earlier partial bytes
    // and parses the resend from its start.
    pc.nowUs += 500 * MS;
    EXPECT_EQ(pc.read(pc.unit.onBytes(frame.data(), frame.size(), pc.nowUs)),
              (Answers{{RS232_CMD_NLEC_GET_BEGIN, "8"}}));
}

TEST(FramePeer, AResentFrameGetsTheSameAnswerAndIsNotActedOnTwice) {
    Pc pc;
    const Bytes file = pattern(20);
    pc.ask(RS232_CMD_FILE_SEND_BEGIN, "25," + std::to_string(ByteSum(file)) + ",20,");
    const Bytes chunk = pc.frame(RS232_CMD_FILE_SEND_DATA, text(file));
    // The same Bytes carry the same frame number, so the second delivery 600 ms later is a resend.
    const Bytes first = pc.unit.onBytes(chunk.data(), chunk.size(), pc.nowUs);
    // The answer was lost; the program sends the same frame again.
    const Bytes again = pc.unit.onBytes(chunk.data(), chunk.size(), pc.nowUs + 600 * MS);
    EXPECT_EQ(again, first);
    // The end sum equals one copy of the chunk, which shows the resent chunk was not appended
    // twice.
    EXPECT_EQ(pc.ask(RS232_CMD_FILE_SEND_END, "1"),
              (Answer{RS232_CMD_FILE_SEND_END, std::to_string(ByteSum(file))}));
    EXPECT_EQ(pc.unit.files().settings, file);
}

TEST(FramePeer, AComplaintOnDemandReplacesOneAnswerAndTheResendIsTakenFresh) {
    // The same check runs for both complaint codes.
    for (uint16_t complaint : {RS232_CMD_BAD_CHECKSUM, RS232_RESEND_REMOTE_TIMEOUT}) {
        SCOPED_TRACE(complaint);
        Pc pc;
        pc.ask(RS232_CMD_NLEC_SEND_BEGIN, std::to_string(ByteSum(std::string("a\n"))));
        // The next frame gets this complaint instead of being acted on.
        pc.unit.complainNext(complaint);
        const Bytes line = pc.frame(RS232_CMD_NLEC_SEND_LINE, "a\n");
        EXPECT_EQ(pc.feed(line), (Answers{{complaint, "1"}}));
        EXPECT_EQ(pc.unit.pendingComplaint(), 0) << "one frame only";
        // The same frame, with the same number, is now acted on normally. A resend after a
        // complaint is not treated as the duplicate seen in the test above.
        EXPECT_EQ(pc.feed(line), (Answers{{RS232_CMD_NLEC_SEND_LINE, "1"}}));
        // 'a' + '\n' is 97 + 10 = 107.
        EXPECT_EQ(pc.ask(RS232_CMD_NLEC_SEND_END, "1").payload, std::to_string('a' + '\n'));
        EXPECT_EQ(pc.unit.files().nlec, "a\n");
    }
}

TEST(FramePeer, FramesOfItsOwnAccordCarryTheirTextAndNeverAnEmptyPayload) {
    struct Case {
        const char* name;
        bool erase;
        std::string text;
        Answer frame;
    };
    // An erase result with no reason goes as a single zero byte, so no payload is ever empty.
    const std::vector<Case> cases = {
        {"log text", false, "Battery low", {RS232_CMD_LOG, "Battery low"}},
        {"erase done", true, "0", {RS232_CMD_FLASH_ERASE_RESULT, "0"}},
        {"erase failed", true, "Sector 3 locked", {RS232_CMD_FLASH_ERASE_RESULT, "Sector 3 locked"}},
        {"erase failed without a reason", true, "",
         {RS232_CMD_FLASH_ERASE_RESULT, std::string(1, '\0')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pc pc;
        const Bytes frame = c.erase ? pc.unit.eraseResultFrame(c.text) : pc.unit.logFrame(c.text);
        EXPECT_EQ(pc.read(frame), (Answers{c.frame}));
    }
}

// --- the peer inside the unit: answers on the line, faults on demand ---------------

constexpr uint64_t BYTE_US = 11 * S / FRAMED_BAUD + 1;

struct UnitOnLine {
    ReadoutModel model;
    // Shared with the model so the test can also ask the same peer for its own frames; those use
    // the peer's numbering.
    std::shared_ptr<FramePeer> peer = std::make_shared<FramePeer>();
    Pc pc;
    uint64_t t = 2 * S;  // booted into normal operation

    // settingsWith runs before model is built, because model is constructed from the settings. The
    // responder is set before power on.
    explicit UnitOnLine(FaultSettings faults = {}) : model(settingsWith(faults)) {
        model.setFrameResponder(peer);
        model.setPower(true, 0);
    }
    static ReadoutSettings settingsWith(const FaultSettings& faults) {
        ReadoutSettings s;
        s.faults = faults;
        return s;
    }
    // Sends one frame at the frame speed, byte by byte.
    void send(uint16_t code, const std::string& payload) {
        // Each byte is moved BYTE_US further on before delivery: eleven bit times at FRAMED_BAUD,
        // plus one microsecond.
        for (uint8_t b : pc.frame(code, payload)) {
            t += BYTE_US;
            model.receive(&b, 1, FRAMED_BAUD, t);
        }
    }
    // Collects the bytes due by atUs. Each must go out at the frame speed.
    Bytes takeBy(uint64_t atUs) {
        Bytes out;
        for (const OutByte& o : model.takeOutput(atUs)) {
            EXPECT_EQ(o.baud, FRAMED_BAUD);
            out.push_back(o.value);
        }
        return out;
    }
};

TEST(FramePeerOnLine, OneByteFaultHitsTheNextAnswerOnly) {
    struct Case {
        const char* name;
        AnswerFault fault;
        size_t offset;
        int sizeChange;
        bool sound;
    };
    // LAST_BYTE names the frame's final byte; offset 2 is the checksum byte, as the case name
    // says.
    const std::vector<Case> cases = {
        {"none", AnswerFault::None, LAST_BYTE, 0, true},
        {"last byte altered", AnswerFault::CorruptByte, LAST_BYTE, 0, false},
        {"checksum byte altered", AnswerFault::CorruptByte, 2, 0, false},
        {"last byte lost", AnswerFault::DropByte, LAST_BYTE, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitOnLine unit;
        // The expected answer to the first request is frame number 1 with payload "8".
        const Bytes clean = BuildFrame(RS232_CMD_NLEC_GET_BEGIN, 1, "8");
        unit.model.faultNextAnswer(c.fault, c.offset);
        unit.send(RS232_CMD_NLEC_GET_BEGIN, "1");
        const Bytes first = unit.takeBy(unit.t);
        // DropByte makes the answer one byte shorter; the other faults keep its length.
        EXPECT_EQ(first.size(), clean.size() + c.sizeChange);
        EXPECT_EQ(first == clean, c.sound);
        // The fault is used up by that one answer.
        EXPECT_EQ(unit.model.nextAnswerFault(), AnswerFault::None);
        // The next answer is whole again.
        unit.send(RS232_CMD_NLEC_GET_LINE, "1");
        // The second answer, number 2, comes out byte for byte sound.
        EXPECT_EQ(unit.takeBy(unit.t), BuildFrame(RS232_CMD_NLEC_GET_LINE, 2, "; NLEC table, channel 1"));
    }
}

TEST(FramePeerOnLine, SilenceAndDelayHoldAnswersBackButNotFramesOfItsOwnAccord) {
    FaultSettings silent;
    silent.silent = true;
    UnitOnLine quiet(silent);
    quiet.model.faultNextAnswer(AnswerFault::CorruptByte);
    quiet.send(RS232_CMD_NLEC_GET_BEGIN, "1");
    // Nothing comes out even 10 s later.
    EXPECT_TRUE(quiet.takeBy(quiet.t + 10 * S).empty());
    EXPECT_EQ(quiet.model.nextAnswerFault(), AnswerFault::CorruptByte)
        << "an answer kept back does not use up the fault";
    const Bytes log = quiet.peer->logFrame("Battery low");
    // A frame of the unit's own accord still goes out on a silent unit, and the pending fault does
    // not touch it.
    ASSERT_TRUE(quiet.model.sendNow([&] { return log; }, quiet.t + 10 * S));
    EXPECT_EQ(quiet.takeBy(quiet.t + 10 * S), log);

    FaultSettings late;
    late.answerDelayUs = 700 * MS;
    UnitOnLine slow(late);
    slow.send(RS232_CMD_NLEC_GET_BEGIN, "1");
    // One microsecond before the 700 ms delay ends, nothing has come out.
    EXPECT_TRUE(slow.takeBy(slow.t + 700 * MS - 1).empty());
    // A frame of its own accord sent meanwhile waits behind the answer.
    const Bytes erase = slow.peer->eraseResultFrame("0");
    // Queued 1 µs after the request, this frame still comes out after the delayed answer, not
    // ahead of it.
    ASSERT_TRUE(slow.model.sendNow([&] { return erase; }, slow.t + 1));
    Bytes both = BuildFrame(RS232_CMD_NLEC_GET_BEGIN, 1, "8");
    both.insert(both.end(), erase.begin(), erase.end());
    EXPECT_EQ(slow.takeBy(slow.t + 700 * MS), both);
}

TEST(FramePeerOnLine, FramesOfItsOwnAccordOnlyInNormalOperation) {
    ReadoutModel unit;
    int built = 0;
    const auto make = [&] {
        ++built;
        return Bytes{1, 2, 3};
    };
    // A switched-off unit sends nothing.
    EXPECT_FALSE(unit.sendNow(make, 0)) << "switched off";
    // Power comes on with C held. The assertion message names the state this reaches, the
    // bootloader menu, where frames of the unit's own accord are refused.
    unit.setHoldC(true, 0);
    unit.setPower(true, 0);
    EXPECT_FALSE(unit.sendNow(make, 2 * S)) << "bootloader menu";
    EXPECT_TRUE(unit.takeOutput(3 * S).empty());
    // The builder was never called, so no frame number was taken from the peer.
    EXPECT_EQ(built, 0) << "no frame number used up";
}

TEST(FramePeerOnLine, WhatThePeerDidShowsAmongTheUnitsEvents) {
    UnitOnLine unit;
    // Discards the events collected so far, so the check below sees only what this transfer
    // produced.
    unit.model.takeEvents();
    // Three bytes, 1 + 2 + 3 = 6, announced with "25,6,3,".
    unit.send(RS232_CMD_FILE_SEND_BEGIN, "25,6,3,");
    unit.send(RS232_CMD_FILE_SEND_DATA, std::string("\x01\x02\x03"));
    unit.send(RS232_CMD_FILE_SEND_END, "1");
    const std::vector<std::string> events = unit.model.takeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "settings file received: 3 bytes"),
              events.end());
}

// --- the in-process simulated readout: the peer answers on its ports ------------

struct UnitOnPort {
    test::ManualClock clock;
    std::shared_ptr<SimulatedReadout> readout = std::make_shared<SimulatedReadout>(clock, 1000);
    SimSerialPorts ports{readout};
    std::shared_ptr<SerialDevice> device;
    Pc pc;

    UnitOnPort() {
        device = ports.open(1).device;
        EXPECT_TRUE(device);
        if (device) {
            EXPECT_FALSE(device->configure(LineSettings{}).isError());  // 38400 8O1
        }
    }
    void switchOn() {
        readout->setPower(true);
        // Waits past the shortest time the line state must hold, plus 2 ms, before expecting
        // normal operation.
        clock.advance(2 + SimulatedReadout::MIN_LINE_STATE_REAL_MS);
        ASSERT_EQ(readout->view().state, UnitState::Normal);
    }
    // Reads until `frames` whole frames have come, or nothing more comes.
    Answers readFrames(size_t frames) {
        Bytes got;
        Answers answers;
        // At most 50 reads. The loop also stops as soon as enough frames have arrived.
        for (int i = 0; i < 50 && answers.size() < frames; ++i) {
            // Ends early when nothing is queued and the wait reports something other than received
            // bytes.
            if (device->queued() == 0 && device->waitReceived().kind != WaitOutcome::Received) break;
            uint8_t chunk[256];
            const size_t n = device->readQueued(chunk, sizeof chunk);
            // Each read's bytes go to pc.read on their own. pc.read fails the test if a frame is
            // left half read, so each read must end on a frame boundary.
            got.assign(chunk, chunk + n);
            for (const Answer& a : pc.read(got)) answers.push_back(a);
        }
        return answers;
    }
};

TEST(SimulatedReadoutPeer, AnswersFramesAndSendsItsOwnOnThePortByDefault) {
    UnitOnPort unit;
    // sendLog reports failure while the unit is off.
    EXPECT_FALSE(unit.readout->sendLog("too early")) << "switched off";
    unit.switchOn();
    UnitFiles files = unit.readout->files();
    EXPECT_EQ(files, DefaultUnitFiles());
    // Three lines, so the count answer below is "3".
    files.nlec = "1 2\n3 4\n5 6\n";
    unit.readout->setFiles(files);

    const Bytes request = unit.pc.frame(RS232_CMD_NLEC_GET_BEGIN, "1");
    ASSERT_EQ(unit.device->write(request.data(), request.size()).count, request.size());
    EXPECT_EQ(unit.readFrames(1), (Answers{{RS232_CMD_NLEC_GET_BEGIN, "3"}}));

    ASSERT_TRUE(unit.readout->sendLog("Battery low"));
    ASSERT_TRUE(unit.readout->sendEraseResult("0"));
    EXPECT_EQ(unit.readFrames(2), (Answers{{RS232_CMD_LOG, "Battery low"},
                                           {RS232_CMD_FLASH_ERASE_RESULT, "0"}}));
    const std::vector<std::string> events = unit.readout->takeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "log text sent: Battery low"), events.end());
}

TEST(SimulatedReadoutPeer, FaultsOnDemandReachThePeerAndTheLine) {
    UnitOnPort unit;
    unit.switchOn();
    unit.readout->complainNext(RS232_RESEND_REMOTE_TIMEOUT);
    PeerFaults refuse;
    refuse.refuseFiles = "Storage full";
    unit.readout->setPeerFaults(refuse);
    // The pending complaint shows in the readout's view.
    EXPECT_EQ(unit.readout->view().complaintNext, RS232_RESEND_REMOTE_TIMEOUT);

    const Bytes begin = unit.pc.frame(RS232_CMD_FILE_SEND_BEGIN, "25,6,3,");
    ASSERT_EQ(unit.device->write(begin.data(), begin.size()).count, begin.size());
    // The first begin gets the complaint. Its resend reaches the peer, which then refuses the file
    // with the requested reason.
    EXPECT_EQ(unit.readFrames(1), (Answers{{RS232_RESEND_REMOTE_TIMEOUT, "1"}}));
    ASSERT_EQ(unit.device->write(begin.data(), begin.size()).count, begin.size());
    EXPECT_EQ(unit.readFrames(1), (Answers{{RS232_CMD_FILE_SEND_ERROR, "Storage full"}}));

    unit.readout->faultNextAnswer(AnswerFault::CorruptByte);
    // The pending fault shows in the readout's view before it is used.
    EXPECT_EQ(unit.readout->view().nextAnswerFault, AnswerFault::CorruptByte);
    const Bytes count = unit.pc.frame(RS232_CMD_NLEC_GET_BEGIN, "1");
    ASSERT_EQ(unit.device->write(count.data(), count.size()).count, count.size());
    uint8_t got[64] = {};
    ASSERT_EQ(unit.device->waitReceived().kind, WaitOutcome::Received);
    unit.clock.advance(5);
    const size_t n = unit.device->readQueued(got, sizeof got);
    // The bytes go to the receiver directly, not through pc.read, because pc.read would fail the
    // test on the spoiled checksum this step expects.
    unit.pc.packets.clear();
    unit.pc.receiver.receiveBytes(got, n);
    ASSERT_EQ(unit.pc.packets.size(), 1u);
    EXPECT_NE(unit.pc.packets[0].checksum, unit.pc.packets[0].localChecksum);
}

}  // namespace
}  // namespace orlant::sim
