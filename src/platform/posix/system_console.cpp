/*
 * Reads the kernel's list of active consoles from sysfs and tells whether a device path, links
 * followed, is one of them. SystemConsoles reads the names from ConsoleListPath under SysfsRoot,
 * and IsSystemConsole matches a resolved path against them.
 */
#include "platform/posix/system_console.h"

#include <climits>
#include <cstdlib>
#include <fstream>

namespace orlant {

std::string SysfsRoot() {
    const char* root = std::getenv("ORLANT_SYSFS_ROOT");
    // An empty variable counts as unset, so /sys is used.
    return root != nullptr && *root != '\0' ? root : "/sys";
}

std::string ConsoleListPath(const std::string& sysfsRoot) {
    return sysfsRoot + "/class/tty/console/active";
}

std::vector<std::string> SystemConsoles(const std::string& sysfsRoot) {
    std::ifstream list(ConsoleListPath(sysfsRoot));
    std::vector<std::string> names;
    std::string name;
    // Names are split on any white space: "tty0 ttyS0" gives tty0 and ttyS0; an unopenable list
    // gives none.
    while (list >> name) {
        // sysfs writes a '/' in a device's name as '!'.
        for (char& c : name) {
            if (c == '!') c = '/';
        }
        names.push_back(name);
    }
    return names;
}

bool IsSystemConsole(const std::string& path, const std::vector<std::string>& consoles,
                     std::string& device) {
    char resolved[PATH_MAX];
    // A path that leads nowhere opens nothing; it is compared as it is.
    device = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    // Matches even with an empty console list.
    if (device == "/dev/console") return true;
    const std::string dev = "/dev/";
    if (device.compare(0, dev.size(), dev) != 0) return false;
    // /dev/serial0 resolved to /dev/ttyS0 is compared as "ttyS0".
    const std::string name = device.substr(dev.size());
    for (const std::string& console : consoles) {
        if (name == console) return true;
    }
    return false;
}

}  // namespace orlant
