// What the packet link costs the processor per byte on the wire: frames
// built by the transmitter, taken apart again by the frame receiver, and
// each received frame checked as the dispatcher checks it first (checksum
// as received against checksum computed).
//
// Meant to run under callgrind, which counts instructions exactly, so the
// figure does not depend on the machine's load or clock:
//
//   valgrind --tool=callgrind --toggle-collect='*measuredExchange*'
//            frame_cost PAYLOAD [FRAMES] [CHUNK]
//
// bench/frame_cost.sh does that for 128 and 511 bytes and prints the
// instructions per wire byte. Only measuredExchange() is counted; setting
// up and verifying afterwards are not.
//
// Stop-and-wait: only one frame is on the line at a time, so the receive
// thread never finds the end of one frame and the start of the next in the
// same read. Each frame goes to the receiver in pieces of at most CHUNK
// bytes (default 511, the most the receive thread reads at once); a
// smaller CHUNK shows the cost of a line whose bytes arrive a few at a time.
//
// Run without valgrind it still does the work and checks every frame, and
// prints the wall time per byte, which is only a rough hint.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "link/frame.h"
#include "link/frame_receiver.h"
#include "link/transmitter.h"
#include "platform/clock.h"

using namespace orlant;

namespace {

struct Seen {
    uint16_t command = 0;
    uint16_t id = 0;
    int32_t payloadCount = 0;
};

struct Results {
    std::vector<Seen> frames;  // reserved beforehand: no allocation while counted
    size_t good = 0;
    size_t bad = 0;
};

// Payload bytes of every value, 0x7E included, so the receiver meets sync
// bytes inside payloads as it does in real data.
std::vector<uint8_t> makePayload(size_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t state = 0x2545F491u;
    for (size_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<uint8_t>(state);
    }
    if (n > 2) bytes[n / 2] = bytes[n / 2 + 1] = FRAME_SYNC;
    return bytes;
}

// The counted part: build each frame, hand it to the receiver piece by
// piece; the receiver's sink checks it.
[[gnu::noinline]] void measuredExchange(Transmitter& tx, FrameReceiver& rx, uint16_t command,
                                        const std::vector<uint8_t>& payload, size_t frames,
                                        size_t chunk) {
    const auto length = static_cast<uint16_t>(payload.size());
    for (size_t i = 0; i < frames; ++i) {
        const std::vector<uint8_t>& frame = tx.newFrame(command, payload.data(), length);
        for (size_t off = 0; off < frame.size(); off += chunk) {
            const size_t n = frame.size() - off < chunk ? frame.size() - off : chunk;
            rx.receiveBytes(frame.data() + off, n);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const size_t payloadBytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 511;
    const size_t frames = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
    const size_t chunk = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : RX_CHUNK_MAX;
    if (payloadBytes < 1 || payloadBytes > FRAME_PAYLOAD_MAX - 1 || frames == 0 || chunk == 0) {
        std::fprintf(stderr, "usage: frame_cost PAYLOAD(1-511) [FRAMES] [CHUNK]\n");
        return 2;
    }
    // A file chunk for the short payload, an NLEC line for the long one.
    const uint16_t command = payloadBytes <= 128 ? RS232_CMD_FILE_SEND_DATA : RS232_CMD_NLEC_SEND_LINE;
    const std::vector<uint8_t> payload = makePayload(payloadBytes);

    Results results;
    results.frames.reserve(frames);
    LinkWords words;
    Transmitter tx;
    FrameReceiver rx(words, systemClock(), [&results](const RxPacket& packet) {
        if (packet.checksum == packet.localChecksum) {
            ++results.good;
        } else {
            ++results.bad;
        }
        results.frames.push_back(Seen{packet.command, packet.id, packet.payloadCount});
    });

    const auto start = std::chrono::steady_clock::now();
    measuredExchange(tx, rx, command, payload, frames, chunk);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Every frame came back whole, in order, with a good checksum.
    bool ok = results.good == frames && results.bad == 0 && results.frames.size() == frames;
    for (size_t i = 0; ok && i < frames; ++i) {
        const Seen& s = results.frames[i];
        ok = s.command == command && s.id == static_cast<uint16_t>(i + 1) &&
             s.payloadCount == static_cast<int32_t>(payloadBytes);
    }
    const size_t wireBytes = frames * (FRAME_PREFIX_BYTES + payloadBytes);
    std::printf("payload %zu B, %zu frames, chunks of at most %zu B, %zu wire bytes, "
                "%zu good checksums, %zu bad, %.2f ns per wire byte (wall, rough)\n",
                payloadBytes, frames, chunk, wireBytes, results.good, results.bad,
                seconds * 1e9 / static_cast<double>(wireBytes));
    if (!ok) {
        std::fprintf(stderr, "frame_cost: frames did not come back as sent\n");
        return 1;
    }
    return 0;
}
