#include "link/frame_receiver.h"

namespace orlant {

void FrameReceiver::receiveBytes(const uint8_t* bytes, size_t count) {
    // Every chunk, even one of stray bytes, tells the supervisor the line
    // is alive.
    words_.linkState = LINK_RECEIVING;
    words_.lastChunkTick = clock_.tickMs();
    for (size_t i = 0; i < count; ++i) take(bytes[i]);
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
    case RX_PAYLOAD: {
        if (packet_.payloadCount < static_cast<int32_t>(FRAME_PAYLOAD_MAX)) {
            packet_.payload[static_cast<size_t>(packet_.payloadCount)] = byte;
            ++packet_.payloadCount;
        }
        if (packet_.payloadCount < packet_.length) return;
        words_.rxState = RX_WAIT_SYNC1;
        words_.linkState = LINK_IDLE;
        uint32_t sum = packet_.localChecksum;
        for (int32_t i = 0; i < packet_.payloadCount; ++i) {
            sum += packet_.payload[static_cast<size_t>(i)];
        }
        packet_.localChecksum = static_cast<uint16_t>(sum & 0xFFFFu);
        if (sink_) sink_(packet_);
        return;
    }
    default:
        // A word no state writes: hunt again.
        words_.rxState = RX_WAIT_SYNC1;
        return;
    }
}

}  // namespace orlant
