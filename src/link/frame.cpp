/*
 * Builds and reads the byte layout of the packet protocol. BuildFrame writes the sync bytes and
 * then the checksum, length, command and id as little-endian words, with the checksum computed
 * first from the same fields and payload. The same FrameChecksum serves the receiver, which calls
 * it with no payload for the header's share. ParseHeader reverses the word layout, and ReadDecimal
 * reads numbers the unit sends as text.
 */
#include "link/frame.h"

#include <algorithm>
#include <limits>

namespace orlant {
namespace {

// Low byte first, as the wire wants.
void putWord(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

uint16_t word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Sums a word's two bytes, not the word itself: 0x0102 gives 3.
uint32_t byteSum(uint16_t value) { return (value & 0xFFu) + (value >> 8); }

}  // namespace

uint16_t FrameChecksum(uint16_t length, uint16_t command, uint16_t id, const uint8_t* payload,
                       size_t count) {
    // A frame with length 0, command 3 and id 1 sums to 0 + 3 + 1 = 4.
    uint32_t sum = byteSum(length) + byteSum(command) + byteSum(id);
    for (size_t i = 0; i < count; ++i) sum += payload[i];
    // Only the low 16 bits are kept, so the sum wraps instead of carrying.
    return static_cast<uint16_t>(sum & 0xFFFFu);
}

std::vector<uint8_t> BuildFrame(uint16_t command, uint16_t id, const uint8_t* payload,
                                uint16_t length) {
    std::vector<uint8_t> frame;
    frame.reserve(FRAME_PREFIX_BYTES + length);
    frame.push_back(FRAME_SYNC);
    frame.push_back(FRAME_SYNC);
    putWord(frame, FrameChecksum(length, command, id, payload, length));
    putWord(frame, length);
    putWord(frame, command);
    putWord(frame, id);
    frame.insert(frame.end(), payload, payload + length);
    return frame;
}

std::vector<uint8_t> BuildFrame(uint16_t command, uint16_t id, const std::string& payload) {
    return BuildFrame(command, id, reinterpret_cast<const uint8_t*>(payload.data()),
                      static_cast<uint16_t>(payload.size()));
}

FrameHeader ParseHeader(const uint8_t (&bytes)[FRAME_HEADER_BYTES]) {
    return FrameHeader{word(bytes), word(bytes + 2), word(bytes + 4), word(bytes + 6)};
}

int32_t ReadDecimal(const uint8_t* text, size_t count) {
    size_t i = 0;
    while (i < count && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < count && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Counted in 64 bits and held at the bound, so no digit string overflows.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Holding the value at 2 147 483 648 keeps any run of digits within 64 bits.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), kLimit);
    }
    // The bound is one past the largest int32, so a negative overflow gives exactly the smallest
    // int32: "-99999999999" reads as -2 147 483 648.
    if (negative) return static_cast<int32_t>(-value);
    // A positive overflow stops one lower, at 2 147 483 647.
    return static_cast<int32_t>(std::min<int64_t>(value, kLimit - 1));
}

}  // namespace orlant
