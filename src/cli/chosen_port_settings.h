// The settings file with the port the command line chose laid over it
// (--com N, or the N of the one --port N=PATH): the shell reads N as the
// remembered port, and the file itself is left as it is.
#pragma once

#include "app/port_selection.h"
#include "platform/settings.h"

namespace orlant::cli {

class ChosenPortSettings final : public SettingsStore {
public:
    ChosenPortSettings(SettingsStore& file, uint32_t port) : file_(file), port_(port) {}

    bool openKey(const std::string& key, SysError& error) override {
        return key == PORT_KEY || file_.openKey(key, error);
    }
    bool createKey(const std::string& key, SysError& error) override {
        return file_.createKey(key, error);
    }
    bool readValue(const std::string& key, const std::string& name, uint32_t& value,
                   SysError& error) override {
        if (key == PORT_KEY && name == PORT_VALUE) {
            value = port_;
            return true;
        }
        return file_.readValue(key, name, value, error);
    }
    bool writeValue(const std::string& key, const std::string& name, uint32_t value,
                    SysError& error) override {
        return file_.writeValue(key, name, value, error);
    }

private:
    SettingsStore& file_;
    uint32_t port_;
};

}  // namespace orlant::cli
