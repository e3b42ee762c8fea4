// What the operating system's back end gives the front ends besides the
// core's interfaces: the per-user settings store, the desktop, the real COM
// ports, the service history's file and the log file the operator asks for.
//
// Each back end folder defines these functions once
// (src/platform/posix/platform_services.cpp, .../win32/...), and CMake links
// the one of the platform being built, so the one place that assembles the
// services (src/services) names no platform.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/history_store.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace orlant {

// COM number -> device, as the operator named it on the command line
// (--port N=PATH). A back end whose ports are numbered by the system itself
// may take the names as they are or ignore them.
using NamedPorts = std::map<int, std::string>;

// Something the back end found while making its services that the operator
// should read in the event log before the port opens (a settings line it
// could not use): `what` is the log's first line, `error` the second.
struct PlatformNotice {
    std::string what;
    SysError error;
};

struct PlatformServices {
    std::unique_ptr<SettingsStore> settings;  // never null
    std::unique_ptr<Desktop> desktop;         // never null
    std::unique_ptr<SerialPorts> ports;       // null when real ports were not asked for
    std::unique_ptr<HistoryStore> history;    // never null
    std::vector<PlatformNotice> notices;      // in the order they are to be logged
};

// The platform's services. `realPorts` is false when the simulated readout
// stands in for every port: then no port is made and nothing about ports is
// read from the settings.
PlatformServices MakePlatformServices(const NamedPorts& named, bool realPorts);

// Opens the log file the operator named (--log-file) for appending, or says
// in `problem` why not: only a plain file is taken, never a device or a pipe.
std::FILE* OpenLogFile(const std::string& path, std::string& problem);

}  // namespace orlant
