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
// - Only the answer ends the wait for it. A frame the unit may send at any
//   moment (its log text, the erase result, code 23) is no answer, nor is
//   a frame of a code without a meaning, a step of another kind of transfer
//   than the one running, or a damaged start that sent the receiver back to
//   hunting: the reply timeout keeps running through all of them, so a
//   lost answer is resent.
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
    void resendPacket(ResendCause cause);
    // The 100 ms tick: the status line, then the timeouts.
    void supervise();
    // A frame of the unit is about to be handled (its checksum was good):
    // tells the link whether it answers the frame awaited.
    void frameArrived(uint16_t command);
    // The frame just handled was none of the running transfer's (a step of
    // another kind of transfer, or one it no longer takes): the wait for
    // its answer goes on, and a lost answer is still resent.
    void frameNotTaken() { awaitingAnswer_ = true; }
    // The transfer ends without the answer it waited for (a halt, an error).
    void stopWaiting();
    // A frame of the unit with a good checksum, before it is handled: true
    // when it is one more copy of the answer last taken, which the unit sent
    // for a resend of that answer's frame; the caller drops it, and the wait
    // for the newer frame's answer goes on. Any other answer is noted as the
    // one taken.
    bool repeatsTakenAnswer(const RxPacket& packet);

    void logRxPacket(const std::string& label, const RxPacket& packet);
    void logLastCommand();
    // Logs a received frame decoded, when the trace is on.
    void traceReceived(const RxPacket& packet);

    LinkWords& words() { return words_; }
    const Transmitter& transmitter() const { return tx_; }

private:
    void receiveBytes(const uint8_t* bytes, size_t count) override;
    void write(const std::vector<uint8_t>& frame, bool resend);
    void giveUp();
    bool tracing() const { return pump_.tracing(); }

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
