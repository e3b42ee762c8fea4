/*
 * Reads and writes the ComN string values of the remembered-devices key under HKEY_CURRENT_USER.
 * ReadRememberedDevices enumerates the values in one pass and keeps those that pass its checks.
 * Each value it skips becomes a line for the event log, prefixed by the key's full path in kWhere.
 * RememberDevice writes one value and creates the key when needed; neither function keeps the key
 * open past its call.
 */
#include "platform/win32/remembered_devices.h"

#include <windows.h>

#include <vector>

#include "common/windows_device_ids.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_error.h"

namespace orlant {
namespace {

const std::string kWhere = std::string("HKEY_CURRENT_USER\\") + kRememberedDevicesKey;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// n of a value name "ComN" (the registry's names are without case).
int comNumberOfName(const std::string& name) {
    // A name holding a backslash is refused before it reaches ComNumberOf; the caller reads 0 as
    // no COM number.
    return name.find('\\') == std::string::npos ? ComNumberOf(name) : 0;
}

}  // namespace

RememberedDevices ReadRememberedDevices() {
    RememberedDevices read;
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, win32::Widen(kRememberedDevicesKey).c_str(),
                                         0, KEY_QUERY_VALUE, &key);
    // A key that was never made means nothing is remembered, and it is not reported as a problem.
    if (opened == ERROR_FILE_NOT_FOUND || opened == ERROR_PATH_NOT_FOUND) return read;
    if (opened != ERROR_SUCCESS) {
        read.problems.push_back(win32Error(static_cast<uint32_t>(opened), kWhere).text());
        return read;
    }
    DWORD longestName = 0;
    DWORD longestValue = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &longestName, &longestValue, nullptr, nullptr) != ERROR_SUCCESS) {
        // These sizes are used only when the key's own sizes cannot be queried.
        longestName = 16383;  // the registry's own limit for a value's name
        longestValue = 4096;
    }
    // The name's length in characters, the value's in bytes; room for the
    // NUL a string stored without one lacks.
    std::vector<wchar_t> name(longestName + 2);
    std::vector<wchar_t> value(longestValue / sizeof(wchar_t) + 2);
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        // One wchar_t less than the buffer is offered, so the last element always stays NUL and
        // value.data() ends in a terminator even for a string stored without one; for example,
        // longestValue 10 gives 7 elements and offers 12 bytes.
        DWORD valueSize = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
        DWORD type = 0;
        // The buffer is cleared before each read so that a shorter value does not end with the
        // tail of a longer one read before it.
        std::fill(value.begin(), value.end(), L'\0');
        const LSTATUS status =
            RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type,
                          reinterpret_cast<BYTE*>(value.data()), &valueSize);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            // A value that grew while being read, or worse: what is read so
            // far stands.
            read.problems.push_back(win32Error(static_cast<uint32_t>(status), kWhere).text());
            break;
        }
        const std::string valueName = win32::Narrow(std::wstring(name.data(), nameSize));
        const int n = comNumberOfName(valueName);
        // The value is read only up to its first NUL character.
        const std::string device = win32::Narrow(value.data());
        if (n == 0) {
            read.problems.push_back(kWhere + ": expected a value named ComN, found " +
                                    quoted(valueName));
        } else if (type != REG_SZ) {
            read.problems.push_back(kWhere + ": " + quoted(valueName) + " is no text (REG_SZ)");
        } else if (device.empty()) {
            read.problems.push_back(kWhere + ": " + quoted(valueName) + " names no device");
        } else {
            // A later value with the same COM number replaces the earlier one.
            read.devices[n] = device;
        }
    }
    // This is reached after the loop ends, whether by ERROR_NO_MORE_ITEMS or by a failed read, so
    // the opened key is closed on both paths.
    RegCloseKey(key);
    return read;
}

SysError RememberDevice(int n, const std::string& device) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // KEY_SET_VALUE is all the write needs; an existing key is simply opened.
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, win32::Widen(kRememberedDevicesKey).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, &disposition);
    if (status != ERROR_SUCCESS) return win32Error(static_cast<uint32_t>(status), kWhere);
    const std::string name = "Com" + std::to_string(n);
    // REG_SZ in UTF-16, its NUL counted.
    const std::wstring text = win32::Widen(device);
    status = RegSetValueExW(key, win32::Widen(name).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    // The write's status is returned whatever it is, and its text names the value's full path, for
    // example ending in Devices\Com3 when n is 3.
    return win32Error(static_cast<uint32_t>(status), kWhere + "\\" + name);
}

}  // namespace orlant
