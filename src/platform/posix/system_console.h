// Which device is the system console: the one the kernel writes its
// messages to, and often where a login prompt runs (a server's /dev/ttyS0).
// Opening it as the unit's port would lock it, set it to 38 400 8O1 and
// raise DTR and RTS under whatever runs there, so the ports never open it.
//
// The kernel lists its consoles in /sys/class/tty/console/active, by their
// names under /dev, separated by spaces ("tty0 ttyS0"). A device path is
// compared by the device it leads to, its symbolic links followed
// (/dev/serial0 -> ttyS0).
#pragma once

#include <string>
#include <vector>

namespace orlant {

// Where sysfs is read: $ORLANT_SYSFS_ROOT when it is set, else /sys. The
// variable is for tests alone, which point it at a folder of their own that
// names a pseudo-terminal as the console.
std::string SysfsRoot();

// Where the kernel's list of consoles is read, under `sysfsRoot`.
std::string ConsoleListPath(const std::string& sysfsRoot);

// The consoles' names under /dev ("ttyS0"), from `sysfsRoot`; empty when
// the list cannot be read (no sysfs: nothing is known to be a console).
std::vector<std::string> SystemConsoles(const std::string& sysfsRoot);

// Whether `path`, its symbolic links followed, is /dev/console or one of
// `consoles`. `device` gets the path it leads to.
bool IsSystemConsole(const std::string& path, const std::vector<std::string>& consoles,
                     std::string& device);

}  // namespace orlant
