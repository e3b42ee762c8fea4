/*
 * Classifies the line from the port and its CTS, then paints the status bar. update() draws the
 * bar in the colour of the state, invalidates the window when the state changed and keeps the
 * state for the next tick.
 */
#include "serial/line_monitor.h"

namespace orlant {

LineState ClassifyLine(bool portOpen, ModemStatus modem, bool unitExpected) {
    if (!portOpen) return LINE_PORT_CLOSED;
    if (modem != ModemStatus::CtsOn) return LINE_NO_UNIT;
    return unitExpected ? LINE_UNIT_READY : LINE_NO_UNIT;
}

LineReport LineMonitor::update(Window& window, const SerialPort& port, bool unitExpected) {
    auto device = port.handle();
    ModemStatus modem = device ? device->modemStatus() : ModemStatus::Unreadable;
    LineReport report;
    report.line = ClassifyLine(device != nullptr, modem, unitExpected);
    // Indexed by LineState: 0 closed is black, 1 no unit is red, 2 ready is green.
    static constexpr Color colors[] = {Color::Black, Color::Red, Color::Green};
    window.drawBar(colors[report.line], barRect());
    report.changed = report.line != state_;
    if (report.changed) window.invalidate(report.line == LINE_UNIT_READY);
    state_ = report.line;
    report.ctsOff = device != nullptr && modem != ModemStatus::CtsOn;
    return report;
}

}  // namespace orlant
