// Every frame the unit sends, once the receiver has completed it: checked
// first (a frame whose checksum fails is answered by a resend and looked at
// no further), then handled by its code. The codes that belong to no
// transfer are handled here; each transfer adds the handlers of its codes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "link/frame_receiver.h"
#include "transfers/packet_link.h"
#include "transfers/transfer_context.h"

namespace orlant {

class Dispatcher {
public:
    using Handler = std::function<void(const RxPacket&)>;
    // The largest code with a meaning; every code above it is unknown.
    static constexpr uint16_t LAST_KNOWN_CODE = 23;

    Dispatcher(TransferServices services, PacketLink& link);

    // A transfer takes a code. A code without a handler is unknown.
    void handle(uint16_t code, Handler handler);

    // Window thread: one frame from the unit. Box calls inside a handler
    // keep dispatching, so this may run again before it returns.
    void dispatch(const RxPacket& packet);

private:
    void unknown(const RxPacket& packet);
    void eraseResult(const RxPacket& packet);

    TransferServices s_;
    PacketLink& link_;
    std::array<Handler, LAST_KNOWN_CODE + 1> handlers_;
};

// Command 1003: the frame of code 19 with "100000". No transfer waits for
// its answer. Outside a transfer what the port holds is discarded first.
void SendCode19(PacketLink& link, bool transferRuns);

}  // namespace orlant
