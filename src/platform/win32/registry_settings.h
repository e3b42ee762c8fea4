// The per-user settings store on Windows: the registry under
// HKEY_CURRENT_USER. A key of the store is a subkey path there
// ("SOFTWARE\Kestrum\DalvoCommPort"), a value a named REG_DWORD in it.
//
// Every call opens the key afresh and closes it before returning, so a
// value changed meanwhile (by regedit, by a second copy of the program) is
// read as it is now. Failures are the registry's own: a missing key or
// value is NotFound, a key the user may not open or change is Denied.
#pragma once

#include <string>

#include "platform/settings.h"

namespace orlant {

class RegistrySettings final : public SettingsStore {
public:
    // Opens an existing key with full access, as the program uses it; a
    // missing key fails with NotFound.
    bool openKey(const std::string& key, SysError& error) override;
    // Makes the key (non-volatile, default security) with every key above
    // it as needed; an existing key is simply opened.
    bool createKey(const std::string& key, SysError& error) override;
    // Reads the value into a 4-byte buffer that holds `value` beforehand, as
    // the registry gives it: the stored type is not looked at, and a value
    // shorter than 4 bytes leaves the rest of `value` as it was. A missing
    // key or value fails with NotFound, a longer value with Invalid; on
    // failure `value` is untouched.
    bool readValue(const std::string& key, const std::string& name, uint32_t& value,
                   SysError& error) override;
    // Stores the value as a REG_DWORD in an existing key; a missing key
    // fails with NotFound.
    bool writeValue(const std::string& key, const std::string& name, uint32_t value,
                    SysError& error) override;
};

}  // namespace orlant
