#include "transfers/packet_link.h"

#include <cstdio>
#include <memory>
#include <new>

#include "platform/ids.h"

namespace orlant {

bool IsUnsolicitedCode(uint16_t command) {
    return command == RS232_CMD_LOG || command == RS232_CMD_FLASH_ERASE_RESULT ||
           command == RS232_CMD_23;
}

bool AnswersFrame(uint16_t sent, uint16_t answer) {
    struct Answers {
        uint16_t sent;
        uint16_t first, last;  // the codes that answer it
    };
    static constexpr Answers kAnswers[] = {
        {RS232_CMD_NLEC_SEND_BEGIN, RS232_CMD_NLEC_SEND_BEGIN, RS232_CMD_NLEC_SEND_LINE},
        {RS232_CMD_NLEC_SEND_LINE, RS232_CMD_NLEC_SEND_BEGIN, RS232_CMD_NLEC_SEND_LINE},
        {RS232_CMD_NLEC_SEND_END, RS232_CMD_NLEC_SEND_END, RS232_CMD_NLEC_SEND_END},
        {RS232_CMD_FILE_SEND_BEGIN, RS232_CMD_FILE_SEND_BEGIN, RS232_CMD_FILE_SEND_DATA},
        {RS232_CMD_FILE_SEND_DATA, RS232_CMD_FILE_SEND_BEGIN, RS232_CMD_FILE_SEND_DATA},
        {RS232_CMD_FILE_SEND_END, RS232_CMD_FILE_SEND_END, RS232_CMD_FILE_SEND_END},
        {RS232_CMD_NLEC_GET_BEGIN, RS232_CMD_NLEC_GET_BEGIN, RS232_CMD_NLEC_GET_BEGIN},
        {RS232_CMD_NLEC_GET_LINE, RS232_CMD_NLEC_GET_LINE, RS232_CMD_NLEC_GET_END},
        {RS232_CMD_FILE_GET_BEGIN, RS232_CMD_FILE_GET_BEGIN, RS232_CMD_FILE_GET_BEGIN},
        {RS232_CMD_FILE_GET_DATA, RS232_CMD_FILE_GET_DATA, RS232_CMD_FILE_GET_END},
    };
    for (const Answers& row : kAnswers) {
        if (row.sent == sent) return answer >= row.first && answer <= row.last;
    }
    return false;
}

std::string FrameTraceLine(bool out, const FrameHeader& header, uint16_t localChecksum,
                           bool resend) {
    char line[128];
    if (out) {
        std::snprintf(line, sizeof line, "FRAME OUT: Cmd=%u, Id=%u, len=%u, cs=%u%s",
                      unsigned{header.command}, unsigned{header.id}, unsigned{header.length},
                      unsigned{header.checksum}, resend ? " (resend)" : "");
    } else {
        std::snprintf(line, sizeof line, "FRAME IN: Cmd=%u, Id=%u, len=%u, cs=%u,%u%s",
                      unsigned{header.command}, unsigned{header.id}, unsigned{header.length},
                      unsigned{header.checksum}, unsigned{localChecksum},
                      header.checksum == localChecksum ? "" : " (bad checksum)");
    }
    return line;
}

PacketLink::PacketLink(TransferServices services, const SerialPort& port, ReceivePump& pump)
    : s_(services),
      port_(port),
      pump_(pump),
      rx_(words_, services.clock, [this](const RxPacket& packet) {
          // Receive thread. Should the copy not be had, the frame is lost as
          // if the line had dropped it: the reply timeout resends.
          std::shared_ptr<const ReceivedFrame> copy;
          try {
              copy = std::make_shared<const ReceivedFrame>(packet);
          } catch (const std::bad_alloc&) {
              return;
          }
          s_.window.post(PostedMessage{MSG_FRAME_RECEIVED, 0, 0, std::move(copy)});
      }) {}

void PacketLink::receiveBytes(const uint8_t* bytes, size_t count) { rx_.receiveBytes(bytes, count); }

void PacketLink::sendPacket(uint16_t code, const uint8_t* payload, uint16_t length) {
    const std::vector<uint8_t>& frame = tx_.newFrame(code, payload, length);
    words_.linkState = LINK_AWAIT_REPLY;
    awaitingAnswer_ = true;
    resendsOfNewest_ = 0;
    write(frame, false);
}

void PacketLink::sendPacket(uint16_t code, const std::string& payload) {
    sendPacket(code, reinterpret_cast<const uint8_t*>(payload.data()),
               static_cast<uint16_t>(payload.size()));
}

void PacketLink::sendFirstPacket(uint16_t code, const std::string& payload) {
    if (const auto device = port_.handle()) device->purge();
    rx_.reset();
    sendPacket(code, payload);
}

void PacketLink::resendPacket(ResendCause cause) {
    const Transmitter::Resend request = tx_.resend(cause);
    if (request.giveUp) {
        giveUp();
        return;
    }
    // Nothing has been sent in this run: there is nothing to repeat.
    if (request.bytes == nullptr) return;
    ++s_.state.context.retryCount;
    // Only a frame resent for a late answer may be answered twice: a
    // complaint, or an answer that arrived damaged, means the unit's first
    // answer will never count.
    if (cause == LOCAL_TIMEOUT) ++resendsOfNewest_;
    words_.linkState = LINK_AWAIT_REPLY;
    awaitingAnswer_ = true;
    write(*request.bytes, true);
}

void PacketLink::write(const std::vector<uint8_t>& frame, bool resend) {
    if (tracing()) AppendLogLine(s_.log, FrameTraceLine(true, tx_.header(), 0, resend));
    if (const auto device = port_.handle()) {
        // A write comes back within SERIAL_WRITE_WAIT_MS even when the port
        // takes nothing; what is left then is lost like a damaged frame.
        size_t sent = 0;
        bool gone = false;
        while (sent < frame.size()) {
            const IoCount wrote = device->write(frame.data() + sent, frame.size() - sent);
            sent += wrote.count;
            gone = wrote.error.kind() == ErrorKind::Gone;
            if (gone) {
                // Found here before the receive thread's wait found it.
                pump_.reportLost(device);
                break;
            }
            if (wrote.count == 0) break;
        }
        // The answer can only start once the frame has left the port.
        if (!gone) (void)device->drain();
    }
    lastTransmission_ = s_.clock.tickMs();
}

void PacketLink::giveUp() {
    TransferContext& c = s_.state.context;
    c.active = 0;
    c.outcome = TransferOutcome::RetryLimit;
    words_.linkState = LINK_IDLE;
    // The files are closed, a fetch's part kept: frames the unit may still
    // send are neither written nor answered any more.
    s_.state.nlec.close();
    s_.state.file.close();
    const std::string kept = KeepFetchedPart(s_.state);
    awaitingAnswer_ = false;
    s_.strip.destroy();
    RestoreStopButton(s_);
    RecordTransferEnd(s_, WithNote(ReportedText(s_, ReportSlot::RetryFailure, "Retry Error."), kept));
    s_.window.beep();
    Report(s_, ReportSlot::RetryFailure, "Retry Error.", kept);
}

void PacketLink::supervise() {
    const TransferContext& c = s_.state.context;
    if (c.active == 0) {
        s_.window.setStatus("");
        return;
    }
    s_.window.setStatus(TransferStatusLine(ElapsedSeconds(s_), c.retryCount));
    // The receiver goes idle at the end of any frame and when a sync byte
    // fails, but only the answer (or a resend request) ends the wait for it:
    // a log text of the unit, or the damaged start of the answer, must not
    // leave the transfer waiting for ever.
    int32_t state = words_.linkState;
    if (state == LINK_IDLE && awaitingAnswer_) state = LINK_AWAIT_REPLY;
    const LinkTimeout timeout =
        SuperviseLink(state, s_.clock.tickMs(), lastTransmission_, words_.lastChunkTick);
    if (timeout == LinkTimeout::None) return;
    rx_.reset();
    words_.linkState = LINK_IDLE;
    AppendLogLine(s_.log, LinkTimeoutLine(timeout));
    resendPacket(LOCAL_TIMEOUT);
}

FrameRole PacketLink::admit(const RxPacket& packet) {
    const uint16_t code = packet.command;
    if (IsUnsolicitedCode(code)) return FrameRole::Handle;
    // A resend request answers nothing: the resend waits again.
    if (code == RS232_CMD_BAD_CHECKSUM || code == RS232_RESEND_REMOTE_TIMEOUT) {
        awaitingAnswer_ = false;
        return FrameRole::Handle;
    }
    if (repeatsTakenAnswer(packet)) {
        if (tracing()) {
            AppendLogLine(s_.log, "FRAME IN dropped: the unit's answer to a resent frame, taken before");
        }
        return FrameRole::Repeat;
    }
    // The unit's refusal of a transfer counts whenever it comes.
    const bool refusal = code == RS232_CMD_NLEC_SEND_ERROR || code == RS232_CMD_FILE_SEND_ERROR;
    if (s_.state.context.active != 0 && !refusal &&
        !(awaitingAnswer_ && AnswersFrame(tx_.header().command, code))) {
        LogMessage(s_.log, {}, "Frame ignored: Cmd=%u, Id=%u answers no frame awaited (Cmd=%u, Id=%u).",
                   unsigned{code}, unsigned{packet.id}, unsigned{tx_.header().command},
                   unsigned{tx_.header().id});
        return FrameRole::Stray;
    }
    takenAnswer_ = FrameHeader{packet.checksum, packet.length, code, packet.id};
    copiesOwed_ = resendsOfNewest_;
    awaitingAnswer_ = false;
    return FrameRole::Handle;
}

bool PacketLink::repeatsTakenAnswer(const RxPacket& packet) {
    const bool same = packet.command == takenAnswer_.command && packet.id == takenAnswer_.id &&
                      packet.length == takenAnswer_.length &&
                      packet.checksum == takenAnswer_.checksum;
    if (!same || copiesOwed_ == 0) return false;
    --copiesOwed_;
    return true;
}

void PacketLink::stopWaiting() {
    awaitingAnswer_ = false;
    // Ended on purpose: the next transfer starts with nothing owed.
    copiesOwed_ = 0;
    words_.linkState = LINK_IDLE;
}

void PacketLink::logRxPacket(const std::string& label, const RxPacket& packet) {
    LogMessage(s_.log, {}, "%s", RxPacketLine(label, packet).c_str());
}

void PacketLink::logLastCommand() { LogMessage(s_.log, {}, "%s", tx_.lastCommandLine().c_str()); }

void PacketLink::traceReceived(const RxPacket& packet) {
    if (!tracing()) return;
    const FrameHeader header{packet.checksum, packet.length, packet.command, packet.id};
    AppendLogLine(s_.log, FrameTraceLine(false, header, packet.localChecksum, false));
}

}  // namespace orlant
