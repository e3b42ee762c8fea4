// The frame receiver over byte literals: whole frames, frames cut anywhere,
// stray and damaged bytes, 0x7E as data, the length-0 header, the largest
// payload and a damaged length; and the shared words it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/frame_receiver.h"
#include "support/manual_clock.h"

namespace orlant {
namespace {

using Bytes = std::vector<uint8_t>;

// The example frame: command 16, id 1, payload "1".
const Bytes kFrame16 = {0x7E, 0x7E, 0x43, 0x00, 0x01, 0x00, 0x10, 0x00, 0x01, 0x00, 0x31};

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Fixture {
    test::ManualClock clock{5000};
    LinkWords words;
    std::vector<RxPacket> frames;
    FrameReceiver receiver{words, clock, [this](const RxPacket& p) { frames.push_back(p); }};

    // Feeds `bytes` in chunks of `chunk` bytes (0: all at once).
    void feed(const Bytes& bytes, size_t chunk = 0) {
        if (chunk == 0) chunk = bytes.size() == 0 ? 1 : bytes.size();
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            receiver.receiveBytes(bytes.data() + at, std::min(chunk, bytes.size() - at));
        }
    }
};

std::string payloadOf(const RxPacket& p) {
    return std::string(p.payload.begin(), p.payload.begin() + p.payloadCount);
}

TEST(FrameReceiverTest, TheExampleFrameInAnyChunkingGivesOnePacket) {
    for (size_t chunk : {0u, 1u, 2u, 3u, 10u}) {
        SCOPED_TRACE(chunk);
        Fixture f;
        f.feed(kFrame16, chunk);
        ASSERT_EQ(f.frames.size(), 1u);
        const RxPacket& p = f.frames[0];
        EXPECT_EQ(p.checksum, 67);
        EXPECT_EQ(p.length, 1);
        EXPECT_EQ(p.command, RS232_CMD_NLEC_GET_BEGIN);
        EXPECT_EQ(p.id, 1);
        EXPECT_EQ(p.localChecksum, 67);
        EXPECT_EQ(payloadOf(p), "1");
        EXPECT_EQ(f.words.linkState.load(), LINK_IDLE);
        EXPECT_EQ(f.words.rxState.load(), RX_WAIT_SYNC1);
    }
}

// What the receive thread may sleep through: after each byte of a frame,
// exactly the bytes still missing, and nothing between frames, so that a
// sleep never runs past the end of a frame.
TEST(FrameReceiverTest, BytesToCompleteCountsDownToTheFramesLastByte) {
    // Command 21 with a 5-byte payload, and the length-0 frame, which
    // still takes one payload byte.
    const Bytes five = cat({{0x7E, 0x7E, 0, 0, 0x05, 0x00, 0x15, 0x00, 0x02, 0x00},
                            {'a', 'b', 'c', 'd', 'e'}});
    const Bytes empty = {0x7E, 0x7E, 0, 0, 0x00, 0x00, 0x15, 0x00, 0x03, 0x00, 0x00};
    for (const Bytes& frame : {kFrame16, five, empty}) {
        Fixture f;
        EXPECT_EQ(f.receiver.bytesToComplete(), 0u) << "before any byte";
        f.feed({0x55});  // a stray byte before the frame
        EXPECT_EQ(f.receiver.bytesToComplete(), 0u) << "after a stray byte";
        for (size_t i = 0; i < frame.size(); ++i) {
            f.feed({frame[i]});
            // Once the first sync byte is in, the rest of the frame; before
            // the length is known, at least one payload byte.
            const size_t lengthKnownAt = 2 + 4;
            const size_t expected = i + 1 == frame.size() ? 0
                                    : i + 1 < lengthKnownAt ? 2 + 8 + 1 - (i + 1)
                                                            : frame.size() - (i + 1);
            EXPECT_EQ(f.receiver.bytesToComplete(), expected) << "after byte " << i;
        }
        EXPECT_EQ(f.frames.size(), 1u);
    }
}

TEST(FrameReceiverTest, FramesAmongOtherBytes) {
    const Bytes withData = BuildFrame(RS232_CMD_FILE_GET_DATA, 9, std::string("a~~b\x7E", 5));
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<uint16_t> commands;  // of the frames posted, in order
    };
    const Case cases[] = {
        {"two frames in one chunk", cat({kFrame16, withData}), {16, 21}},
        {"stray bytes before", cat({{0x00, 0x41, 0xFF}, kFrame16}), {16}},
        {"a broken sync pair, then the frame", cat({{0x7E, 0x41}, kFrame16}), {16}},
        {"0x7E 0x7E inside the payload is data", withData, {21}},
        // Three sync bytes: the third is the checksum's low byte, the frame
        // is read one byte late, its length reads as 256 and it stays pending.
        {"a third sync byte", cat({{0x7E}, kFrame16}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.feed(c.bytes);
        std::vector<uint16_t> got;
        for (const RxPacket& p : f.frames) {
            got.push_back(p.command);
            EXPECT_EQ(p.checksum, p.localChecksum);
        }
        EXPECT_EQ(got, c.commands);
    }
}

TEST(FrameReceiverTest, ADamagedPayloadIsPostedWithBothChecksums) {
    Bytes damaged = kFrame16;
    damaged.back() = 0x32;
    Fixture f;
    f.feed(damaged);
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0].checksum, 67);
    EXPECT_EQ(f.frames[0].localChecksum, 68);
}

