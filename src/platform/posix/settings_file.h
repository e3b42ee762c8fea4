// The per-user settings store on a POSIX system: one small text file,
// $XDG_CONFIG_HOME/orlant-download/settings.ini (else
// $HOME/.config/orlant-download/settings.ini), laid out as IniDocument
// describes. Keys are sections, values are "name=value" lines.
//
// Every call reads the file afresh and every change rewrites it whole: a
// temporary file in the same directory, flushed to disk, then renamed over
// the old one, so a crash leaves either the old file or the new one. A
// faulty line fails only the reads that meet it, with "<path>:<line>: <what
// is wrong>", and a rewrite keeps it as written (see IniDocument). A file
// that is no settings text (control characters, too large) or that cannot
// be read fails every call with the reason after "<path>: " (only a missing
// file fails with NotFound, and without the path: a first start), and
// is never rewritten, so a person can mend it.
//
// Only a regular file is read or replaced. The file is looked at before it
// is opened and opened without waiting, so a FIFO or a device node put in
// its place never holds the program up or gets opened as settings. A
// symbolic link (settings kept with a person's other dotfiles) is read
// through, and a rewrite replaces the file it leads to, so the link stays a
// link; a link that leads nowhere fails every call (Invalid, never a first
// start) and is left as it is.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace orlant {

class IniDocument;

class SettingsFile final : public SettingsStore {
public:
    explicit SettingsFile(std::string path = defaultPath()) : path_(std::move(path)) {}

    // Where the file lives for this user; empty when neither
    // XDG_CONFIG_HOME (absolute) nor HOME nor the password entry says.
    static std::string defaultPath();
    const std::string& path() const { return path_; }

    // A missing file or section fails with NotFound; a faulty line that may
    // hold the section, with its complaint (Invalid).
    bool openKey(const std::string& key, SysError& error) override;
    // Makes the section, and the file and its directories (0700, file 0600),
    // as needed; an existing section is simply opened.
    bool createKey(const std::string& key, SysError& error) override;
    // Fails with NotFound when the file, the section or the value is missing.
    bool readValue(const std::string& key, const std::string& name, uint32_t& value,
                   SysError& error) override;
    // Replaces or adds the value in an existing section.
    bool writeValue(const std::string& key, const std::string& name, uint32_t value,
                    SysError& error) override;

    // The device paths the user keeps per COM number; empty, without an
    // error, when the file or the section is not there. Fails when the file
    // cannot be read or the section may be in a part of it that cannot;
    // otherwise the complaint of each faulty line that may name a device
    // goes to `lineProblems`, and the good lines are used.
    std::map<int, std::string> devicePaths(SysError& error);
    // Keeps `path` as COM `n`'s device (Com<n>=PATH in the devices section,
    // made with the file when missing). A file that cannot be read whole
    // is left as it is.
    SysError setDevicePath(int n, const std::string& path);
    std::map<int, std::string> devicePaths(SysError& error, std::vector<std::string>& lineProblems);

private:
    // Reads and parses the file; NotFound when it does not exist.
    SysError load(IniDocument& document) const;
    SysError save(const IniDocument& document) const;

    std::string path_;
};

}  // namespace orlant
