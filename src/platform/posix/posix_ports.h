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
// A path may also be a way to find the adapter ("auto", "serial:NUMBER",
// see common/port_choice.h): it is looked up among the devices present
// each time the port opens, so an adapter keeps its COM number whatever
// name the system gives it today.
//
// The system console (system_console.h) is never opened, whichever way its
// path was reached: a COM number that leads to it is refused with why and
// what to do instead.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "common/port_choice.h"
#include "platform/posix/system_console.h"
#include "platform/serial.h"

namespace orlant {

using PortPaths = std::map<int, std::string>;

// Where discovery finds the device nodes: $ORLANT_DEV_ROOT, else /dev. Like
// $ORLANT_SYSFS_ROOT, it lets a test show the program a tree of its own.
std::string DevRoot();

// Where the system's own devices are looked at: the kernel's list of
// consoles under `sysfsRoot`, and the built-in ports a COM number falls
// back to (`builtinPrefix` and N-1). Tests point both at folders of their
// own, so that no test ever opens this machine's built-in ports.
struct DevicePlaces {
    std::string sysfsRoot = SysfsRoot();
    std::string builtinPrefix = "/dev/ttyS";
    std::string devRoot = DevRoot();  // where the device nodes and serial/by-id are
};

// Keeps `device` as COM `n`'s for the user's next start (the settings file).
using RememberDevice = std::function<SysError(int n, const std::string& device)>;

class PosixPorts final : public SerialPorts {
public:
    // `settingsProblem`: why the settings file's device list cannot be read
    // whole ("<path>: Is a directory", "<path>:4: ..."); empty when it can.
    explicit PosixPorts(PortPaths fromCommandLine = {}, PortPaths fromSettings = {},
                        std::string settingsProblem = {}, DevicePlaces places = {},
                        RememberDevice remember = {})
        : commandLine_(std::move(fromCommandLine)),
          settings_(std::move(fromSettings)),
          settingsProblem_(std::move(settingsProblem)),
          places_(std::move(places)),
          remember_(std::move(remember)) {}

    // Opens the device exclusively (TIOCEXCL, and flock() since root passes
    // TIOCEXCL by), non-blocking, without making it the controlling
    // terminal. The line is left as it was: configure() sets it.
    OpenResult open(int n) override;
    // The device path COM `n` opens, with what is known of it, or why it
    // has none.
    std::string describe(int n, const DiscoveredPorts& present) const override;
    using SerialPorts::describe;
    // Whether COM `n` leads to the system console, which open() refuses.
    bool isSystemConsole(int n) const override;
    // The serial devices present (sysfs), without the system console.
    DiscoveredPorts discover() const override;
    SysError assign(int n, const std::string& device, bool remember) override;
    std::optional<DiscoveredPort> portFor(int n, const DiscoveredPorts& present) const override;
    // The device path COM `n` stands for, as named ("auto" stays "auto");
    // empty when it has none.
    std::string devicePath(int n) const;

private:
    // Whether COM `n`'s path is the /dev/ttyS<n-1> guess, named nowhere.
    bool guessed(int n) const;
    // The path COM `n` opens now: a way to find the adapter is looked up
    // among `present`. Empty, with the reason in `choice`, when none.
    std::string resolve(int n, const DiscoveredPorts& present, PortChoice& choice) const;
    // The devices present when COM `n` names a way to find the adapter,
    // which picks among them; none (and no look at sysfs) for a path.
    DiscoveredPorts presentFor(int n) const;

    PortPaths assigned_;  // chosen while the program runs: before every other
    PortPaths commandLine_;
    PortPaths settings_;
    std::string settingsProblem_;
    DevicePlaces places_;
    RememberDevice remember_;
};

// What the operator can do when `path` for COM `n` failed to open with
// `error` (one of posixError()'s), naming the path (cut in the middle when
// it is too long to read); a missing device names those `present`. Never
// empty: the port-open box shows it.
std::string openAdvice(int n, const std::string& path, const SysError& error,
                       const DiscoveredPorts& present = {});

}  // namespace orlant
