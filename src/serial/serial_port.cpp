/*
 * Opens a port and sets it up, or changes the speed of the open one. The results of the set-up
 * steps are not checked.
 */
#include "serial/serial_port.h"

namespace orlant {

std::shared_ptr<SerialDevice> OpenPort(SerialPorts& ports, int n, const LineSettings& settings,
                                       OpenResult& result) {
    result = ports.open(n);
    if (!result.device) return nullptr;
    SerialDevice& device = *result.device;
    device.purge();
    (void)device.configure(settings);
    device.raiseDtrRts();
    return result.device;
}

void SetPortBaud(const SerialPort& port, uint32_t baud) {
    auto device = port.handle();
    // With no port open there is no speed to change.
    if (!device) return;
    (void)device->drain();
    (void)device->setBaud(baud);
}

}  // namespace orlant
