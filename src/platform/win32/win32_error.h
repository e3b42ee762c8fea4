// Windows error codes in the program's own terms. Every failure the Win32
// back end reports goes through win32Error(), so each code has one kind
// and reads the same wherever it comes from: the kind the core decides on,
// and the system's own words (FormatMessage) for the log's second line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace orlant {

// The system's own text for `code`, without the line break FormatMessage
// ends it with; empty when the system has none.
std::string win32ErrorText(uint32_t code);

// The program's kind for `code`; None for 0 (ERROR_SUCCESS).
ErrorKind win32ErrorKind(uint32_t code);

// `code` as the program reports it: its kind (or `kind`, where the caller
// knows better what the code means for its device: an access refused on
// an exclusive COM port is another program holding it); the system's text
// ("error N" when it has none), after "<context>: " when a context is
// given; and `code` as the native code. No error for 0.
SysError win32Error(uint32_t code, const std::string& context = {});
SysError win32Error(uint32_t code, ErrorKind kind, const std::string& context = {});

// The same for the calling thread's last error (GetLastError) as it stands.
SysError lastWin32Error(const std::string& context = {});

}  // namespace orlant
