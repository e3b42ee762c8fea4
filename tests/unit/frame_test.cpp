// The packet protocol's frames as bytes: the layout, the checksum and its
// wrap, the frame numbers and their wrap, and the unit's decimal text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/frame.h"

namespace orlant {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Frame, IsSyncHeaderAndPayloadLowByteFirst) {
    struct Case {
        uint16_t command, id;
        std::string payload;
        Bytes wire;
    };
    const Case cases[] = {
        // Asking for the NLEC table: 1 + 0 + 16 + 0 + 1 + 0 + 0x31 = 67.
        {RS232_CMD_NLEC_GET_BEGIN, 1, "1",
         {0x7E, 0x7E, 0x43, 0x00, 0x01, 0x00, 0x10, 0x00, 0x01, 0x00, 0x31}},
        // An empty payload: the header alone is summed, 12 + 3 + 2 = 0x11.
        {RS232_CMD_FILE_SEND_END, 0x0203, "",
         {0x7E, 0x7E, 0x11, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x03, 0x02}},
        // Command 1003's frame; 0x7E inside is just a byte.
        // 6 + 19 + (126 + 126) + (0x31 + 5 * 0x30) = 566 = 0x0236.
        {RS232_CMD_19, 0x7E7E, "100000",
         {0x7E, 0x7E, 0x36, 0x02, 0x06, 0x00, 0x13, 0x00, 0x7E, 0x7E, '1', '0', '0', '0', '0', '0'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildFrame(c.command, c.id, c.payload), c.wire) << c.command;
    }
}

TEST(Frame, TheChecksumKeepsTheLow16BitsOfTheSum) {
    // 300 bytes of 0xFF: 76500 + the header's 0x2C + 0x01 + 0x0B + 0x05 = 76561,
    // which keeps 76561 - 65536 = 11025 = 0x2B11.
    const Bytes payload(300, 0xFF);
    const Bytes frame = BuildFrame(RS232_CMD_FILE_SEND_DATA, 5, payload.data(), 300);
    EXPECT_EQ(FrameChecksum(300, RS232_CMD_FILE_SEND_DATA, 5, payload.data(), payload.size()),
              (76500 + 0x2C + 0x01 + 0x0B + 0x05) % 65536);
    EXPECT_EQ(frame[2], 0x11);
    EXPECT_EQ(frame[3], 0x2B);
    EXPECT_EQ(frame.size(), FRAME_PREFIX_BYTES + 300);
}

TEST(Frame, AHeaderReadsBackAsWritten) {
    const Bytes frame = BuildFrame(RS232_CMD_FILE_GET_BEGIN, 0xBEEF, "4PROG");
    uint8_t header[FRAME_HEADER_BYTES];
    std::copy_n(frame.begin() + 2, FRAME_HEADER_BYTES, header);
    const FrameHeader h = ParseHeader(header);
    EXPECT_EQ(h.length, 5);
    EXPECT_EQ(h.command, RS232_CMD_FILE_GET_BEGIN);
    EXPECT_EQ(h.id, 0xBEEF);
    EXPECT_EQ(h.checksum, FrameChecksum(5, RS232_CMD_FILE_GET_BEGIN, 0xBEEF, frame.data() + 10, 5));
}

TEST(PacketIdsTest, StartAtOneAndWrapAfter65535) {
    PacketIds ids;
    EXPECT_EQ(ids.next(), 1);
    EXPECT_EQ(ids.last(), 1);
    for (int i = 2; i <= 65535; ++i) ids.next();
    EXPECT_EQ(ids.last(), 65535);
    EXPECT_EQ(ids.next(), 0);
    EXPECT_EQ(ids.next(), 1);
}

TEST(DecimalText, ReadsAsTheUnitWritesIt) {
    struct Case {
        std::string text;
        int32_t value;
    };
    const Case cases[] = {
        {"12345", 12345},     {"  42", 42},       {"-7", -7},         {"+8", 8},
        {"65535", 65535},     {"12ab", 12},       {"", 0},            {"abc", 0},
        {"-", 0},             {"\t 3", 3},        {"2147483647", 2147483647},
        {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadDecimal(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
                  c.value)
            << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace orlant
