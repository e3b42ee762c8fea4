/*
 * Maps a COM number to a device name and opens that device as an exclusive serial port. named()
 * picks the name under the mutex: this run's choice first, then the registry's, then \\.\COMn.
 * resolve() passes a plain name through and turns a port selector into a device among the ports
 * present; describe(), portFor(), deviceName() and open() all go through it. open() hands a
 * checked handle to Win32SerialDevice::adopt, and on failure openAdvice() turns the system's error
 * code into a hint for the operator.
 */
#include "platform/win32/win32_ports.h"

#include <windows.h>

#include "common/port_choice.h"
#include "common/windows_device_ids.h"
#include "platform/win32/remembered_devices.h"
#include "platform/win32/win32_discovery.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_serial_device.h"
#include "platform/win32/wide_text.h"

namespace orlant {
namespace {

// Opens `name` as a COM port that this process alone uses, or returns
// INVALID_HANDLE_VALUE with the reason in `error`.
HANDLE openExclusive(const std::string& name, SysError& error) {
    // Share mode 0 makes the open exclusive, and FILE_FLAG_OVERLAPPED is what Win32SerialDevice
    // expects of the handle it adopts.
    HANDLE handle = CreateFileW(win32::WidenPath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A port opened without sharing answers a second open with "access
        // denied" (some drivers with a sharing violation): another program
        // holds it. Serial ports are open to every user, so it is not a
        // question of rights.
        const bool held = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
        error = held ? win32Error(code, ErrorKind::Busy) : win32Error(code);
        return INVALID_HANDLE_VALUE;
    }
    // Only a serial device has a line state; a file or another device of
    // that name does not.
    DCB state{};
    state.DCBlength = sizeof state;
    // The file type is checked first, so GetCommState is tried only on a character device.
    if (GetFileType(handle) != FILE_TYPE_CHAR || !GetCommState(handle, &state)) {
        const DWORD code = GetLastError();
        CloseHandle(handle);
        // A failed type check leaves no last error, so ERROR_SUCCESS becomes
        // ERROR_INVALID_FUNCTION and the result is still an error of kind Invalid.
        error =
            win32Error(code == ERROR_SUCCESS ? ERROR_INVALID_FUNCTION : code, ErrorKind::Invalid);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

}  // namespace

std::string Win32Ports::named(int n) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A name chosen this run outranks the remembered one; the lock keeps this consistent with
    // assign() on another thread.
    if (auto it = chosen_.find(n); it != chosen_.end()) return it->second;
    if (auto it = remembered_.find(n); it != remembered_.end()) return it->second;
    // For n = 12 this gives "\\.\COM12".
    return "\\\\.\\COM" + std::to_string(n);
}

std::string Win32Ports::resolve(int n, const DiscoveredPorts& present, PortChoice& choice) const {
    const std::string device = named(n);
    // A plain name comes back unchanged and `choice` is left untouched.
    if (!IsPortSelector(device)) return device;
    choice = ChoosePort(device, present, n);
    return choice.device;
}

std::string Win32Ports::deviceName(int n) const {
    PortChoice choice;
    return OpenableDeviceName(resolve(n, discover(), choice));
}

std::string Win32Ports::describe(int n, const DiscoveredPorts& present) const {
    PortChoice choice;
    const std::string device = resolve(n, present, choice);
    const std::string as = named(n);
    // An empty device means a selector found no adapter, and choice.problem says why.
    if (device.empty()) return as + ": " + choice.problem;
    const std::string text = DescribeDevice(device, present);
    // If "auto" leads to COM7, the text reads "auto: " followed by COM7's description; a name that
    // resolves to itself gets no prefix.
    return device == as ? text : as + ": " + text;
}

std::optional<DiscoveredPort> Win32Ports::portFor(int n, const DiscoveredPorts& present) const {
    PortChoice choice;
    // A name without a positive COM number matches no listed port, so the result is empty.
    const int com = ComNumberOf(resolve(n, present, choice));
    for (const DiscoveredPort& port : present) {
        if (com > 0 && port.comNumber == com) return port;
    }
    return std::nullopt;
}

DiscoveredPorts Win32Ports::discover() const { return DiscoverComPorts(); }

SysError Win32Ports::assign(int n, const std::string& device, bool remember) {
    if (n < 1) return SysError(ErrorKind::Invalid, "There is no Com" + std::to_string(n) + ".");
    if (device.empty()) {
        return SysError(ErrorKind::Invalid, "No device was named for Com" + std::to_string(n) + ".");
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The choice for this run is stored before the registry is tried, so it stands even if
        // RememberDevice fails.
        chosen_[n] = device;
    }
    if (!remember) return {};
    SysError kept = RememberDevice(n, device);
    if (!kept.isError()) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The in-memory copy changes only once the registry has kept the device.
        remembered_[n] = device;
    }
    return kept;
}

OpenResult Win32Ports::open(int n) {
    OpenResult result;
    // Ports are enumerated only for a selector; a plain name is opened as it stands.
    const DiscoveredPorts present = IsPortSelector(named(n)) ? DiscoverComPorts() : DiscoveredPorts{};
    PortChoice choice;
    const std::string device = resolve(n, present, choice);
    if (device.empty()) {
        result.error = SysError(ErrorKind::NotFound, choice.problem);
        result.advice = choice.advice;
        return result;
    }
    bool namedForIt = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        namedForIt = chosen_.count(n) != 0 || remembered_.count(n) != 0;
    }
    // A number below 1 opens only a device explicitly named for it, and otherwise fails as a
    // missing port would.
    if (n < 1 && !namedForIt) {
        result.error = win32Error(ERROR_FILE_NOT_FOUND);
        return result;
    }
    HANDLE handle = openExclusive(OpenableDeviceName(device), result.error);
    if (handle == INVALID_HANDLE_VALUE) {
        // The ports are listed again after the failure, so the advice reflects what is plugged in
        // now.
        const DiscoveredPorts found = DiscoverComPorts();
        result.advice = openAdvice(n, DescribeDevice(device, found), result.error, found);
        return result;
    }
    // If adopt fails, it closes the handle and fills result.error, leaving result.device null.
    result.device = Win32SerialDevice::adopt(handle, result.error);
    return result;
}

std::string openAdvice(int n, const std::string& described, const SysError& error,
                       const DiscoveredPorts& present) {
    const std::string com = std::to_string(n);
    // The kind alone cannot tell a missing port from a bad name; the
    // system's own code can.
    switch (error.native()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            // When PluggedInAdvice has something to say about the ports present, it replaces the
            // Device Manager hint.
            if (std::string plugged = PluggedInAdvice(n, present); !plugged.empty()) {
                return "There is no " + described + ". " + plugged;
            }
            return "There is no " + described +
                   " on this computer. Plug in the adapter, or look in the Device Manager under "
                   "\"Ports (COM & LPT)\" for the number Windows gave it.";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return "Another program is using " + described + ". Close it, or pick another port.";
        case ERROR_INVALID_NAME:
            return described + " is no device name. Name the port for Com" + com + " with --port " +
                   com + "=COMn.";
        default:
            // Kind Invalid without a listed code comes from openExclusive's check that the device
            // has a line state.
            if (error.kind() == ErrorKind::Invalid) {
                return described + " is not a serial port. Pick another port.";
            }
            return {};
    }
}

}  // namespace orlant
