// Frames from a unit gone wrong (a half-flashed one, a damaged line),
// through the real receive thread, frame receiver, packet link and
// dispatcher over a fake port: every payload length from 0 to 600, every
// command code once, a flood of sync bytes and frames that never end, each
// with the link idle and while a transfer waits for its answer. Whatever
// comes, nothing crashes, a frame the program cannot use is logged or
// dropped, and a transfer either ends with its report or goes on: a frame
// that is not its answer never leaves it waiting for good, the reply
// timeout resends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ids.h"
#include "support/sent_frames.h"
#include "support/shell_fixture.h"
#include "support/test_files.h"

namespace orlant {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Sent;
using test::ShellFixture;

// Counts the bytes the receive thread has handed to the packet link, so a
// test knows when the unit's bytes have all been taken (and each frame in
// them posted to the window).
class CountingReceiver : public ByteReceiver {
public:
    explicit CountingReceiver(ByteReceiver& link) : link_(link) {}
    void receiveBytes(const uint8_t* bytes, size_t count) override {
        link_.receiveBytes(bytes, count);
        taken += count;
    }
    std::atomic<uint64_t> taken{0};

private:
    ByteReceiver& link_;
};

// The bytes of a frame as the unit puts them on the line: `declared` in the
// length field, then `payload` (which may be shorter or longer), with the
// checksum the receiver will compute over what it takes.
Bytes UnitFrame(uint16_t code, uint16_t id, uint16_t declared, const std::string& payload) {
    const size_t taken = std::min<size_t>(std::max<size_t>(declared, 1), payload.size());
    const uint16_t sum = FrameChecksum(declared, code, id,
                                       reinterpret_cast<const uint8_t*>(payload.data()), taken);
    Bytes bytes(FRAME_PREFIX_BYTES + payload.size());
    const uint16_t fields[] = {sum, declared, code, id};
    bytes[0] = bytes[1] = FRAME_SYNC;
    for (size_t i = 0; i < 4; ++i) {
        bytes[2 + 2 * i] = static_cast<uint8_t>(fields[i]);
        bytes[3 + 2 * i] = static_cast<uint8_t>(fields[i] >> 8);
    }
    std::copy(payload.begin(), payload.end(), bytes.begin() + FRAME_PREFIX_BYTES);
    return bytes;
}

// Printable text without a sync byte or a zero byte.
std::string Letters(size_t n) {
    std::string text(n, 'a');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class BadFramesTest : public ShellFixture {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "bad-frames-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        test::WriteFile(dir + "settings.txt", "Contrast=7\r\n");
        start();
        shell.pump().setReceiver(&counter);
        window.boxAnswers.clear();
    }
    void TearDown() override {
        // The counter goes before the fixture's teardown joins the thread.
        shell.pump().setReceiver(&shell.link().receiver());
        window.close();
        shell.teardown();
        [[maybe_unused]] int ignored = std::system(("rm -rf '" + dir + "'").c_str());
    }

    // The unit's bytes, taken by the receive thread; then every frame in
    // them handled by the window.
    void unitSends(const Bytes& bytes) {
        given += bytes.size();
        com1->receive(bytes);
        ASSERT_TRUE(window.pumpUntil([&] { return counter.taken.load() >= given; }, 10000));
        window.pump();
    }
    // A log text of the unit after `bytes`: once it is listed, all before it
    // has been handled. Only for bytes that leave the receiver hunting.
    void unitSendsThenMarker(const Bytes& bytes) {
        const std::string marker = "marker-" + std::to_string(++markers);
        Bytes all = bytes;
        const Bytes frame = UnitFrame(RS232_CMD_LOG, 9, static_cast<uint16_t>(marker.size()), marker);
        all.insert(all.end(), frame.begin(), frame.end());
        unitSends(all);
        ASSERT_FALSE(window.log.empty());
        ASSERT_TRUE(EndsWith(window.log.back(), "=" + marker)) << window.log.back();
    }

    // Frames the program wrote since the last call, decoded.
    std::vector<Sent> written() { return sentFrames.next(com1->written()); }

    // A transfer that has sent its first frame and waits for the answer.
    enum class Waiting { Fetch, Send, NlecFetch, NlecSend };
    struct Kind {
        Waiting waiting;
        const char* name;
        int button;
        const char* file;  // fetched into, or sent
        uint16_t first;    // the code of its first frame
        std::vector<uint16_t> steps;  // the unit's frames that answer the first
    };
    static const Kind& kindOf(Waiting waiting) {
        static const Kind kinds[] = {
            {Waiting::Fetch, "a settings fetch", ID_RECEIVE_SETTINGS, "fetched.txt",
             RS232_CMD_FILE_GET_BEGIN, {20}},
            {Waiting::Send, "a settings send", ID_SEND_SETTINGS, "settings.txt",
             RS232_CMD_FILE_SEND_BEGIN, {10, 11}},
            {Waiting::NlecFetch, "an NLEC fetch", ID_NLEC_RECEIVE, "fetched.txt",
             RS232_CMD_NLEC_GET_BEGIN, {16}},
            {Waiting::NlecSend, "an NLEC send", ID_NLEC_SEND_OR_HALT, "settings.txt",
             RS232_CMD_NLEC_SEND_BEGIN, {5, 6}},
        };
        for (const Kind& k : kinds) {
            if (k.waiting == waiting) return k;
        }
        return kinds[0];
    }
    void startTransfer(Waiting waiting) {
        const Kind& kind = kindOf(waiting);
        window.fileAnswers.push_back(dir + kind.file);
        shell.onCommand(kind.button);
        const std::vector<Sent> first = written();
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(first[0].command, kind.first);
        ASSERT_EQ(shell.transfers().context.active, 1);
    }
    // The wait goes on: past the reply timeout the tick writes a frame (the
    // last one again).
    void expectResendAfterReplyTimeout() {
        written();
        clock.advance(LINK_REPLY_TIMEOUT_MS + 1);
        window.tick();
        EXPECT_EQ(written().size(), 1u) << "a transfer left waiting for an answer that never comes";
    }
    size_t countLog(const std::string& start) {
        size_t n = 0;
        for (const std::string& line : window.log) n += line.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }
    bool endedWithItsReport() {
        if (shell.transfers().context.active != 0) return false;
        for (const std::string& line : window.log) {
            if (EndsWith(line, "halted.")) return true;
        }
        return !window.boxes.empty();
    }

    std::string dir;
    CountingReceiver counter{shell.link().receiver()};
    uint64_t given = 0;
    test::SentFrames sentFrames;
    int markers = 0;
    uint16_t unitId = 100;  // the unit numbers its frames
};

// Lengths 1 to 512 are whole frames; a header of length 0 takes the next
// byte all the same; above 512 the header is dropped and the receiver hunts
// for the next frame, so the frames behind it are not swallowed.
TEST_F(BadFramesTest, EveryPayloadLengthFrom0To600) {
    for (const bool transfer : {false, true}) {
        SCOPED_TRACE(transfer ? "while a fetch waits for its answer" : "with the link idle");
        if (transfer) startTransfer(Waiting::Fetch);
        for (int length = 0; length <= 600; ++length) {
            SCOPED_TRACE(length);
            const std::string payload = Letters(length == 0 ? 1 : static_cast<size_t>(length));
            shell.log().clear();
            window.boxes.clear();
            unitSendsThenMarker(
                UnitFrame(RS232_CMD_LOG, 7, static_cast<uint16_t>(length), payload));
            if (HasFatalFailure()) return;
            const std::vector<std::string> before(window.log.begin(), window.log.end() - 1);
            if (length <= static_cast<int>(FRAME_PAYLOAD_MAX)) {
                ASSERT_EQ(before.size(), 1u);
                EXPECT_TRUE(EndsWith(before[0], ", len=" + std::to_string(length) + ",  buf(" +
                                                    std::to_string(payload.size()) + ")=" + payload))
                    << before[0];
            } else {
                EXPECT_TRUE(before.empty()) << before[0];
            }
            EXPECT_TRUE(window.boxes.empty());
        }
        EXPECT_TRUE(written().empty()) << "the unit's log texts are never answered";
        if (transfer) {
            EXPECT_EQ(shell.transfers().context.active, 1);
            expectResendAfterReplyTimeout();
        }
    }
}

// Every code from 0 to 65535 once, with the link idle and while a fetch
// waits for the unit's answer. The codes without a meaning are listed as
// unknown frames with the last command, never answered, and never taken
// for the answer: the fetch still asks again for an answer it lost. With
// nothing running, the codes with a meaning are taken as the protocol says
// and none of them makes the program send or start anything.
TEST_F(BadFramesTest, EveryCommandCodeOnce) {
    constexpr uint32_t kBatch = 1024;
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "while a fetch waits for its answer" : "with the link idle");
        if (waiting) startTransfer(Waiting::Fetch);
        for (uint32_t first = 0; first <= 0xFFFF; first += kBatch) {
            Bytes bytes;
            size_t unknown = 0;
            for (uint32_t code = first; code < first + kBatch; ++code) {
                const bool known = code <= Dispatcher::LAST_KNOWN_CODE && code != 0 &&
                                   code != 4 && code != 9 && code != 14 && code != 19;
                // A transfer's own codes are the next test's business.
                if (known && waiting) continue;
                const auto c = static_cast<uint16_t>(code);
                const Bytes frame = UnitFrame(c, c, 1, "1");
                bytes.insert(bytes.end(), frame.begin(), frame.end());
                unknown += known ? 0 : 1;
            }
            shell.log().clear();
            window.calls.clear();
            unitSendsThenMarker(bytes);
            if (HasFatalFailure()) return;
            EXPECT_EQ(countLog("ERROR Unknown Command: "), unknown) << "from code " << first;
            EXPECT_EQ(countLog("LAST COMMAND: "), unknown) << "from code " << first;
        }
        EXPECT_TRUE(written().empty()) << "no frame of the unit's here is answered";
        EXPECT_TRUE(window.fileAnswers.empty());
        EXPECT_EQ(shell.transfers().context.active, waiting ? 1 : 0);
        if (waiting) expectResendAfterReplyTimeout();
    }
}

