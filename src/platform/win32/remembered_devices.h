// The devices the user gave COM numbers to, kept in the registry under
// HKEY_CURRENT_USER: the string values "Com1", "Com2", ... of the key
// SOFTWARE\Kestrum\DalvoCommPort\Devices (the section the settings file
// on Linux keeps them in has the same name). A value names what COM n
// opens: "COM7", "\\.\COM12", or the name a virtual port driver publishes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/system.h"

namespace orlant {

inline constexpr const char* kRememberedDevicesKey = "SOFTWARE\\Kestrum\\DalvoCommPort\\Devices";

struct RememberedDevices {
    std::map<int, std::string> devices;  // COM number -> device
    // Each value that was not used, and why, in words for the event log:
    // a name that is not ComN, a value that is no text or names nothing, a
    // key that cannot be read. A missing key is no problem: nothing is kept.
    std::vector<std::string> problems;
};

RememberedDevices ReadRememberedDevices();

// Keeps `device` as COM `n`'s, making the key when it is missing.
SysError RememberDevice(int n, const std::string& device);

}  // namespace orlant
