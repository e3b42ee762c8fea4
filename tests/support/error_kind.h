// ErrorKind by name in test failure messages.
#pragma once

#include <ostream>

#include "platform/system.h"

namespace orlant {

inline const char* kindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::None: return "None";
        case ErrorKind::NotFound: return "NotFound";
        case ErrorKind::Busy: return "Busy";
        case ErrorKind::Denied: return "Denied";
        case ErrorKind::Gone: return "Gone";
        case ErrorKind::Invalid: return "Invalid";
        case ErrorKind::TimedOut: return "TimedOut";
        case ErrorKind::Full: return "Full";
        case ErrorKind::Other: return "Other";
    }
    return "?";
}

// Found by gtest through argument-dependent lookup.
inline void PrintTo(ErrorKind kind, std::ostream* out) { *out << kindName(kind); }

}  // namespace orlant