// Each code up to the last with a meaning, arriving while each kind of
// transfer waits for the answer to its first frame. The answers to that
// frame are taken (the next frame goes out, or the transfer ends), a
// resend request is honoured at once, and the unit's refusals end any
// transfer with their report. Every other frame, a later step of the same
// transfer, a result or a step of another kind of transfer, is no answer:
// it is logged as ignored, the transfer goes on untouched, nothing is sent
// for it, a file being fetched gets nothing of it, and past the reply
// timeout the transfer's last frame is resent.
TEST_F(BadFramesTest, EveryCodeWhileEachKindOfTransferWaits) {
    const std::vector<uint16_t> refusals = {RS232_CMD_NLEC_SEND_ERROR, RS232_CMD_FILE_SEND_ERROR};
    const auto has = [](const std::vector<uint16_t>& codes, uint16_t code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    for (const Waiting waiting :
         {Waiting::Fetch, Waiting::Send, Waiting::NlecFetch, Waiting::NlecSend}) {
        const Kind& kind = kindOf(waiting);
        for (uint16_t code = 0; code <= Dispatcher::LAST_KNOWN_CODE + 1; ++code) {
            SCOPED_TRACE(std::string(kind.name) + ", code " + std::to_string(code));
            written();
            std::remove((dir + "fetched.txt").c_str());
            startTransfer(waiting);
            if (HasFatalFailure()) return;
            shell.log().clear();
            window.log.clear();
            window.boxes.clear();
            unitSendsThenMarker(UnitFrame(code, ++unitId, 1, "7"));
            if (HasFatalFailure()) return;
            const std::vector<Sent> answer = written();
            const bool active = shell.transfers().context.active != 0;
            if (has(kind.steps, code)) {
                EXPECT_TRUE(active ? !answer.empty() : endedWithItsReport());
            } else if (code == RS232_CMD_BAD_CHECKSUM || code == RS232_RESEND_REMOTE_TIMEOUT) {
                EXPECT_EQ(answer.size(), 1u);
                if (!answer.empty()) {
                    EXPECT_EQ(answer[0].command, kind.first) << "the last frame again";
                }
            } else if (has(refusals, code)) {
                EXPECT_TRUE(endedWithItsReport());
            } else {
                EXPECT_TRUE(active) << "a frame that is no answer ended the transfer";
                const bool meaning = code != 0 && code != 4 && code != 9 && code != 14 &&
                                     code != 19 && code <= Dispatcher::LAST_KNOWN_CODE;
                if (meaning && !IsUnsolicitedCode(code)) {
                    EXPECT_EQ(countLog("Frame ignored: Cmd=" + std::to_string(code) + ","), 1u);
                }
                EXPECT_TRUE(answer.empty()) << "a frame that is no answer was answered with "
                                            << (answer.empty() ? 0 : answer[0].command);
                if (waiting == Waiting::Fetch || waiting == Waiting::NlecFetch) {
                    EXPECT_EQ(test::ReadFile(dir + "fetched.txt"), "");
                }
                if (active) {
                    clock.advance(LINK_REPLY_TIMEOUT_MS + 1);
                    window.tick();
                    const std::vector<Sent> resent = written();
                    EXPECT_EQ(resent.size(), 1u) << "left waiting for an answer that never comes";
                    if (!resent.empty()) {
                        EXPECT_EQ(resent[0].command, kind.first);
                    }
                }
            }
            if (shell.transfers().context.active != 0) shell.service().stopTransfer();
        }
    }
}

// A flood of sync bytes, and frames that never end: the header cut short,
// or a header promising more than ever comes. While a transfer waits, the
// silence inside a frame (or past the reply timeout) drops what was taken
// and resends, and the unit's next answer is taken whole. With the link
// idle nothing waits on them, and a transfer started afterwards gets its
// answer all the same, at the latest after a resend.
TEST_F(BadFramesTest, SyncFloodsAndFramesThatNeverEnd) {
    const Bytes header300 = [] {
        Bytes b = UnitFrame(RS232_CMD_FILE_GET_BEGIN, 3, 300, Letters(300));
        b.resize(FRAME_PREFIX_BYTES + 10);
        return b;
    }();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"10000 sync bytes", Bytes(10000, FRAME_SYNC)},
        {"10003 sync bytes", Bytes(10003, FRAME_SYNC)},
        {"10008 sync bytes", Bytes(10008, FRAME_SYNC)},
        {"a header cut after three bytes", {FRAME_SYNC, FRAME_SYNC, 0x01, 0x02, 0x03}},
        {"one sync byte", {FRAME_SYNC}},
        {"a header promising 300 bytes, then 10", header300},
        {"a header promising 512 bytes, then none",
         [] {
             Bytes b = UnitFrame(RS232_CMD_LOG, 3, 512, Letters(512));
             b.resize(FRAME_PREFIX_BYTES);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        for (const bool waiting : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (waiting ? ", while a fetch waits" : ", idle"));
            if (waiting) startTransfer(Waiting::Fetch);
            shell.log().clear();
            window.boxes.clear();
            unitSends(c.bytes);
            if (HasFatalFailure()) return;
            EXPECT_TRUE(window.log.empty()) << window.log.front();
            EXPECT_TRUE(window.boxes.empty());
            EXPECT_TRUE(written().empty());
            if (!waiting) startTransfer(Waiting::Fetch);
            if (HasFatalFailure()) return;
            // The unit answers the fetch's first frame each time it comes;
            // within the resends one answer is taken whole.
            bool answered = false;
            for (int round = 0; round <= 3 && !answered; ++round) {
                unitSends(UnitFrame(RS232_CMD_FILE_GET_BEGIN, ++unitId, 2, "12"));
                if (HasFatalFailure()) return;
                for (const Sent& s : written()) answered = answered || s.command == RS232_CMD_FILE_GET_DATA;
                if (answered) break;
                clock.advance(LINK_REPLY_TIMEOUT_MS + 1);
                window.tick();
            }
            EXPECT_TRUE(answered) << "the unit's answer was never taken";
            EXPECT_EQ(shell.transfers().context.active, 1);
            shell.service().stopTransfer();
        }
    }
}

}  // namespace
}  // namespace orlant