TEST(FrameReceiverTest, ALengthZeroHeaderTakesTheNextByteAsItsPayload) {
    const Bytes empty = BuildFrame(RS232_CMD_FILE_GET_END, 3, "");
    Fixture f;
    f.feed(cat({empty, kFrame16}));
    ASSERT_GE(f.frames.size(), 1u);
    const RxPacket& p = f.frames[0];
    EXPECT_EQ(p.payloadCount, 1);
    EXPECT_EQ(p.payload[0], 0x7E);
    EXPECT_EQ(p.localChecksum, p.checksum + 0x7E);
    // The next frame lost its first sync byte; its second is taken for a
    // first, so it is not found where it stands.
    EXPECT_EQ(f.frames.size(), 1u);
}

TEST(FrameReceiverTest, TheLargestPayloadFillsTheRecordAndALargerOneIsDropped) {
    const Bytes full(FRAME_PAYLOAD_MAX, 0xA5);
    Fixture f;
    f.feed(BuildFrame(RS232_CMD_FILE_GET_DATA, 1, full.data(), FRAME_PAYLOAD_MAX));
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0].payloadCount, static_cast<int32_t>(FRAME_PAYLOAD_MAX));
    EXPECT_EQ(f.frames[0].checksum, f.frames[0].localChecksum);

    // A damaged length of 513: the header is dropped and the frame behind it
    // is still found.
    const Bytes tooLong(FRAME_PAYLOAD_MAX + 1, 0x00);
    Bytes oversized = BuildFrame(RS232_CMD_FILE_GET_DATA, 2, tooLong.data(), FRAME_PAYLOAD_MAX + 1);
    oversized.resize(FRAME_PREFIX_BYTES);  // only its header arrives
    f.frames.clear();
    f.feed(cat({oversized, kFrame16}));
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0].command, RS232_CMD_NLEC_GET_BEGIN);
}

TEST(FrameReceiverTest, EveryChunkMarksTheLinkReceivingAndItsTick) {
    Fixture f;
    f.feed({0x00, 0x01});  // nothing but stray bytes
    EXPECT_EQ(f.words.linkState.load(), LINK_RECEIVING);
    EXPECT_EQ(f.words.lastChunkTick.load(), 5000u);
    f.clock.advance(250);
    f.feed({0x7E});
    EXPECT_EQ(f.words.lastChunkTick.load(), 5250u);
    f.feed({0x41});  // a failed sync pair
    EXPECT_EQ(f.words.linkState.load(), LINK_IDLE);
    EXPECT_EQ(f.words.rxState.load(), RX_WAIT_SYNC1);
}

TEST(FrameReceiverTest, AResetDropsAPartialFrame) {
    Fixture f;
    f.feed(Bytes(kFrame16.begin(), kFrame16.begin() + 6));
    EXPECT_EQ(f.words.rxState.load(), RX_HEADER);
    f.receiver.reset();  // the supervisor's byte-gap timeout
    f.feed(Bytes(kFrame16.begin() + 6, kFrame16.end()));
    EXPECT_TRUE(f.frames.empty());
    f.feed(kFrame16);
    EXPECT_EQ(f.frames.size(), 1u);
}

}  // namespace
}  // namespace orlant
