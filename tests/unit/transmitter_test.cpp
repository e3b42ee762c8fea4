// The transmitter's bookkeeping and the supervisor's decisions: resends
// byte for byte, the give-up at the seventh request, the count starting
// again for a newer frame, the timeouts (strictly more, across the tick's
// wrap) and the exact log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/transmitter.h"

namespace orlant {
namespace {

TEST(TransmitterTest, AResendIsTheFrameByteForByte) {
    Transmitter tx;
    const std::vector<uint8_t> first = tx.newFrame(RS232_CMD_NLEC_GET_BEGIN, "1");
    EXPECT_EQ(first, BuildFrame(RS232_CMD_NLEC_GET_BEGIN, 1, "1"));
    auto again = tx.resend(LOCAL_TIMEOUT);
    ASSERT_FALSE(again.giveUp);
    ASSERT_NE(again.bytes, nullptr);
    EXPECT_EQ(*again.bytes, first);
    // The next new frame is numbered on and takes the old one's place.
    EXPECT_EQ(tx.newFrame(RS232_CMD_FILE_SEND_END, ""), BuildFrame(RS232_CMD_FILE_SEND_END, 2, ""));
}

TEST(TransmitterTest, SixResendsThenTheSeventhRequestGivesUpUntilANewFrame) {
    Transmitter tx;
    tx.newFrame(RS232_CMD_FILE_GET_DATA, "1");
    for (int i = 1; i <= LINK_MAX_RESENDS; ++i) {
        EXPECT_FALSE(tx.resend(REMOTE_TIMEOUT).giveUp) << "resend " << i;
    }
    EXPECT_TRUE(tx.resend(REMOTE_TIMEOUT).giveUp);
    EXPECT_TRUE(tx.resend(REMOTE_TIMEOUT).giveUp) << "a further request gives up again";
    tx.newFrame(RS232_CMD_FILE_GET_DATA, "3");
    EXPECT_FALSE(tx.resend(LOCAL_CHECKSUM).giveUp) << "a newer frame starts its count at 0";
}

TEST(TransmitterTest, AFrameWhoseIdCameRoundAgainGetsAllItsResends) {
    Transmitter tx;
    tx.newFrame(RS232_CMD_FILE_GET_DATA, "1");  // id 1
    for (int i = 1; i <= LINK_MAX_RESENDS; ++i) tx.resend(REMOTE_TIMEOUT);
    // 65536 frames later the counter gives out id 1 again.
    for (int i = 0; i < 65536; ++i) tx.newFrame(RS232_CMD_FILE_GET_DATA, "1");
    ASSERT_EQ(tx.header().id, 1);
    for (int i = 1; i <= LINK_MAX_RESENDS; ++i) {
        EXPECT_FALSE(tx.resend(REMOTE_TIMEOUT).giveUp) << "resend " << i << " of the new frame";
    }
}

TEST(TransmitterTest, AResendBeforeAnyFrameWritesNothingAndNeverGivesUp) {
    Transmitter tx;
    for (int i = 0; i < 10; ++i) {
        const auto request = tx.resend(LOCAL_CHECKSUM);
        EXPECT_FALSE(request.giveUp);
        EXPECT_EQ(request.bytes, nullptr);
    }
}

TEST(TransmitterTest, TheLastCommandLine) {
    Transmitter tx;
    tx.newFrame(RS232_CMD_NLEC_GET_BEGIN, "1");
    EXPECT_EQ(tx.lastCommandLine(),
              "LAST COMMAND: Resend=0, Id=1, Cmd=16, cs=67, buf(1)=1, cause=Unknown");
    tx.resend(REMOTE_CHECKSUM);
    EXPECT_EQ(tx.lastCommandLine(),
              "LAST COMMAND: Resend=1, Id=1, Cmd=16, cs=67, buf(1)=1, cause=REMOTE_CHECKSUM");
    // An empty payload prints nothing; the cause is the last resend's, of any frame.
    tx.newFrame(RS232_CMD_FILE_SEND_END, "");
    EXPECT_EQ(tx.lastCommandLine(),
              "LAST COMMAND: Resend=0, Id=2, Cmd=12, cs=14, buf(0)=, cause=REMOTE_CHECKSUM");
}

TEST(LinkSupervisor, TimesOutOnlyPastTheLimitAndAcrossTheWrap) {
    struct Case {
        int32_t link;
        uint32_t now, sent, chunk;
        LinkTimeout expected;
    };
    const uint32_t wrap = 0xFFFFFF00u;  // 256 ms before the tick count wraps
    const Case cases[] = {
        {LINK_AWAIT_REPLY, 10500, 10000, 0, LinkTimeout::None},  // exactly 500 ms
        {LINK_AWAIT_REPLY, 10501, 10000, 0, LinkTimeout::Reply},
        {LINK_RECEIVING, 10100, 0, 10000, LinkTimeout::None},  // exactly 100 ms
        {LINK_RECEIVING, 10101, 0, 10000, LinkTimeout::ByteGap},
        {LINK_IDLE, 99999, 0, 0, LinkTimeout::None},
        {LINK_AWAIT_REPLY, wrap + 501, wrap, 0, LinkTimeout::Reply},  // now has wrapped
        {LINK_AWAIT_REPLY, wrap + 400, wrap, 0, LinkTimeout::None},
        {LINK_RECEIVING, wrap + 101, 0, wrap, LinkTimeout::ByteGap},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SuperviseLink(c.link, c.now, c.sent, c.chunk), c.expected)
            << c.link << " " << c.now;
    }
    EXPECT_STREQ(LinkTimeoutLine(LinkTimeout::Reply), "WM_TIMER1 calling RS232_ResendPacket");
    EXPECT_STREQ(LinkTimeoutLine(LinkTimeout::ByteGap), "WM_TIMER2 calling RS232_ResendPacket");
}

TEST(LinkLines, StatusAndReceivedFrame) {
    EXPECT_EQ(TransferStatusLine(12, 3), "Elapsed Time: 12   Retry Count: 3  ");
    RxPacket p;
    p.id = 7;
    p.command = RS232_CMD_LOG;
    p.checksum = 300;
    p.localChecksum = 301;
    p.length = 5;
    std::memcpy(p.payload.data(), "hello", 5);
    p.payloadCount = 5;
    EXPECT_EQ(RxPacketLine("LOG: ", p), "LOG:  Id=7, Cmd=3, cs=300,301, len=5,  buf(5)=hello");
}

}  // namespace
}  // namespace orlant
