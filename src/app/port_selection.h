// Which COM port the program uses: the number remembered for the user, the
// radio buttons that change it, and reopening the port on a choice.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "model/event_log.h"
#include "serial/serial_port.h"

namespace orlant {

constexpr const char* PORT_KEY = "SOFTWARE\\Kestrum\\DalvoCommPort";
constexpr const char* PORT_VALUE = "PortId";

// The remembered number, or 0 when it cannot be read. A first start creates
// it with 1; a key without the value is a failure and creates nothing. A
// number below 1, which the start replaces with 1, is said in the log.
uint32_t ReadPortId(EventLog& log, SettingsStore& settings);
// Stores `n`; returns it, or 0 when it cannot be stored.
uint32_t WritePortId(EventLog& log, SettingsStore& settings, uint32_t n);

// The radio button shown for a remembered number: Com2-Com4 for 2-4, Com1
// for anything else (a remembered 7 still opens COM7).
int RadioForPort(int32_t n);

struct PortContext {
    Window& window;
    EventLog& log;
    Clock& clock;
    SerialPorts& ports;
    SerialPort& port;
};

// Closes the open port, if any, and opens COM `n` at 38400 baud. The
// outcome is in the log and, on failure, in a message box.
void OpenSelectedPort(const PortContext& context, int n);

// The Com button for COM `n` was right-clicked: offers the serial devices
// present, each with what is known of it (the one the button leads to now
// marked). A pick makes the button lead to that device from now on, kept
// for the user's next start. Returns whether a device was picked.
bool OfferPortsForButton(const PortContext& context, int n);

// The Com buttons' tooltips: the device each leads to, with what is known
// of it.
void ShowPortTooltips(const PortContext& context);

// The receive thread found the device gone (an adapter pulled out): close it
// and say so once. Does nothing if the port was changed meanwhile. Returns
// whether it closed the open port.
bool DropLostPort(const PortContext& context, const SerialDevice* lost);

}  // namespace orlant
