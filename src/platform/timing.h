// Every timing, limit and size of the program, each named once, with the
// reason in the unit's terms. Whatever waits, retries or cuts data into
// pieces takes its number from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orlant {

// --- line speeds --------------------------------------------------------------

// The speed of the framed protocol and of every port when it opens; raw
// operations go back to it when they end.
constexpr uint32_t FRAME_BAUD = 38400;
// The two speeds the unit's bootloader menu offers for an image.
constexpr uint32_t DOWNLOAD_BAUD_FAST = 115200;
constexpr uint32_t DOWNLOAD_BAUD_SLOW = 57600;
// The erase handshake runs at the bootloader's fast speed.
constexpr uint32_t ERASE_BAUD = 115200;
// Bit times one byte takes on the unit's line (8O1): start, 8 data bits,
// parity, stop.
constexpr uint32_t LINE_BITS_PER_BYTE = 11;
// The milliseconds `bytes` take on the line at `baud` (rounded down).
constexpr uint64_t LineMs(uint64_t bytes, uint32_t baud) {
    return bytes * LINE_BITS_PER_BYTE * 1000 / (baud > 0 ? baud : 1);
}
// The same in microseconds, for waits that must not round to milliseconds.
constexpr uint64_t LineUs(uint64_t bytes, uint32_t baud) {
    return bytes * LINE_BITS_PER_BYTE * 1000000 / (baud > 0 ? baud : 1);
}

// --- the window -----------------------------------------------------------------

// The timer that watches CTS and supervises the link. The unit holds each
// line state far longer than this.
constexpr int TICK_MS = 100;
// Around closing a port on a port change: lets the receive thread leave
// its wait before the device goes, and the driver settle before the next
// open.
constexpr uint32_t PORT_CHANGE_PAUSE_MS = 250;

// --- the serial link ------------------------------------------------------------

// A write waits at most this long for the driver to take more bytes. A unit
// that holds the line (or a far end that never reads) must not keep a
// writer inside the driver for ever: the writer gets back what was taken
// and decides itself how long to keep trying.
constexpr uint32_t SERIAL_WRITE_WAIT_MS = 1000;
// The receive thread drains received bytes in chunks of at most this many,
// one byte less than a frame's largest payload.
constexpr size_t RX_CHUNK_MAX = 511;
// With no port open, the receive thread looks for one this often.
constexpr uint32_t RX_IDLE_MS = 500;
// Inside a frame the receive thread sleeps through the line time of the
// bytes still to come instead of waking for each one, but for the last
// RX_NAP_SPARE_BYTES of them, so that its sleep running long does not delay
// the answer, and never longer than RX_NAP_MAX_MS, well inside the 100 ms
// after which a frame that stopped coming is resent. A nap shorter than
// RX_NAP_MIN_US saves nothing.
constexpr size_t RX_NAP_SPARE_BYTES = 2;
constexpr uint32_t RX_NAP_MAX_MS = 40;
constexpr uint64_t RX_NAP_MIN_US = 500;
// The most received bytes kept for a raw operation that listens (the erase
// waits for two); past this the oldest go.
constexpr size_t RAW_LISTEN_MAX = 65536;

// --- the packet link ---------------------------------------------------------------

// The most payload bytes the frame receiver keeps of one frame; the unit
// never sends more, and the program's own payloads are at most 511.
constexpr size_t FRAME_PAYLOAD_MAX = 512;

// The unit answers a frame well within this; past it (strictly more) the
// supervisor resends the frame.
constexpr uint32_t LINK_REPLY_TIMEOUT_MS = 500;
// Inside a frame the unit's bytes follow each other closely; a gap of more
// than this drops the partial frame and asks for it again.
constexpr uint32_t LINK_BYTE_GAP_TIMEOUT_MS = 100;
// One frame is resent at most this many times; the next request for it
// gives the transfer up.
constexpr int LINK_MAX_RESENDS = 6;
// Code 19 has no transfer waiting on it: its answer, if the unit gives one,
// comes within the reply timeout; it is listened for about twice that long,
// and then the exchange ends, answer or not.
constexpr uint32_t CODE19_ANSWER_WAIT_MS = 2 * LINK_REPLY_TIMEOUT_MS;

// --- raw operations (image stream, flash erase) ----------------------------------

// Each write hands the port this much of an image: big enough to keep the
// line busy, small enough for the strip to move every second or so.
constexpr size_t STREAM_PIECE = 16384;
// How long writes may take nothing before the operation gives up: an
// unplugged adapter or a closed port must not keep a worker busy for ever.
constexpr uint32_t RAW_STALL_LIMIT_MS = 10000;
// A fruitless write is tried again after this pause.
constexpr uint32_t RAW_RETRY_PAUSE_MS = 100;
// After the last byte, before the speed goes back: the unit's bootloader
// takes the tail in before it looks at the line again.
constexpr uint32_t RAW_END_PAUSE_MS = 100;
// The unit erases its user storage in about 50 s; past this the erase is
// reported as failed.
constexpr uint32_t ERASE_ANSWER_LIMIT_MS = 120000;
// How long one look for the erase's answer waits before the loss and stop
// flags are checked again.
constexpr uint32_t ERASE_POLL_MS = 500;

// --- the event log ----------------------------------------------------------------

// Longest formatted line; a longer one is cut here.
constexpr size_t LOG_LINE_MAX = 1023;
// The most lines the log list holds. The raw trace adds a line for every
// chunk the unit sends, up to a thousand a second on a noisy line, and a
// list that keeps them all grows without end and gets slower with every
// line. Past this many, the oldest LOG_LIST_DROP_LINES go at once (one
// shuffle of the list per thousand lines, not one per line); the log file
// mirror keeps every line.
constexpr int LOG_LIST_MAX_LINES = 10000;
constexpr int LOG_LIST_DROP_LINES = 1000;

}  // namespace orlant
