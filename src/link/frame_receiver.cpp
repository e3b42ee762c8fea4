#include "link/frame_receiver.h"

#include <algorithm>

namespace orlant {

void FrameReceiver::receiveBytes(const uint8_t* bytes, size_t count) {
    // Every chunk, even one of stray bytes, tells the supervisor the line
    // is alive.
    words_.linkState = LINK_RECEIVING;
    words_.lastChunkTick = clock_.tickMs();
    size_t i = 0;
    while (i < count) {
        if (words_.rxState.load() == RX_PAYLOAD) {
            i += takePayload(bytes + i, count - i);
        } else {
            take(bytes[i++]);
        }
    }
}

size_t FrameReceiver::bytesToComplete() const {
    // A frame takes at least one payload byte, even when its length is 0.
    switch (words_.rxState.load()) {
    case RX_WAIT_SYNC2: return 1 + FRAME_HEADER_BYTES + 1;
    case RX_HEADER: {
        size_t payload = 1;
        // The length follows the checksum, low byte first.
        if (headerCount_ >= 4) payload = std::max<size_t>(header_[2] | header_[3] << 8, 1);
        return FRAME_HEADER_BYTES - headerCount_ + payload;
    }
    case RX_PAYLOAD:
        return std::max<size_t>(packet_.length, 1) - static_cast<size_t>(packet_.payloadCount);
    default: return 0;
    }
}

// The payload is taken in runs, copied and summed in one pass: it is most
// of what the unit sends. A reset from the supervisor lands at the end of
// the run, microseconds later; it comes only after 100 ms of silence.
size_t FrameReceiver::takePayload(const uint8_t* bytes, size_t count) {
    // A frame takes at least one payload byte, even when its length is 0;
    // the header has already refused lengths beyond the record.
    const size_t wanted = std::max<size_t>(packet_.length, 1);
    const size_t have = static_cast<size_t>(packet_.payloadCount);
    const size_t n = std::min(wanted - have, count);
    uint8_t* out = packet_.payload.data() + have;
    uint32_t sum = packet_.localChecksum;
    for (size_t k = 0; k < n; ++k) {
        out[k] = bytes[k];
        sum += bytes[k];
    }
    packet_.localChecksum = static_cast<uint16_t>(sum & 0xFFFFu);
    packet_.payloadCount = static_cast<int32_t>(have + n);
    if (have + n == wanted) {
        words_.rxState = RX_WAIT_SYNC1;
        words_.linkState = LINK_IDLE;
        if (sink_) sink_(packet_);
    }
    return n;
}

void FrameReceiver::take(uint8_t byte) {
    switch (words_.rxState.load()) {
    case RX_WAIT_SYNC1:
        if (byte == FRAME_SYNC) words_.rxState = RX_WAIT_SYNC2;
        return;
    case RX_WAIT_SYNC2:
        if (byte == FRAME_SYNC) {
            headerCount_ = 0;
            words_.rxState = RX_HEADER;
        } else {
            // The byte is dropped, not taken again as a first sync byte.
            words_.rxState = RX_WAIT_SYNC1;
            words_.linkState = LINK_IDLE;
        }
        return;
    case RX_HEADER: {
        header_[headerCount_++] = byte;
        if (headerCount_ < FRAME_HEADER_BYTES) return;
        const FrameHeader h = ParseHeader(header_);
        if (h.length > FRAME_PAYLOAD_MAX) {
            words_.rxState = RX_WAIT_SYNC1;
            words_.linkState = LINK_IDLE;
            return;
        }
        packet_ = RxPacket{};
        packet_.checksum = h.checksum;
        packet_.length = h.length;
        packet_.command = h.command;
        packet_.id = h.id;
        // The header's share of the sum: length, command and id.
        packet_.localChecksum = FrameChecksum(h.length, h.command, h.id, nullptr, 0);
        words_.rxState = RX_PAYLOAD;
        return;
    }
    default:
        // A word no state writes: hunt again.
        words_.rxState = RX_WAIT_SYNC1;
        return;
    }
}

}  // namespace orlant
