// The transmitter's bookkeeping and the link supervisor's decisions, as
// pure code: which bytes go out for a new frame or a resend, when one frame
// has been resent too often, and what a tick of the supervisor must do. The
// caller writes the bytes, takes the ticks and acts on the decisions.
//
// Stop-and-wait: only the newest frame is kept, and only it can be resent.
// A resend repeats it byte for byte (same id, same checksum). The seventh
// resend request for one frame gives up instead; a request for a newer
// frame starts counting again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/frame.h"
#include "link/frame_receiver.h"
#include "platform/timing.h"

namespace orlant {

// Why a frame is resent.
enum ResendCause : int32_t {
    NO_CAUSE = 0,
    REMOTE_CHECKSUM = 1,  // the unit found a bad checksum in our frame
    LOCAL_CHECKSUM = 2,   // a frame from the unit failed its checksum
    REMOTE_TIMEOUT = 3,   // the unit waited for a frame in vain
    LOCAL_TIMEOUT = 4,    // the supervisor's reply or byte-gap timeout
};

// "REMOTE_CHECKSUM", ... ; "Unknown" for anything else.
const char* ResendCauseName(int32_t cause);

class Transmitter {
public:
    // A new frame: numbered, kept for resends, returned whole for writing.
    const std::vector<uint8_t>& newFrame(uint16_t command, const uint8_t* payload, uint16_t length);
    const std::vector<uint8_t>& newFrame(uint16_t command, const std::string& payload);

    // What a resend request comes to.
    struct Resend {
        bool giveUp = false;
        const std::vector<uint8_t>* bytes = nullptr;  // the frame to write again
    };
    Resend resend(ResendCause cause);

    // "LAST COMMAND: Resend=..., Id=..., Cmd=..., cs=..., buf(n)=..., cause=...".
    std::string lastCommandLine() const;

    bool hasFrame() const { return !frame_.empty(); }
    const FrameHeader& header() const { return header_; }
    bool resent() const { return resendFlag_ != 0; }

private:
    PacketIds ids_;
    std::vector<uint8_t> frame_;  // sync, header and payload of the newest frame
    FrameHeader header_;
    int32_t resendFlag_ = 0;
    int32_t lastCause_ = NO_CAUSE;
    // Resend requests counted for one frame. Frames are told apart by their
    // serial number here, not by their id: after 65536 frames an id comes
    // round again, and a new frame must still get all its resends.
    int attempts_ = 0;
    uint64_t serial_ = 0;             // of the newest frame; 0 before the first
    uint64_t serialUnderResend_ = 0;  // the frame the attempts belong to
};

// What a tick of the supervisor must do while a transfer runs.
enum class LinkTimeout {
    None,
    Reply,    // the answer is late: "WM_TIMER1 calling RS232_ResendPacket"
    ByteGap,  // the unit's bytes stopped inside a frame: "WM_TIMER2 ..."
};

// From the link state and the ticks (unsigned differences, so the wrap of
// the tick count does no harm). Strictly more than the limit times out.
LinkTimeout SuperviseLink(int32_t linkState, uint32_t now, uint32_t lastTransmission,
                          uint32_t lastChunk);

// The log line of a timeout.
const char* LinkTimeoutLine(LinkTimeout timeout);

// "Elapsed Time: %d   Retry Count: %d  ".
std::string TransferStatusLine(uint32_t elapsedSeconds, int32_t retryCount);

// "<label> Id=.., Cmd=.., cs=..,.., len=..,  buf(n)=<payload>".
std::string RxPacketLine(const std::string& label, const RxPacket& packet);

}  // namespace orlant
