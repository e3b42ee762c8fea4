#include "platform/win32/win32_discovery.h"

#include <windows.h>
// The Ports class's GUID is defined here, in the one file that uses it.
#include <initguid.h>
#include <devguid.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/windows_device_ids.h"
#include "platform/win32/wide_text.h"

namespace orlant {
namespace {

// The first string of a REG_SZ or of a REG_MULTI_SZ (a hardware id list
// starts with the most specific id), as UTF-8.
std::string firstString(const std::vector<wchar_t>& text) {
    const auto end = std::find(text.begin(), text.end(), L'\0');
    return win32::Narrow(std::wstring(text.begin(), end));
}

// A text property of the device; empty when it has none or it is no text.
std::string textProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD type = 0;
    DWORD size = 0;  // in bytes
    SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 2, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text.data()), size, nullptr) ||
        (type != REG_SZ && type != REG_MULTI_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    return firstString(text);
}

std::string instanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
    DWORD size = 0;  // in characters
    SetupDiGetDeviceInstanceIdW(set, &device, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<wchar_t> text(size + 1, L'\0');
    if (!SetupDiGetDeviceInstanceIdW(set, &device, text.data(), size, nullptr)) return {};
    return firstString(text);
}

// The instance id of the device's parent: for one interface of a composite
// USB device, the device itself. Empty when the system does not say.
std::string parentInstanceId(const SP_DEVINFO_DATA& device) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, device.DevInst, 0) != CR_SUCCESS) return {};
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    return win32::Narrow(id);
}

// The "PortName" the ports class installer keeps in the device's key.
std::string portName(HDEVINFO set, SP_DEVINFO_DATA& device) {
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE || key == nullptr) return {};
    std::string name;
    DWORD type = 0;
    DWORD size = 0;  // in bytes
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size > 0) {
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 2, L'\0');
        if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            name = firstString(text);
        }
    }
    RegCloseKey(key);
    return name;
}

}  // namespace

DiscoveredPorts DiscoverComPorts() {
    DiscoveredPorts found;
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return found;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiEnumDeviceInfo(set, index, &device)) break;  // ERROR_NO_MORE_ITEMS, or worse

        const std::string friendlyName = textProperty(set, device, SPDRP_FRIENDLYNAME);
        const std::string named = portName(set, device);
        // The name in the device's key counts; a device without one (a
        // driver that keeps none) is known by the "(COMn)" of its name.
        const int com = named.empty() ? ComNumberInFriendlyName(friendlyName) : ComNumberOf(named);
        if (com == 0) continue;  // a printer port, or no port name at all

        const std::string instance = instanceId(set, device);
        const WindowsDeviceIds ids =
            ParseWindowsDeviceIds(textProperty(set, device, SPDRP_HARDWAREID), instance,
                                  parentInstanceId(device));
        DiscoveredPort port;
        port.device = "COM" + std::to_string(com);
        port.comNumber = com;
        port.driver = textProperty(set, device, SPDRP_SERVICE);
        port.manufacturer = textProperty(set, device, SPDRP_MFG);
        port.usb = ids.usb;
        port.vendorId = ids.vendorId;
        port.productId = ids.productId;
        port.serial = ids.serial;
        port.interfaceNumber = ids.interfaceNumber;
        const std::string name =
            friendlyName.empty() ? textProperty(set, device, SPDRP_DEVICEDESC) : friendlyName;
        port.description = PortDescription(name.empty() ? port.device : name, port.serial);
        found.push_back(std::move(port));
    }
    SetupDiDestroyDeviceInfoList(set);
    std::stable_sort(found.begin(), found.end(), [](const DiscoveredPort& a, const DiscoveredPort& b) {
        return a.comNumber < b.comNumber;
    });
    return found;
}

}  // namespace orlant
