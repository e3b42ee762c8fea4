// The packet link as the window thread runs it: frames written to the open
// port, resent on request or when the unit's answer is late, and given up
// after six resends of one frame; the receiver fed by the receive thread
// and each complete frame posted to the window.
//
// Principles of operation:
// - Stop-and-wait. A frame is written whole, on the window thread, and the
//   reply timeout counts from the moment its last byte has left the port
//   (the driver may still hold bytes when a write returns).
// - The supervisor runs on the 100 ms tick, only while a transfer is active:
//   more than 500 ms without the answer, or more than 100 ms of silence in
//   the middle of a frame, drops the partial frame and resends.
// - Only the answer ends the wait for it. Each frame of ours has its own
//   answers (a data chunk is answered by code 10 or 11, the end of a file
//   by 12, a request for an NLEC line by 17 or 18, ...). While a transfer
//   runs, a frame of the unit that answers something else (an answer the
//   unit gave late, to a frame of an earlier transfer or run) is logged as
//   ignored and changes nothing. The unit's refusals (codes 8 and 13), its
//   resend requests and the frames it may send at any moment (its log text,
//   the erase result, code 23) keep their meaning. The reply timeout keeps
//   running through all of these, through a frame of a code without a
//   meaning and through a damaged start that sent the receiver back to
//   hunting, so a lost answer is resent.
// - A transfer starts on an empty line: before its first frame, whatever
//   the port already holds is discarded, so nothing the unit sent for an
//   earlier transfer (or an earlier run of the program) reads as an answer.
// - A frame whose answer is late is resent, and the unit may then answer
//   both copies. Each such resend may bring one more copy of the answer,
//   arriving after the next frame went out; such a copy (the same code, id,
//   length and checksum as the answer taken) is dropped and never passes
//   for the answer to the newer frame.
// - A failed write is not reported: the frame counts as sent and the reply
//   timeout leads to resends and, in the end, to the give-up. Only a port
//   that is gone (the adapter pulled out) is told to the receive pump, which
//   tells the window once: the shell then ends the transfer at once.
#pragma once

#include <cstdint>
#include <string>

#include "link/frame.h"
#include "link/frame_receiver.h"
#include "link/transmitter.h"
#include "serial/receive_pump.h"
#include "serial/serial_port.h"
#include "transfers/transfer_context.h"

namespace orlant {

// The payload of MSG_FRAME_RECEIVED: one frame as the receiver completed it.
struct ReceivedFrame : MessagePayload {
    explicit ReceivedFrame(const RxPacket& p) : packet(p) {}
    RxPacket packet;
};

// Codes the unit may send at any moment, never as the answer to a frame.
bool IsUnsolicitedCode(uint16_t command);

// Whether the unit's frame of code `answer` answers our frame of code
// `sent`: 5 or 6 answer 5 and 6, 7 answers 7, 10 or 11 answer 10 and 11, 12
// answers 12, 16 answers 16, 17 or 18 answer 17, 20 answers 20, 21 or 22
// answer 21. Nothing answers any other frame.
bool AnswersFrame(uint16_t sent, uint16_t answer);

// What a frame of the unit with a good checksum is to the link.
enum class FrameRole {
    Handle,  // the answer awaited, or a frame that is handled whenever it comes
    Repeat,  // one more copy of the answer last taken: dropped
    Stray,   // while a transfer runs, no answer to the frame awaited: ignored
};

// "FRAME OUT: ..." / "FRAME IN: ..." of the trace: a frame decoded.
std::string FrameTraceLine(bool out, const FrameHeader& header, uint16_t localChecksum,
                           bool resend);

class PacketLink : private ByteReceiver {
public:
    // `trace`: whether the trace is on (the raw trace's switch).
    PacketLink(TransferServices services, const SerialPort& port, ReceivePump& pump);

    // What the receive pump feeds.
    ByteReceiver& receiver() { return *this; }

    // Window thread.
    void sendPacket(uint16_t code, const uint8_t* payload, uint16_t length);
    void sendPacket(uint16_t code, const std::string& payload);
    // The first frame of an exchange: what the port holds is discarded
    // first (the unit's bytes not yet read, a frame half received).
    void sendFirstPacket(uint16_t code, const std::string& payload);
    void resendPacket(ResendCause cause);
    // The 100 ms tick: the status line, then the timeouts.
    void supervise();
    // A frame of the unit whose checksum was good, before it is handled:
    // whether it is to be handled, dropped as a copy, or ignored as no
    // answer to the frame awaited (logged). A frame handled as the answer
    // ends the wait for it.
    FrameRole admit(const RxPacket& packet);
    // The frame just handled was a step no transfer takes (one that came
    // after its transfer ended): it answered nothing, so a wait for an
    // answer goes on, and a lost answer is still resent.
    void frameNotTaken() { awaitingAnswer_ = true; }
    // The transfer ends without the answer it waited for (a halt, an error).
    void stopWaiting();
    void logRxPacket(const std::string& label, const RxPacket& packet);
    void logLastCommand();
    // Logs a received frame decoded, when the trace is on.
    void traceReceived(const RxPacket& packet);

    LinkWords& words() { return words_; }
    const Transmitter& transmitter() const { return tx_; }

private:
    void receiveBytes(const uint8_t* bytes, size_t count) override;
    size_t bytesAwaited() const override { return rx_.bytesToComplete(); }
    void write(const std::vector<uint8_t>& frame, bool resend);
    void giveUp();
    bool tracing() const { return pump_.tracing(); }
    // One more copy of the answer last taken, which the unit sent for a
    // resend of that answer's frame.
    bool repeatsTakenAnswer(const RxPacket& packet);

    TransferServices s_;
    const SerialPort& port_;
    ReceivePump& pump_;
    LinkWords words_;
    Transmitter tx_;
    FrameReceiver rx_;
    uint32_t lastTransmission_ = 0;
    // The answer to our newest frame is still owed; window thread only.
    bool awaitingAnswer_ = false;
    // Resends of the newest frame for a late answer, and the answer last
    // taken with the copies of it that may still come (one per such resend).
    int resendsOfNewest_ = 0;
    FrameHeader takenAnswer_{};
    int copiesOwed_ = 0;
};

}  // namespace orlant
