// The bytes the unit sends, in any chunking, through the link's frame
// receiver, every frame dispatched with the service transfers answering,
// from any link state, with the 100 ms tick and the panel's buttons mixed
// in.
//
// The input:
//   byte 0   the link's state at the start (see Start): idle, waiting for
//            the answer to code 19, or one of the seven transfers running
//   byte 1   bit 0 the trace on, bit 1 the sends read empty files, bit 2
//            frames are dispatched while a message box is open, bit 3 the
//            tick goes on while one is open (600 ms a box)
//   then steps, each led by one byte c:
//     00-BF  the unit sends a chunk of c + 1 bytes (the bytes that follow)
//     C0-DF  a chunk of (c - BF) * 16 bytes, up to 512
//     E0-EF  (c & F) * 50 ms pass, then the tick
//     F0     the running transfer's "Stop Transfer" button
//     F1     "Send NLEC" (a halt while anything runs)
//     F2     command 1003, the frame of code 19
//     F3-F9  a transfer's button, NLEC send to program receive, its file
//            dialog answered
//     FA-FF  the same for NLEC send to settings receive, the dialog
//            cancelled
//   (buttons past the eighth are passed over)
//
// Checked after every step: the program writes at most one frame per
// frame received, tick or button; no more frames come out of the receiver
// than the bytes can hold; a button reads "Stop Transfer" exactly while its
// transfer runs. At the end, everything written is whole frames with good
// checksums.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "frame_session.h"
#include "link/frame.h"
#include "platform/ids.h"

namespace {

// Buttons an input may press; later ones are passed over. Each press opens
// a file or two: an input of nothing but presses would only measure the
// file system.
constexpr size_t kPressesMost = 8;

using orlant::fuzz::FrameSession;
using orlant::fuzz::Start;

// A button reads "Stop Transfer" exactly while its transfer runs.
void CheckCaptions(const FrameSession& session) {
    const auto& texts = session.window().texts;
    const bool running = session.context().active != 0;
    for (const auto& [id, text] : texts) {
        const bool stop = text == "Stop Transfer";
        FUZZ_CHECK(!stop || (running && id == session.stopButton()));
    }
    if (running) {
        const auto it = texts.find(session.stopButton());
        FUZZ_CHECK(it != texts.end() && it->second == "Stop Transfer");
    }
}

// Whole frames, one after another, each within the payload limit and with
// the checksum its bytes give.
void CheckWritten(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        FUZZ_CHECK(at + orlant::FRAME_PREFIX_BYTES <= bytes.size());
        FUZZ_CHECK(bytes[at] == orlant::FRAME_SYNC && bytes[at + 1] == orlant::FRAME_SYNC);
        uint8_t header[orlant::FRAME_HEADER_BYTES];
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + orlant::FRAME_PREFIX_BYTES),
                  header);
        const orlant::FrameHeader h = orlant::ParseHeader(header);
        FUZZ_CHECK(h.length <= orlant::FRAME_PAYLOAD_MAX);
        const size_t payload = at + orlant::FRAME_PREFIX_BYTES;
        FUZZ_CHECK(payload + h.length <= bytes.size());
        FUZZ_CHECK(orlant::FrameChecksum(h.length, h.command, h.id, bytes.data() + payload, h.length) ==
              h.checksum);
        at = payload + h.length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = orlant::fuzz::MakeSessionFolder();
    FUZZ_CHECK(!folder.empty());  // no session without its files
    if (size < 2) return 0;
    const auto start = static_cast<Start>(data[0] % static_cast<uint8_t>(Start::Count));
    FrameSession session(folder, start, orlant::fuzz::OptionsFromBits(data[1]));

    size_t presses = 0;
    size_t fed = 0;
    size_t at = 2;
    while (at < size) {
        const uint8_t c = data[at++];
        if (c < 0xE0) {
            const size_t want = c < 0xC0 ? size_t{c} + 1 : size_t{c - 0xBFu} * 16;
            const size_t n = std::min(want, size - at);
            session.unitSends(data + at, n);
            at += n;
            fed += n;
        } else if (c < 0xF0) {
            session.tick(uint32_t{c & 0x0Fu} * 50);
        } else if (presses < kPressesMost) {
            ++presses;
            const int k = c & 0x0F;
            static const int kButtons[] = {orlant::ID_NLEC_SEND_OR_HALT, orlant::ID_NLEC_RECEIVE,
                                           orlant::ID_SEND_BITMAP,       orlant::ID_SEND_SETTINGS,
                                           orlant::ID_SEND_PROGRAM,      orlant::ID_RECEIVE_SETTINGS,
                                           orlant::ID_RECEIVE_PROGRAM};
            if (k == 0) {
                if (session.stopButton() != 0) session.press(session.stopButton());
            } else if (k == 1) {
                session.press(orlant::ID_NLEC_SEND_OR_HALT);
            } else if (k == 2) {
                session.press(orlant::ID_SEND_CODE19);
            } else if (k < 10) {
                session.press(kButtons[k - 3]);
            } else {
                session.press(kButtons[k - 10], true);
            }
        }
        // One frame for the start, then at most one for each button, tick and
        // frame received.
        FUZZ_CHECK(session.writes() <= 1 + presses + session.ticks() + session.dispatched());
        FUZZ_CHECK(session.dispatched() * (orlant::FRAME_PREFIX_BYTES + 1) <= fed);
        CheckCaptions(session);
    }
    CheckWritten(session.written());
    return 0;
}
