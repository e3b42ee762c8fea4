// The system's errno values in the program's own terms. Every failure the
// POSIX back end reports goes through posixError(), so each errno value has
// one kind and reads the same wherever it comes from.
#pragma once

#include <string>

#include "platform/system.h"

namespace orlant {

// The system's own text for `err`; empty when it has none.
std::string systemErrorText(int err);

// The program's kind for `err`; None for 0.
ErrorKind posixErrorKind(int err);

// `err` as the program reports it: its kind; the system's text ("error N"
// when it has none), after "<context>: " when a context is given (the file
// or directory that failed); and `err` as the native code. No error for 0.
SysError posixError(int err, const std::string& context = {});

// The same for errno as it stands now.
SysError lastPosixError(const std::string& context = {});

}  // namespace orlant
