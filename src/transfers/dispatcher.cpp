#include "transfers/dispatcher.h"

#include <algorithm>
#include <string>

#include "transfers/text_file.h"

namespace orlant {

Dispatcher::Dispatcher(TransferServices services, PacketLink& link) : s_(services), link_(link) {
    handle(RS232_CMD_BAD_CHECKSUM, [this](const RxPacket&) {
        LogMessage(s_.log, {}, "ERROR RS232_CMD_BAD_CHECKSUM: ");
        link_.resendPacket(REMOTE_CHECKSUM);
    });
    handle(RS232_RESEND_REMOTE_TIMEOUT, [this](const RxPacket&) {
        LogMessage(s_.log, {}, "ERROR RS232_RESEND_REMOTE_TIMEOUT: ");
        link_.resendPacket(REMOTE_TIMEOUT);
    });
    handle(RS232_CMD_LOG, [this](const RxPacket& packet) { link_.logRxPacket("LOG: ", packet); });
    handle(RS232_CMD_FLASH_ERASE_RESULT, [this](const RxPacket& packet) { eraseResult(packet); });
    handle(RS232_CMD_23, [](const RxPacket&) {});
}

void Dispatcher::handle(uint16_t code, Handler handler) {
    if (code < handlers_.size()) handlers_[code] = std::move(handler);
}

void Dispatcher::dispatch(const RxPacket& packet) {
    link_.traceReceived(packet);
    if (packet.checksum != packet.localChecksum) {
        LogMessage(s_.log, {}, "Receive Packet has bad checksum.");
        link_.resendPacket(LOCAL_CHECKSUM);
        return;
    }
    const Handler* handler = packet.command < handlers_.size() ? &handlers_[packet.command] : nullptr;
    if (handler == nullptr || !*handler) {
        // No answer to anything: the wait for the answer goes on.
        unknown(packet);
        return;
    }
    // One more copy of an answer already taken, or no answer to the frame
    // a transfer awaits: neither is acted on.
    if (link_.admit(packet) != FrameRole::Handle) return;
    // A copy: a box in the handler dispatches further frames meanwhile.
    Handler run = *handler;
    run(packet);
}

void Dispatcher::unknown(const RxPacket& packet) {
    link_.logRxPacket("ERROR Unknown Command: ", packet);
    link_.logLastCommand();
}

void Dispatcher::eraseResult(const RxPacket& packet) {
    // A text of `length` characters, never more than the frame holds.
    const size_t count = std::min<size_t>(packet.length, static_cast<size_t>(packet.payloadCount));
    const std::string text(
        UnitText(std::string_view(reinterpret_cast<const char*>(packet.payload.data()), count)));
    const std::string message =
        text == "0" ? std::string("Flash erase successful.") : "Flash erase failure: " + text;
    s_.window.messageBox(message, WindowTitle, BoxButtons::Ok, BoxIcon::None, true);
}

void SendCode19(PacketLink& link, bool transferRuns) {
    // On its own it starts an exchange of its own; during a transfer it
    // must not throw away the answer the transfer awaits.
    if (transferRuns) {
        link.sendPacket(RS232_CMD_19, "100000");
    } else {
        link.sendFirstPacket(RS232_CMD_19, "100000");
    }
}

}  // namespace orlant
