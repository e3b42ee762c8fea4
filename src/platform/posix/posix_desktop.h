// Temporary files, a fetch's new files and the text viewer on a
// freedesktop system.
//
// A fetch's new file is made in the folder of the file it is to replace,
// named "." + that file's name + "." + 64 random bits from the system's
// random source, with O_CREAT | O_EXCL and mode 0666: a name nobody can
// guess ahead, never a file (or a link) that someone else put there first
// (a name that is taken is drawn again), and the mode a plain create gives
// (the umask, and a folder's default ACL, apply).
#pragma once

#include "platform/desktop.h"

namespace orlant {

class PosixDesktop : public Desktop {
public:
    // `viewer` is the program that shows a text file; it gets the file's
    // name as its only argument.
    explicit PosixDesktop(std::string viewer = "xdg-open") : viewer_(std::move(viewer)) {}
    std::optional<TempFile> makeTempFile(const std::string& prefix) override;
    bool openInTextViewer(const std::string& path) override;
    std::string linkedFile(const std::string& path) override;
    SysError mayReplace(const std::string& file) override;
    std::unique_ptr<OutputFile> makeFileBeside(const std::string& file, SysError& error) override;

private:
    std::string viewer_;
};

}  // namespace orlant
