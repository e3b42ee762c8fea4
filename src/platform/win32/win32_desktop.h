// Temporary files and the text viewer on Windows.
//
// A temporary file is made in the user's temporary directory (GetTempPath)
// under the caller's prefix and 64 random bits from the system's random
// source, with CREATE_NEW: a name nobody can guess ahead, and never a file
// that someone else put there first (a name that is taken is drawn again).
// A fetch's new file is made the same way in the folder of the file it is
// to replace, named "." + that file's name + "." + the random bits, with
// the folder's own security (as any new file there gets); a symbolic link
// in the file's place is followed to the file it leads to.
// The viewer is Notepad from the system directory, started directly, not
// through a shell or a search of the current directory, with the file's
// name quoted as its one argument.
#pragma once

#include <string>

#include "platform/desktop.h"

namespace orlant {

class Win32Desktop final : public Desktop {
public:
    // `viewer`: the full path of the program that shows a text file; empty
    // for Notepad in the system directory.
    explicit Win32Desktop(std::string viewer = {}) : viewer_(std::move(viewer)) {}

    std::optional<TempFile> makeTempFile(const std::string& prefix) override;
    bool openInTextViewer(const std::string& path) override;
    std::string linkedFile(const std::string& path) override;
    SysError mayReplace(const std::string& file) override;
    std::unique_ptr<OutputFile> makeFileBeside(const std::string& file, SysError& error) override;
    std::FILE* openToRead(const std::string& path) override;

private:
    std::string viewer_;
};

}  // namespace orlant
