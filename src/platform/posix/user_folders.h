// The user's own folders on a POSIX system: the home folder and the
// private folders the program makes under it (the settings file's, the
// service history's).
#pragma once

#include <string>

namespace orlant {

// HOME when it is an absolute path, else the home folder of the user's
// password entry; empty when neither says.
std::string HomeDirectory();

// Makes `dir` and every missing folder above it, private to the user
// (0700); folders already there are left as they are. Returns 0 or the
// errno value of the first folder that failed.
int MakePrivateDirectories(const std::string& dir);

}  // namespace orlant
