// The line monitor: on every timer tick it reads CTS, which the unit raises
// while it is on and ready, draws the coloured bar at the top of the window
// and keeps the line's state. It says what CTS did; the guide decides what
// that means for its steps (the unit drops CTS once it has taken in a whole
// image).
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "serial/serial_port.h"

namespace orlant {

enum LineState : int32_t {
    LINE_PORT_CLOSED = 0,
    LINE_NO_UNIT = 1,
    LINE_UNIT_READY = 2,
};

// The state the line is in, from the port and its modem status. Before the
// operator has readied the unit (`unitExpected` false) CTS means nothing yet.
LineState ClassifyLine(bool portOpen, ModemStatus modem, bool unitExpected);

// What one tick found.
struct LineReport {
    LineState line = LINE_PORT_CLOSED;
    bool changed = false;  // the state differs from the tick before
    bool ctsOff = false;   // a port is open and the unit does not hold CTS
};

class LineMonitor {
public:
    // The bar keeps the width of the client area measured at start-up.
    void setClientWidth(int width) { clientWidth_ = width; }
    Rect barRect() const { return Rect{10, 1, clientWidth_ - 10, 8}; }

    // Window thread, once a tick.
    LineReport update(Window& window, const SerialPort& port, bool unitExpected);
    LineState state() const { return state_; }

private:
    LineState state_ = LINE_PORT_CLOSED;
    int clientWidth_ = 0;
};

}  // namespace orlant
