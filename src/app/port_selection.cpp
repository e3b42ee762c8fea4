/*
 * Keeps the remembered port number under PORT_KEY and PORT_VALUE and acts on a chosen port through
 * a PortContext. ReadPortId and WritePortId return the number or 0 and log each failing store
 * call. OpenSelectedPort swaps the open device, OfferPortsForButton maps a Com button to a
 * discovered device, and DropLostPort closes a reported device only while it is still the one
 * open.
 */
#include "app/port_selection.h"

#include <optional>
#include <vector>

#include "model/event_log.h"
#include "platform/ids.h"

namespace orlant {

uint32_t ReadPortId(EventLog& log, SettingsStore& settings) {
    // Also the value a first start writes.
    uint32_t value = 1;
    SysError error;
    // When this fails, the error's kind decides below whether this is a first start.
    if (settings.openKey(PORT_KEY, error)) {
        if (!settings.readValue(PORT_KEY, PORT_VALUE, value, error)) {
            LogMessage(log, error, "RegQueryValueEx failed.");
            return 0;
        }
        // The start opens COM1 for it; a person who wrote it should see why.
        if (static_cast<int32_t>(value) < 1) {
            LogMessage(log, {}, "The remembered port %d is no COM port number; Com1 is used.",
                       static_cast<int>(static_cast<int32_t>(value)));
        }
        return value;
    }
    // A store that is there but cannot be read or understood (a faulty line
    // is Invalid, not NotFound) is not a first start: creating the key would
    // overwrite what the user has.
    if (error.kind() != ErrorKind::NotFound) {
        LogMessage(log, error, "RegQueryValueEx failed.");
        return 0;
    }
    if (!settings.createKey(PORT_KEY, error)) {
        LogMessage(log, error, "RegCreateKeyEx failed.");
        return 0;
    }
    if (!settings.writeValue(PORT_KEY, PORT_VALUE, value, error)) {
        LogMessage(log, error, "RegSetValueEx failed.");
        return 0;
    }
    return 1;
}

uint32_t WritePortId(EventLog& log, SettingsStore& settings, uint32_t n) {
    SysError error;
    // Any failure to open, not only NotFound, leads to creating the key; the error logged is the
    // last call's.
    if (!settings.openKey(PORT_KEY, error) && !settings.createKey(PORT_KEY, error)) {
        LogMessage(log, error, "RegCreateKeyEx failed.");
        return 0;
    }
    if (!settings.writeValue(PORT_KEY, PORT_VALUE, n, error)) {
        LogMessage(log, error, "RegSetValueEx failed.");
        return 0;
    }
    return n;
}

int RadioForPort(int32_t n) {
    switch (n) {
    case 2: return ID_COM2;
    case 3: return ID_COM3;
    case 4: return ID_COM4;
    default: return ID_COM1;
    }
}

void OpenSelectedPort(const PortContext& context, int n) {
    Window& window = context.window;
    LogMessage(context.log, {}, "Opening Device Com%d ...", n);
    // take() empties the port first; the old device is then woken, given PORT_CHANGE_PAUSE_MS,
    // closed, and followed by a second pause before the new open.
    if (auto old = context.port.take()) {
        // The receive thread's pending wait ends now and finds no port.
        old->wake();
        context.clock.sleepMs(PORT_CHANGE_PAUSE_MS);
        old->close();
        LogMessage(context.log, {}, "Closing current device ...");
        context.clock.sleepMs(PORT_CHANGE_PAUSE_MS);
    }
    OpenResult result;
    auto device = OpenPort(context.ports, n, LineSettings{}, result);
    // Stored even when the open failed, with a null device and the number n.
    context.port.set(device, n);
    if (device) {
        LogMessage(context.log, {}, "Device Com%d opened successfully.", n);
        return;
    }
    LogMessage(context.log, result.error, "Unable to open com port.");
    if (!result.advice.empty()) AppendLogLine(context.log, result.advice);
    window.beep();
    // The box gives the platform's advice for this cause (another program
    // holds the port, a group to join, an adapter to plug in, a device to
    // name), the same words the log and orlant-cli show.
    window.messageBox("Unable to open the selected com port.  " +
                          (result.advice.empty() ? std::string("Select another port.") : result.advice),
                      WindowTitle, BoxButtons::Ok, BoxIcon::None, true);
}

bool OfferPortsForButton(const PortContext& context, int n) {
    const DiscoveredPorts present = context.ports.discover();
    if (present.empty()) {
        LogMessage(context.log, {},
                   "No serial port was found to offer for Com%d.  Plug in the adapter and try "
                   "again.",
                   n);
        context.window.beep();
        return false;
    }
    const std::string current = context.ports.deviceFor(n, present);
    std::vector<std::string> items;
    // Stays -1 when the current device is not among those present, so nothing is marked.
    int checked = -1;
    for (const DiscoveredPort& port : present) {
        if (port.device == current) checked = static_cast<int>(items.size());
        // One item per present port, so an item's index is its index in present; the description
        // is added only when it differs from the device name.
        items.push_back(port.description.empty() || port.description == port.device
                            ? port.device
                            : port.device + "  -  " + port.description);
    }
    const std::optional<int> picked = context.window.popupMenu(RadioForPort(n), items, checked);
    // A dismissed menu or an index outside present picks nothing.
    if (!picked || *picked < 0 || *picked >= static_cast<int>(present.size())) return false;
    const DiscoveredPort& port = present[static_cast<size_t>(*picked)];
    const SysError kept = context.ports.assign(n, port.device, true);
    LogMessage(context.log, {}, "Com%d now leads to %s.", n, port.device.c_str());
    // The change is logged whatever assign returned; a failure adds a second line.
    if (kept.isError()) {
        LogMessage(context.log, kept, "The choice could not be kept for the next start.");
    }
    // Rebuilt so the button shows its new device.
    ShowPortTooltips(context);
    return true;
}

void ShowPortTooltips(const PortContext& context) {
    const DiscoveredPorts present = context.ports.discover();
    for (int n = 1; n <= 4; ++n) {
        context.window.setToolTip(RadioForPort(n), context.ports.describe(n, present));
    }
}

bool DropLostPort(const PortContext& context, const SerialDevice* lost) {
    auto current = context.port.handle();
    // Compared by pointer: a port reopened or changed since the loss was reported holds a
    // different device and is left open.
    if (!current || current.get() != lost) return false;
    // Taken out of the port before closing, so a second report of the same loss finds nothing and
    // logs nothing.
    context.port.take();
    current->close();
    LogMessage(context.log, {},
               "Device Com%d stopped responding and was closed (cable or adapter removed?).  "
               "Select the port again.",
               context.port.number());
    return true;
}

}  // namespace orlant
