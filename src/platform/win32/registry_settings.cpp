/*
 * Implements the settings store over HKEY_CURRENT_USER. Each method opens its key through
 * openExisting, or creates it, and makes one registry call. The OpenKey holder closes the handle
 * as the method returns, so no handle outlives a call. Every result passes through succeeded,
 * which turns the status the registry returns into the SysError the caller gets.
 */
#include "platform/win32/registry_settings.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_error.h"

namespace orlant {
namespace {

// An open registry key, closed when it goes.
class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() {
        if (key != nullptr) RegCloseKey(key);
    }
    // Copying is deleted so that two holders never close the same handle.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    HKEY key = nullptr;
};

// The registry's functions return their error instead of leaving it as the
// thread's last error.
bool succeeded(LSTATUS status, SysError& error) {
    // The error is overwritten on every call, success included, so an earlier error never survives
    // a step that succeeds.
    error = win32Error(static_cast<uint32_t>(status));
    return status == ERROR_SUCCESS;
}

// An empty path names HKEY_CURRENT_USER itself, which is no key of ours.
bool namesAKey(const std::string& key, SysError& error) {
    // This is checked before any registry call, so an empty path fails without touching the
    // registry.
    if (!key.empty()) return true;
    error = win32Error(ERROR_INVALID_PARAMETER);
    return false;
}

bool openExisting(const std::string& key, REGSAM access, OpenKey& opened, SysError& error) {
    return namesAKey(key, error) &&
           succeeded(RegOpenKeyExW(HKEY_CURRENT_USER, win32::Widen(key).c_str(), 0, access,
                                   &opened.key),
                     error);
}

}  // namespace

bool RegistrySettings::openKey(const std::string& key, SysError& error) {
    OpenKey opened;
    // The key is only opened to show that it can be, and it is closed again when opened goes.
    return openExisting(key, KEY_ALL_ACCESS, opened, error);
}

bool RegistrySettings::createKey(const std::string& key, SysError& error) {
    if (!namesAKey(key, error)) return false;
    OpenKey created;
    DWORD disposition = 0;
    return succeeded(
        RegCreateKeyExW(HKEY_CURRENT_USER, win32::Widen(key).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &created.key,
                        &disposition),
        error);
}

bool RegistrySettings::readValue(const std::string& key, const std::string& name, uint32_t& value,
                                 SysError& error) {
    OpenKey opened;
    if (!openExisting(key, KEY_QUERY_VALUE, opened, error)) return false;
    BYTE buffer[sizeof(uint32_t)];
    // The buffer starts as the caller's value, so bytes the registry does not fill keep their old
    // contents; for example, a 2-byte value replaces only the first two bytes of value.
    std::memcpy(buffer, &value, sizeof buffer);
    // The query is offered exactly 4 bytes; a longer stored value makes it fail, and value is left
    // as it was.
    DWORD size = sizeof buffer;
    if (!succeeded(RegQueryValueExW(opened.key, win32::Widen(name).c_str(), nullptr, nullptr,
                                    buffer, &size),
                   error)) {
        return false;
    }
    // REG_DWORD is little-endian, as the machine is.
    std::memcpy(&value, buffer, sizeof buffer);
    return true;
}

bool RegistrySettings::writeValue(const std::string& key, const std::string& name, uint32_t value,
                                  SysError& error) {
    OpenKey opened;
    // Only KEY_SET_VALUE is asked for, and the key must already exist; createKey is what makes it.
    if (!openExisting(key, KEY_SET_VALUE, opened, error)) return false;
    BYTE buffer[sizeof(uint32_t)];
    std::memcpy(buffer, &value, sizeof buffer);
    return succeeded(RegSetValueExW(opened.key, win32::Widen(name).c_str(), 0, REG_DWORD, buffer,
                                    sizeof buffer),
                     error);
}

}  // namespace orlant
