// The packet link through the shell, over a fake port and a manual clock:
// frames written and resent byte for byte, the reply and byte-gap timeouts
// on the tick, the give-up, the wait for an answer surviving the unit's log
// texts, and every code of the dispatcher's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ids.h"
#include "support/shell_fixture.h"
#include "support/test_files.h"

namespace orlant {
namespace {

using test::Packet;
using test::ShellFixture;

// The 16-bit frame checksum for a payload, code and id, used to build the expected log and trace
// lines.
uint16_t Sum(uint16_t code, uint16_t id, const std::string& payload) {
    return FrameChecksum(static_cast<uint16_t>(payload.size()), code, id,
                         reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}

class PacketLinkTest : public ShellFixture {
protected:
    // The caption set here is the one BeginTransfer saves and the give-up puts back.
    void SetUp() override {
        start();
        window.boxAnswers.clear();
        shell.controls().setText(ID_NLEC_SEND_OR_HALT, "Send NLEC");
    }
    TransferServices services() {
        return {window,        shell.log(),       shell.controls(), clock,
                shell.strip(), shell.transfers(), desktop};
    }
    // A transfer as the service commands start one, on the NLEC send button.
    void beginTransfer(TransferReporter reporter = TransferReporter::NlecReporter) {
        TransferServices s = services();
        // The strip must exist before the transfer starts; the give-up test expects it hidden
        // afterwards.
        shell.strip().create(100, StripRange::Full);
        BeginTransfer(s, ID_NLEC_SEND_OR_HALT, reporter);
    }
    // Counts the copies only when everything written is whole repeats of `frame`; any other byte,
    // or a partial copy, gives 0. For example, an 8-byte frame written twice gives 16 bytes and a
    // result of 2.
    size_t copiesWritten(const std::vector<uint8_t>& frame) {
        const std::vector<uint8_t> all = com1->written();
        if (all.size() % frame.size() != 0) return 0;
        for (size_t at = 0; at < all.size(); at += frame.size()) {
            if (!std::equal(frame.begin(), frame.end(), all.begin() + at)) return 0;
        }
        return all.size() / frame.size();
    }
    // The unit's bytes, through the receive thread, until `handled` shows
    // the window has dealt with the frame they complete.
    void unitSends(const std::vector<uint8_t>& bytes, const std::function<bool()>& handled) {
        // The bytes go in through the fake port, so the receive thread parses them and the window
        // thread dispatches them; pumping stops once `handled` holds, and the assertion fails if
        // it never does.
        com1->receive(bytes);
        ASSERT_TRUE(window.pumpUntil(handled));
    }
    size_t countLog(const std::string& line) {
        return std::count(window.log.begin(), window.log.end(), line);
    }
};

// Id 1 is the id of the link's first frame, as the LAST COMMAND line below also shows.
const std::vector<uint8_t> kNlecGet = BuildFrame(RS232_CMD_NLEC_GET_BEGIN, 1, "1");

TEST_F(PacketLinkTest, TheReplyTimeoutFiresOnlyPast500MsFromTheWrittenFrame) {
    beginTransfer();
    shell.link().sendPacket(RS232_CMD_NLEC_GET_BEGIN, "1");
    // The fake port records a drain last, so the reply timeout starts only after the frame has
    // left.
    EXPECT_EQ(com1->events().back(), "drain") << "the timeout counts once the frame has left";
    // At exactly 500 ms nothing is resent; the next millisecond brings the resend, so the timeout
    // is strictly past 500.
    clock.advance(500);
    window.tick();
    EXPECT_EQ(copiesWritten(kNlecGet), 1u);
    EXPECT_EQ(window.status, "Elapsed Time: 0   Retry Count: 0  ");
    clock.advance(1);
    window.tick();
    EXPECT_EQ(copiesWritten(kNlecGet), 2u) << "resent byte for byte";
    EXPECT_TRUE(window.logged("WM_TIMER1 calling RS232_ResendPacket"));
    // The status line was written before the resend; the next tick shows it.
    EXPECT_EQ(window.status, "Elapsed Time: 0   Retry Count: 0  ");
    // 1000 ms more gives one whole elapsed second, with the single resend counted.
    clock.advance(1000);
    window.tick();
    EXPECT_EQ(window.status, "Elapsed Time: 1   Retry Count: 1  ");
}

TEST_F(PacketLinkTest, ASilentUnitGetsSixResendsThenTheTransferIsGivenUp) {
    window.texts.clear();
    beginTransfer();
    shell.link().sendPacket(RS232_CMD_NLEC_GET_BEGIN, "1");
    // Seven timeouts of 501 ms: the first six each resend (one frame plus six copies makes 7), and
    // the seventh gives up instead.
    for (int i = 0; i < 7; ++i) {
        clock.advance(501);
        window.tick();
    }
    EXPECT_EQ(copiesWritten(kNlecGet), 7u);
    const TransferContext& c = shell.transfers().context;
    EXPECT_EQ(c.active, 0);
    EXPECT_EQ(c.retryCount, 6);
    EXPECT_FALSE(window.stripShown);
    EXPECT_EQ(window.texts[ID_NLEC_SEND_OR_HALT], "Send NLEC") << "the caption is put back";
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Nlec transfer failure. Retry count exceeded.");
    EXPECT_EQ(window.boxes[0].caption, WindowTitle);
    EXPECT_EQ(window.beeps, 2) << "the give-up's beep and the reporter's";
    EXPECT_TRUE(window.logged("Nlec transfer failure. Retry count exceeded."));
    // No transfer: no more timeouts, whatever the link waits for.
    clock.advance(5000);
    window.tick();
    EXPECT_EQ(copiesWritten(kNlecGet), 7u);
    EXPECT_EQ(window.status, "");
}

TEST_F(PacketLinkTest, BytesThatStopInsideAFrameAreDroppedAfter100Ms) {
    std::string answered;
    beginTransfer();
    shell.link().sendPacket(RS232_CMD_NLEC_GET_BEGIN, "1");
    const std::vector<uint8_t> answer = BuildFrame(RS232_CMD_NLEC_GET_BEGIN, 1, "12");
    // The receive thread's sleep through the rest of the frame's line time
    // must not move the clock the 100 ms are counted on.
    clock.holdTime = true;
    // The first six bytes of the answer leave the link in the middle of a frame.
    com1->receive({answer.begin(), answer.begin() + 6});
    ASSERT_TRUE(window.pumpUntil([&] { return shell.link().words().linkState == LINK_RECEIVING; }));
    clock.holdTime = false;
    // As with the reply timeout, 100 ms exactly does nothing and 101 ms brings the resend, this
    // time from the second timer.
    clock.advance(100);
    window.tick();
    EXPECT_EQ(copiesWritten(kNlecGet), 1u);
    clock.advance(1);
    window.tick();
    EXPECT_TRUE(window.logged("WM_TIMER2 calling RS232_ResendPacket"));
    EXPECT_EQ(copiesWritten(kNlecGet), 2u);
    // The partial frame is gone: the whole answer now arrives as one frame.
    shell.dispatcher().handle(RS232_CMD_NLEC_GET_BEGIN, [&](const RxPacket& p) {
        answered = std::string(reinterpret_cast<const char*>(p.payload.data()), p.payloadCount);
    });
    unitSends(answer, [&] { return !answered.empty(); });
    EXPECT_EQ(answered, "12");
    EXPECT_FALSE(window.logged("Receive Packet has bad checksum."));
    // The byte-gap resend counts as the transfer's one retry.
    EXPECT_EQ(shell.transfers().context.retryCount, 1);
}

TEST_F(PacketLinkTest, TheUnitsLogTextDoesNotEndTheWaitForTheAnswer) {
    beginTransfer();
    shell.link().sendPacket(RS232_CMD_NLEC_GET_BEGIN, "1");
    clock.advance(300);
    // The log line carries the checksum twice, as received and as computed; here both are the
    // same.
    const std::string sum = std::to_string(Sum(RS232_CMD_LOG, 9, "booting"));
    const std::string logLine = "LOG:  Id=9, Cmd=3, cs=" + sum + "," + sum + ", len=7,  buf(7)=booting";
    unitSends(BuildFrame(RS232_CMD_LOG, 9, "booting"), [&] { return window.logged(logLine); });
    // 300 plus 201 puts the tick 501 ms after the frame left, past the reply timeout.
    clock.advance(201);  // 501 ms after our frame left
    window.tick();
    EXPECT_EQ(copiesWritten(kNlecGet), 2u) << "the lost answer is still resent";
    // The answer itself ends the wait.
    bool answered = false;
    shell.dispatcher().handle(RS232_CMD_NLEC_GET_BEGIN, [&](const RxPacket&) { answered = true; });
    // Any id is taken for the answer; once it has arrived, two more seconds bring no resend.
    unitSends(BuildFrame(RS232_CMD_NLEC_GET_BEGIN, 10, "3"), [&] { return answered; });
    clock.advance(2000);
    window.tick();
    EXPECT_EQ(copiesWritten(kNlecGet), 2u);
}

TEST_F(PacketLinkTest, ResendRequestsOutsideATransferAreHonouredButNeverTimeOut) {
    // With nothing sent yet a resend request writes nothing and counts no retry.
    shell.link().resendPacket(REMOTE_CHECKSUM);  // nothing sent yet: nothing to repeat
    EXPECT_TRUE(com1->written().empty());
    EXPECT_EQ(shell.transfers().context.retryCount, 0);
    shell.onCommand(ID_SEND_CODE19);
    const std::vector<uint8_t> code19 = BuildFrame(RS232_CMD_19, 1, "100000");
    // The unit's bad-checksum complaint makes the link repeat the code 19 frame. No transfer is
    // running, so no timeout follows even after ten seconds.
    unitSends(BuildFrame(RS232_CMD_BAD_CHECKSUM, 1, "1"),
              [&] { return window.logged("ERROR RS232_CMD_BAD_CHECKSUM: "); });
    EXPECT_EQ(copiesWritten(code19), 2u);
    EXPECT_TRUE(window.logged("ERROR RS232_CMD_BAD_CHECKSUM: "));
    clock.advance(10000);
    window.tick();
    EXPECT_EQ(copiesWritten(code19), 2u);
    EXPECT_EQ(window.status, "");
}

// Each code the dispatcher handles itself, with a good checksum.
TEST_F(PacketLinkTest, TheDispatchersOwnCodes) {
    // A frame must be sent first so that complaints and damaged frames have something to resend.
    shell.link().sendPacket(RS232_CMD_NLEC_GET_BEGIN, "1");
    struct Case {
        RxPacket packet;
        std::vector<std::string> log;
        std::vector<std::string> boxes;
        size_t resends;
    };
    // A header of length 0 takes one byte all the same: the text is empty.
    RxPacket emptyErase = Packet(RS232_CMD_FLASH_ERASE_RESULT, "");
    emptyErase.payload[0] = '0';
    emptyErase.payloadCount = 1;
    emptyErase.localChecksum = static_cast<uint16_t>(emptyErase.localChecksum + '0');
    emptyErase.checksum = emptyErase.localChecksum;
    const std::vector<Case> cases = {
        {Packet(RS232_CMD_BAD_CHECKSUM, "1"), {"ERROR RS232_CMD_BAD_CHECKSUM: "}, {}, 1},
        {Packet(RS232_RESEND_REMOTE_TIMEOUT, "1"), {"ERROR RS232_RESEND_REMOTE_TIMEOUT: "}, {}, 1},
        {Packet(RS232_CMD_LOG, "hi"),
         {"LOG:  Id=7, Cmd=3, cs=" + std::to_string(Sum(3, 7, "hi")) + "," +
          std::to_string(Sum(3, 7, "hi")) + ", len=2,  buf(2)=hi"},
         {},
         0},
        {Packet(RS232_CMD_FLASH_ERASE_RESULT, "0"), {}, {"Flash erase successful."}, 0},
        {Packet(RS232_CMD_FLASH_ERASE_RESULT, "00"), {}, {"Flash erase failure: 00"}, 0},
        {emptyErase, {}, {"Flash erase failure: "}, 0},
        {Packet(RS232_CMD_23, "anything"), {}, {}, 0},
        // A damaged frame of any code is only answered by a resend.
        {Packet(RS232_CMD_FILE_GET_END, "1", 7, true), {"Receive Packet has bad checksum."}, {}, 1},
        {Packet(RS232_CMD_FLASH_ERASE_RESULT, "0", 7, true),
         {"Receive Packet has bad checksum."}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet.command);
        window.log.clear();
        window.boxes.clear();
        // Resends are counted as the copies of the NLEC frame written during this dispatch alone.
        const size_t before = copiesWritten(kNlecGet);
        shell.dispatcher().dispatch(c.packet);
        EXPECT_EQ(window.log, c.log);
        std::vector<std::string> boxes;
        for (const test::BoxCall& b : window.boxes) {
            boxes.push_back(b.text);
            EXPECT_EQ(b.caption, WindowTitle);
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(copiesWritten(kNlecGet) - before, c.resends);
    }
}

TEST_F(PacketLinkTest, UnknownCodesLogTheFrameAndTheLastCommand) {
    shell.link().sendPacket(RS232_CMD_NLEC_GET_BEGIN, "1");
    // Each of these codes gets the two-line report, and none of them causes a resend.
    for (uint16_t code : {0, 4, 9, 14, 19, 24, 1000, 65535}) {
        SCOPED_TRACE(code);
        window.log.clear();
        const RxPacket p = Packet(code, "x");
        shell.dispatcher().dispatch(p);
        ASSERT_EQ(window.log.size(), 2u);
        EXPECT_EQ(window.log[0].rfind("ERROR Unknown Command:  Id=7, Cmd=" + std::to_string(code), 0), 0u)
            << window.log[0];
        // The last command is the NLEC frame sent above: code 16 with id 1 and checksum 67, not
        // resent.
        EXPECT_EQ(window.log[1], "LAST COMMAND: Resend=0, Id=1, Cmd=16, cs=67, buf(1)=1, cause=Unknown");
    }
    EXPECT_EQ(copiesWritten(kNlecGet), 1u);
}

TEST_F(PacketLinkTest, TheTraceShowsEachFrameDecoded) {
    shell.pump().setTrace(true);
    shell.link().sendPacket(RS232_CMD_NLEC_GET_BEGIN, "1");
    EXPECT_TRUE(window.logged("FRAME OUT: Cmd=16, Id=1, len=1, cs=67"));
    shell.link().resendPacket(REMOTE_TIMEOUT);
    EXPECT_TRUE(window.logged("FRAME OUT: Cmd=16, Id=1, len=1, cs=67 (resend)"));
    // The damaged frame's trace shows the received checksum, one above the computed one, then the
    // computed one.
    shell.dispatcher().dispatch(Packet(RS232_CMD_23, "1", 4, true));
    const uint16_t cs = Sum(RS232_CMD_23, 4, "1");
    EXPECT_TRUE(window.logged("FRAME IN: Cmd=23, Id=4, len=1, cs=" + std::to_string(cs + 1) + "," +
                       std::to_string(cs) + " (bad checksum)"));
}

// ---------------------------------------------------------------------------

TEST(TransferReporters, EveryTextOfBothReporters) {
    struct Case {
        TransferReporter reporter;
        ReportSlot slot;
        int32_t kind;
        const char* passed;
        const char* shown;
    };
    using R = TransferReporter;
    using S = ReportSlot;
    // NlecReporter shows the passed text except on a retry failure. FileReporter picks its text by
    // file kind, and the table shows kinds 77 and 0 falling to the binary texts.
    const Case cases[] = {
        {R::NlecReporter, S::RetryFailure, FILE_KIND_BITMAP, "Retry Error.",
         "Nlec transfer failure. Retry count exceeded."},
        {R::FileReporter, S::RetryFailure, FILE_KIND_BITMAP, "Retry Error.",
         "Binary Test transfer failure. Retry count exceeded."},
        {R::NlecReporter, S::ReceiveComplete, FILE_KIND_PROGRAM, "Transfer complete.",
         "Transfer complete."},
        {R::NlecReporter, S::Failure, FILE_KIND_PROGRAM, "Transfer error.", "Transfer error."},
        {R::FileReporter, S::ReceiveComplete, FILE_KIND_BITMAP, "Transfer complete.",
         "Bitmap Transfer sucessfully completed."},
        {R::FileReporter, S::SendComplete, FILE_KIND_SETTINGS, "Transfer complete.",
         "Transfer of settings sucessfully completed."},
        {R::FileReporter, S::SendComplete, FILE_KIND_PROGRAM, "Transfer complete.",
         "Transfer of program sucessfully completed."},
        {R::FileReporter, S::SendComplete, FILE_KIND_BINARY, "Transfer complete.",
         "Binary Transfer sucessfully completed."},
        {R::FileReporter, S::ReceiveComplete, 77, "Transfer complete.",
         "Binary Transfer sucessfully completed."},
        {R::FileReporter, S::Failure, FILE_KIND_BITMAP, "Transfer error.", "Bitmap transfer failure."},
        {R::FileReporter, S::Failure, FILE_KIND_SETTINGS, "Transfer error.",
         "Settings transfer failure."},
        {R::FileReporter, S::Failure, FILE_KIND_PROGRAM, "Transfer error.", "Program transfer failure."},
        {R::FileReporter, S::Failure, 0, "Transfer error.", "Binary Test transfer failure."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReporterMessage(c.reporter, c.slot, c.kind, c.passed), c.shown) << c.shown;
    }
}

TEST_F(PacketLinkTest, ReportingBeforeAnyTransferShowsThePassedTextWithoutABeep) {
    TransferServices s = services();
    // No transfer has begun, so no reporter is chosen: the passed text is logged and boxed without
    // a beep.
    Report(s, ReportSlot::ReceiveComplete, "Transfer complete.");
    EXPECT_EQ(window.beeps, 0);
    EXPECT_EQ(window.log.back(), "Transfer complete.");
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Transfer complete.");
    // After a transfer its reporter speaks, with its beep.
    shell.transfers().file.kind = FILE_KIND_SETTINGS;
    beginTransfer(TransferReporter::FileReporter);
    Report(s, ReportSlot::Failure, "Transfer error.");
    EXPECT_EQ(window.beeps, 1);
    EXPECT_EQ(window.boxes.back().text, "Settings transfer failure.");
}

TEST_F(PacketLinkTest, BeginTransferSwapsTheCaptionAndKeepsTheOldOne) {
    clock.advance(12345);
    beginTransfer();
    const TransferContext& c = shell.transfers().context;
    EXPECT_EQ(c.active, 1);
    EXPECT_EQ(c.startTick, 12345u);
    EXPECT_EQ(c.savedCaption, "Send NLEC");
    EXPECT_EQ(window.texts[ID_NLEC_SEND_OR_HALT], "Stop Transfer");
    // A start on a button that already reads "Stop Transfer" keeps that.
    beginTransfer();
    EXPECT_EQ(c.savedCaption, "Stop Transfer");
    // The transfer started at tick 12345. 2999 ms later, ElapsedSeconds gives 2, so part of a
    // second is dropped.
    clock.advance(2999);
    EXPECT_EQ(ElapsedSeconds(services()), 2u);
}

}  // namespace
}  // namespace orlant
