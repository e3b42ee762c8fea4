// Which device a COM number stands for on Windows, and opening it.
//
// COM n is the device \\.\COMn: the form that opens ports above 9 too (the
// bare name "COM10" is a file in the current directory). A name the
// operator gives on the command line (--port N=NAME) stands for COM N
// instead, taken as it is: "COM12", "\\.\COM12", or the name a virtual
// port driver publishes.
#pragma once

#include <map>
#include <string>

#include "platform/serial.h"

namespace orlant {

class Win32Ports final : public SerialPorts {
public:
    explicit Win32Ports(std::map<int, std::string> fromCommandLine = {})
        : commandLine_(std::move(fromCommandLine)) {}

    // Opens the device for overlapped I/O without sharing, so that no other
    // program can hold it at the same time; a device that is no serial port
    // is refused. The line is left as it was: configure() sets it.
    OpenResult open(int n) override;
    // "COMn", or the name given for it.
    std::string describe(int n) const override;
    // The name CreateFile opens for COM `n`.
    std::string deviceName(int n) const;

private:
    std::map<int, std::string> commandLine_;
};

// What the operator can do when COM `n` failed to open with `error` (one of
// win32Error()'s); empty when there is nothing useful to say.
std::string openAdvice(int n, const std::string& described, const SysError& error);

}  // namespace orlant
