// Which device a COM number stands for on a POSIX system, and opening it.
//
// A COM number maps to a device path, looked up in this order: the paths
// given on the command line (--port N=PATH), the paths the user keeps in
// the settings file, and last /dev/ttyS<N-1>, the way the first UART is
// COM1 on a PC. Numbers above 4 follow the same rule.
//
// The last step is a guess, and on a PC with a built-in port a wrong guess
// opens a real device. So it is made only when the settings file is read
// whole (or is not there, as on a first start): while the file cannot be
// read, or has a faulty line that may name a device, a COM number with no
// path of its own has no device, and opening it is refused with the file's
// problem and what to do.
//
// The system console (system_console.h) is never opened, whichever way its
// path was reached: a COM number that leads to it is refused with why and
// what to do instead.
#pragma once

#include <map>
#include <string>

#include "platform/posix/system_console.h"
#include "platform/serial.h"

namespace orlant {

using PortPaths = std::map<int, std::string>;

// Where the system's own devices are looked at: the kernel's list of
// consoles under `sysfsRoot`, and the built-in ports a COM number falls
// back to (`builtinPrefix` and N-1). Tests point both at folders of their
// own, so that no test ever opens this machine's built-in ports.
struct DevicePlaces {
    std::string sysfsRoot = SysfsRoot();
    std::string builtinPrefix = "/dev/ttyS";
};

class PosixPorts final : public SerialPorts {
public:
    // `settingsProblem`: why the settings file's device list cannot be read
    // whole ("<path>: Is a directory", "<path>:4: ..."); empty when it can.
    explicit PosixPorts(PortPaths fromCommandLine = {}, PortPaths fromSettings = {},
                        std::string settingsProblem = {}, DevicePlaces places = {})
        : commandLine_(std::move(fromCommandLine)),
          settings_(std::move(fromSettings)),
          settingsProblem_(std::move(settingsProblem)),
          places_(std::move(places)) {}

    // Opens the device exclusively (TIOCEXCL, and flock() since root passes
    // TIOCEXCL by), non-blocking, without making it the controlling
    // terminal. The line is left as it was: configure() sets it.
    OpenResult open(int n) override;
    // The device path COM `n` opens, or why it has none.
    std::string describe(int n) const override;
    // Whether COM `n` leads to the system console, which open() refuses.
    bool isSystemConsole(int n) const override;
    // The device path COM `n` opens; empty when it has none.
    std::string devicePath(int n) const;

private:
    // Whether COM `n`'s path is the /dev/ttyS<n-1> guess, named nowhere.
    bool guessed(int n) const;

    PortPaths commandLine_;
    PortPaths settings_;
    std::string settingsProblem_;
    DevicePlaces places_;
};

// What the operator can do when `path` for COM `n` failed to open with
// `error` (one of posixError()'s), naming the path (cut in the middle when
// it is too long to read). Never empty: the port-open box shows it.
std::string openAdvice(int n, const std::string& path, const SysError& error);

}  // namespace orlant
