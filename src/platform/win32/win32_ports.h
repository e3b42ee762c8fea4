// Which device a COM number stands for on Windows, and opening it.
//
// COM n opens, in this order: the device chosen for it while the program
// runs (assign()) or named on the command line (--port N=NAME); the device
// the user keeps for it in the registry (remembered_devices.h); and last
// \\.\COMn. A name is taken as it is ("\\.\COM12", or the name a virtual
// port driver publishes), except that a bare "COM12" opens as "\\.\COM12":
// the bare name is a DOS device only up to COM9, and above that a file in
// the current directory.
//
// A name may also be a way to find the adapter ("auto", "serial:NUMBER",
// see common/port_choice.h), looked up among the COM ports present each
// time the port opens.
//
// describe() and the advice on a failed open say what the system knows of
// the device: its friendly name and serial, from SetupAPI (win32_discovery.h).
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "common/port_choice.h"
#include "platform/serial.h"

namespace orlant {

class Win32Ports final : public SerialPorts {
public:
    explicit Win32Ports(std::map<int, std::string> fromCommandLine = {},
                        std::map<int, std::string> remembered = {})
        : chosen_(std::move(fromCommandLine)), remembered_(std::move(remembered)) {}

    // Opens the device for overlapped I/O without sharing, so that no other
    // program can hold it at the same time; a device that is no serial port
    // is refused. The line is left as it was: configure() sets it.
    OpenResult open(int n) override;
    // "COM7 (USB Serial Port (COM7), serial A50285BI)" when the system has
    // COM7; "COM7" when it does not; any other name as it is.
    std::string describe(int n, const DiscoveredPorts& present) const override;
    using SerialPorts::describe;
    // The COM ports present now (DiscoverComPorts()).
    DiscoveredPorts discover() const override;
    // COM `n` opens `device` from now on; with `remember`, the device is
    // also kept in the registry for the user's next start. The choice for
    // this run stands even when keeping it fails (the error says why).
    SysError assign(int n, const std::string& device, bool remember) override;
    // COM7 as the system lists it, when COM `n` leads to COM7.
    std::optional<DiscoveredPort> portFor(int n, const DiscoveredPorts& present) const override;
    // The name CreateFile opens for COM `n`.
    std::string deviceName(int n) const;

private:
    // The device named for COM `n`, as named ("COM7"), or \\.\COMn.
    std::string named(int n) const;
    // What COM `n` opens now among `present`: a way to find the adapter is
    // looked up, with the reason in `choice` when it finds none.
    std::string resolve(int n, const DiscoveredPorts& present, PortChoice& choice) const;

    mutable std::mutex mutex_;
    std::map<int, std::string> chosen_;      // this run: the command line, then assign()
    std::map<int, std::string> remembered_;  // the registry
};

// What the operator can do when COM `n` failed to open with `error` (one of
// win32Error()'s); `described` names its device, `present` are the COM
// ports plugged in. Empty when there is nothing useful to say.
std::string openAdvice(int n, const std::string& described, const SysError& error,
                       const DiscoveredPorts& present);

}  // namespace orlant
