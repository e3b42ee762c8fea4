// Opening files that must be plain files (the settings file, the log file)
// without ever hanging on or touching something else in their place.
//
// The path is looked at before it is opened, so a device node is never
// opened (on a serial port that alone can toggle the line); it is opened
// with O_NONBLOCK, so a FIFO cannot hold the program in open() waiting for
// a peer that never comes; and it is looked at again once open, in case
// something else took the name in between.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

namespace orlant {

struct RegularFileOpen {
    int fd = -1;              // open, in blocking mode, when all went well
    int err = 0;              // the system's error when a call failed
    bool notRegular = false;  // the path names something else (then `type`)
    mode_t type = 0;          // its file type bits (S_IFDIR, S_IFIFO, ...)
};

// `flags` as for open(2); with O_CREAT a missing file is made with `mode`.
RegularFileOpen OpenRegularFile(const std::string& path, int flags, mode_t mode = 0);

// Where a symbolic link at `path` leads, as the link says it (empty when it
// cannot be read); nothing when `path` is no link.
std::optional<std::string> LinkTarget(const std::string& path);

// The file a rewrite of `path` replaces: `path` itself, or, where it is a
// symbolic link, the file the link leads to, through every link, so the
// link stays a link (a settings file or a fetched file kept with a
// person's other files). A link that leads nowhere gives the place it
// names, taken from the link's own folder when it names it relatively.
std::string LinkedFile(const std::string& path);

// Opens the --log-file for appending, or says in `problem` why not. Only a
// regular file is taken: a FIFO or a device such as /dev/full is no place
// to keep a session's log.
std::FILE* OpenLogFile(const std::string& path, std::string& problem);

}  // namespace orlant
