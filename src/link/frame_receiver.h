// The frame receiver: turns the bytes the unit sends into frames, byte by
// byte, on the receive thread. It judges nothing (checksums, codes and ids
// are the dispatcher's business) and never answers the unit; each complete
// frame goes to the sink with the checksum as received and as computed.
//
// Principles of operation:
// - Four states: hunting for the first sync byte, the second, the eight
//   header bytes, the payload. Sync bytes are sought only between frames;
//   inside a header or payload 0x7E is data.
// - Exactly two sync bytes open a frame, and a frame always takes at least
//   one payload byte (the count is compared after a byte is stored), so a
//   header with length 0 takes the next byte as its payload.
// - The parse state, the link state and the tick of the last chunk are
//   shared words: the window thread's supervisor reads them and may send the
//   receiver back to hunting (reset()); a reset lands at the next byte.
// - A header announcing more than FRAME_PAYLOAD_MAX bytes cannot come from
//   the unit (a damaged length): it is dropped at once and the receiver
//   hunts again, so it never swallows the frames behind it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "link/frame.h"
#include "platform/clock.h"
#include "platform/timing.h"

namespace orlant {

enum RxState : int32_t {
    RX_WAIT_SYNC1 = 0,
    RX_WAIT_SYNC2 = 1,
    RX_HEADER = 2,
    RX_PAYLOAD = 3,
};

// One received frame: the header as received, the checksum computed on
// receipt, and the payload (payloadCount valid bytes, at most 512).
struct RxPacket {
    uint16_t checksum = 0;
    uint16_t length = 0;
    uint16_t command = 0;
    uint16_t id = 0;
    uint16_t localChecksum = 0;
    std::array<uint8_t, FRAME_PAYLOAD_MAX> payload{};
    int32_t payloadCount = 0;
};

// The words the receiver shares with the link supervisor.
struct LinkWords {
    std::atomic<int32_t> linkState{LINK_IDLE};
    std::atomic<int32_t> rxState{RX_WAIT_SYNC1};
    std::atomic<uint32_t> lastChunkTick{0};
};

class FrameReceiver {
public:
    using Sink = std::function<void(const RxPacket&)>;
    FrameReceiver(LinkWords& words, Clock& clock, Sink sink)
        : words_(words), clock_(clock), sink_(std::move(sink)) {}

    // Receive thread: one chunk as the pump read it (any size, even none).
    void receiveBytes(const uint8_t* bytes, size_t count);
    // Any thread: back to hunting; a partial frame is dropped.
    void reset() { words_.rxState = RX_WAIT_SYNC1; }
    // Receive thread: how many more bytes the frame begun needs at the
    // least (its payload counts once its header gives the length); 0
    // between frames.
    size_t bytesToComplete() const;

private:
    void take(uint8_t byte);  // outside the payload
    size_t takePayload(const uint8_t* bytes, size_t count);  // returns how many taken

    LinkWords& words_;
    Clock& clock_;
    Sink sink_;
    RxPacket packet_;  // the working record: receive thread only
    uint8_t header_[FRAME_HEADER_BYTES] = {};
    size_t headerCount_ = 0;
};

}  // namespace orlant
