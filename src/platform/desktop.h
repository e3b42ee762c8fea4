// The desktop around the program: private temporary files, the files a
// fetch writes, and a text viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/system.h"

namespace orlant {

struct TempFile {
    std::string path;
    std::FILE* file = nullptr;  // open for writing; the caller closes it
};

// A new file being written beside the file it is to replace (see
// Desktop::makeFileBeside). Its errors name that file, the one the
// operator knows, not the private name. Dropping the object closes the
// file and leaves it where it is.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Where the file is now: its private name, or where moveTo() put it.
    virtual const std::string& path() const = 0;
    // The bytes it holds: every byte a write() handed to the system.
    virtual uint64_t size() const = 0;
    // Hands all `n` bytes to the system, nothing held back in the program;
    // on a failure size() counts those that went before it.
    virtual SysError write(const uint8_t* bytes, size_t n) = 0;
    // Closes the file, its bytes on the disk; a failure the system reports
    // only now (a full disk found at the end) is its error. Once closed,
    // closing again does nothing.
    virtual SysError close() = 0;
    // Closes the file and puts it in place of `destination` in one step, a
    // file there replaced: whoever opens that name finds the old file or
    // this one, whole, never a mix.
    virtual SysError moveTo(const std::string& destination) = 0;
    // Closes the file and deletes it.
    virtual SysError remove() = 0;
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // A new file, private to the user, in the user's temporary directory,
    // with a name that starts with `prefix` and cannot be guessed.
    virtual std::optional<TempFile> makeTempFile(const std::string& prefix) = 0;
    // Shows the file in the desktop's text viewer; the name is passed as one
    // argument, never through a shell. Returns without waiting.
    virtual bool openInTextViewer(const std::string& path) = 0;

    // The file that a new one written for `path` is to replace: `path`
    // itself, or, where `path` is a symbolic link, the file it leads to
    // (through every link; a link that leads nowhere: the place it names),
    // so that a link stays a link.
    virtual std::string linkedFile(const std::string& path) = 0;
    // Whether the user may replace `file`: no error when they may write it
    // or it is not there; Denied when it is kept from them (a read-only
    // file); the reason when the system cannot tell.
    virtual SysError mayReplace(const std::string& file) = 0;
    // A new empty file in the folder of `file`, under a name made from its
    // name that cannot be guessed and is no file's already, made as a plain
    // create makes a file (the user's file mode mask applies), open for
    // writing. Null, with the reason in `error`, when none can be made.
    virtual std::unique_ptr<OutputFile> makeFileBeside(const std::string& file,
                                                       SysError& error) = 0;
    // The file `path` names (UTF-8, as every name inside the program), open
    // for reading its bytes; null when it cannot be opened. Where the
    // system's own names are not UTF-8 bytes (Windows), the back end says
    // how it opens one.
    virtual std::FILE* openToRead(const std::string& path) {
        return std::fopen(path.c_str(), "rb");
    }
};

}  // namespace orlant
