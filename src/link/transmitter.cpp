/*
 * Keeps the newest outgoing frame for stop-and-wait resends, and turns the link state and ticks
 * into the supervisor's decisions and log lines. newFrame takes the next id, builds the frame,
 * records its header and bumps a serial number. resend hands back those same bytes until the
 * requests counted for that serial reach LINK_MAX_RESENDS. The line builders only format what is
 * already recorded.
 */
#include "link/transmitter.h"

#include <cstdio>

namespace orlant {

const char* ResendCauseName(int32_t cause) {
    switch (cause) {
    case REMOTE_CHECKSUM: return "REMOTE_CHECKSUM";
    case LOCAL_CHECKSUM: return "LOCAL_CHECKSUM";
    case REMOTE_TIMEOUT: return "REMOTE_TIMEOUT";
    case LOCAL_TIMEOUT: return "LOCAL_TIMEOUT";
    default: return "Unknown";
    }
}

const std::vector<uint8_t>& Transmitter::newFrame(uint16_t command, const uint8_t* payload,
                                                  uint16_t length) {
    const uint16_t id = ids_.next();
    frame_ = BuildFrame(command, id, payload, length);
    // The checksum as BuildFrame put it on the wire, low byte first.
    const uint16_t checksum = static_cast<uint16_t>(frame_[2] | (frame_[3] << 8));
    // The header keeps the 16-bit length as passed; lastCommandLine reads the payload back through
    // it.
    header_ = FrameHeader{checksum, length, command, id};
    // A fresh frame logs Resend=0 until a resend request is granted for it.
    resendFlag_ = 0;
    ++serial_;
    return frame_;
}

const std::vector<uint8_t>& Transmitter::newFrame(uint16_t command, const std::string& payload) {
    return newFrame(command, reinterpret_cast<const uint8_t*>(payload.data()),
                    static_cast<uint16_t>(payload.size()));
}

Transmitter::Resend Transmitter::resend(ResendCause cause) {
    Resend result;
    if (!hasFrame()) {
        // Nothing was sent yet in this run: there is nothing to repeat, and
        // nothing to give up.
        return result;
    }
    // The first request for a frame is granted with its count at 0, and each later one raises the
    // count first. With a limit of 6, requests one to six are granted (counts 0 to 5) and the
    // seventh reaches 6 and gives up.
    if (serial_ != serialUnderResend_) {
        attempts_ = 0;
        serialUnderResend_ = serial_;
    } else if (++attempts_ >= LINK_MAX_RESENDS) {
        // The seventh request for one frame: six resends were enough.
        result.giveUp = true;
        // The count stays at or past the limit, so every further request for this frame gives up
        // until newFrame changes the serial.
        return result;
    }
    resendFlag_ = 1;
    lastCause_ = cause;
    result.bytes = &frame_;
    return result;
}

std::string Transmitter::lastCommandLine() const {
    const size_t length = hasFrame() ? header_.length : 0;
    // %.*s prints exactly `length` bytes from just after the prefix, so the payload needs no
    // terminator; with no frame an empty string stands in.
    const char* payload =
        length > 0 ? reinterpret_cast<const char*>(frame_.data() + FRAME_PREFIX_BYTES) : "";
    char line[LOG_LINE_MAX + 1];
    // snprintf cuts the line at LOG_LINE_MAX characters.
    std::snprintf(line, sizeof line,
                  "LAST COMMAND: Resend=%d, Id=%u, Cmd=%u, cs=%u, buf(%zu)=%.*s, cause=%s",
                  resendFlag_, unsigned{header_.id}, unsigned{header_.command},
                  unsigned{header_.checksum}, length, static_cast<int>(length), payload,
                  ResendCauseName(lastCause_));
    return line;
}

LinkTimeout SuperviseLink(int32_t linkState, uint32_t now, uint32_t lastTransmission,
                          uint32_t lastChunk) {
    // Unsigned differences survive the tick wrap: with now = 5 and lastTransmission = 0xFFFFFFF0,
    // the difference is 21.
    if (linkState == LINK_AWAIT_REPLY && now - lastTransmission > LINK_REPLY_TIMEOUT_MS) {
        return LinkTimeout::Reply;
    }
    if (linkState == LINK_RECEIVING && now - lastChunk > LINK_BYTE_GAP_TIMEOUT_MS) {
        return LinkTimeout::ByteGap;
    }
    return LinkTimeout::None;
}

const char* LinkTimeoutLine(LinkTimeout timeout) {
    switch (timeout) {
    case LinkTimeout::Reply: return "WM_TIMER1 calling RS232_ResendPacket";
    case LinkTimeout::ByteGap: return "WM_TIMER2 calling RS232_ResendPacket";
    case LinkTimeout::None: break;
    }
    // LinkTimeout::None gives an empty line.
    return "";
}

std::string TransferStatusLine(uint32_t elapsedSeconds, int32_t retryCount) {
    char line[64];
    std::snprintf(line, sizeof line, "Elapsed Time: %d   Retry Count: %d  ",
                  static_cast<int>(elapsedSeconds), retryCount);
    return line;
}

std::string RxPacketLine(const std::string& label, const RxPacket& packet) {
    char line[LOG_LINE_MAX + 1];
    // Only payloadCount bytes of the payload are printed, as raw characters.
    std::snprintf(line, sizeof line, "%s Id=%u, Cmd=%u, cs=%u,%u, len=%u,  buf(%d)=%.*s",
                  label.c_str(), unsigned{packet.id}, unsigned{packet.command},
                  unsigned{packet.checksum}, unsigned{packet.localChecksum},
                  unsigned{packet.length}, packet.payloadCount, packet.payloadCount,
                  reinterpret_cast<const char*>(packet.payload.data()));
    return line;
}

}  // namespace orlant
