// The frames of the readout's packet protocol, as bytes: building one,
// checking one, and the values both sides share. Pure code over bytes: no
// port, no clock, no log.
//
// On the wire (multi-byte fields little-endian):
//
//   7E 7E | checksum:2 | length:2 | command:2 | id:2 | payload:length
//
// The checksum is the 16-bit sum of the six bytes of length, command and id
// and of every payload byte; the sync bytes and the checksum itself are not
// summed. There is no end marker and no escaping: 0x7E may stand anywhere
// after the sync bytes, and only the receiver's state says what a byte is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orlant {

constexpr uint8_t FRAME_SYNC = 0x7E;
// The eight header bytes after the two sync bytes.
constexpr size_t FRAME_HEADER_BYTES = 8;
// Sync and header: where the payload starts.
constexpr size_t FRAME_PREFIX_BYTES = 2 + FRAME_HEADER_BYTES;

// The command codes, by the name each has in the unit's protocol. Codes 0,
// 4, 9, 14, 19 (sent only, by command 1003) and above 23 are unknown when
// received.
enum CommandCode : uint16_t {
    RS232_CMD_BAD_CHECKSUM = 1,
    RS232_RESEND_REMOTE_TIMEOUT = 2,
    RS232_CMD_LOG = 3,
    RS232_CMD_NLEC_SEND_BEGIN = 5,
    RS232_CMD_NLEC_SEND_LINE = 6,
    RS232_CMD_NLEC_SEND_END = 7,
    RS232_CMD_NLEC_SEND_ERROR = 8,
    RS232_CMD_FILE_SEND_BEGIN = 10,
    RS232_CMD_FILE_SEND_DATA = 11,
    RS232_CMD_FILE_SEND_END = 12,
    RS232_CMD_FILE_SEND_ERROR = 13,
    RS232_CMD_FLASH_ERASE_RESULT = 15,
    RS232_CMD_NLEC_GET_BEGIN = 16,
    RS232_CMD_NLEC_GET_LINE = 17,
    RS232_CMD_NLEC_GET_END = 18,
    // Sent by command 1003 with "100000"; what it does is the unit's own.
    RS232_CMD_19 = 19,
    RS232_CMD_FILE_GET_BEGIN = 20,
    RS232_CMD_FILE_GET_DATA = 21,
    RS232_CMD_FILE_GET_END = 22,
    // Taken and ignored when received: no log line, no answer.
    RS232_CMD_23 = 23,
};

// What the link waits for; one shared word (see the transmitter).
enum LinkState : int32_t {
    LINK_IDLE = 0,
    LINK_AWAIT_REPLY = 4,
    LINK_RECEIVING = 5,
};

// The header fields as they stand on the wire.
struct FrameHeader {
    uint16_t checksum = 0;
    uint16_t length = 0;
    uint16_t command = 0;
    uint16_t id = 0;
};

// The sum over length, command, id and the payload, in its low 16 bits.
uint16_t FrameChecksum(uint16_t length, uint16_t command, uint16_t id, const uint8_t* payload,
                       size_t count);

// The whole frame: sync bytes, header with its checksum, payload.
std::vector<uint8_t> BuildFrame(uint16_t command, uint16_t id, const uint8_t* payload,
                                uint16_t length);
std::vector<uint8_t> BuildFrame(uint16_t command, uint16_t id, const std::string& payload);

// The header from its eight bytes as received, byte for byte.
FrameHeader ParseHeader(const uint8_t (&bytes)[FRAME_HEADER_BYTES]);

// The program's frame numbers: one counter for the whole run, moved on
// before each new frame, so the first frame is 1 and 65535 is followed by 0.
// A resend repeats a frame and keeps its number.
class PacketIds {
public:
    uint16_t next() { return ++last_; }
    uint16_t last() const { return last_; }

private:
    uint16_t last_ = 0;
};

// Decimal text from the unit as a number: leading blanks skipped, an
// optional sign, then digits up to the first other character; no digits
// read as 0. A number beyond 32 bits stops at the nearest bound.
int32_t ReadDecimal(const uint8_t* text, size_t count);

}  // namespace orlant
