// A failure as the program reports it.
//
// Each back end turns its system's own error codes into an ErrorKind once,
// where the call failed, and keeps the system's own words for the log. The
// core decides on the kind alone and shows the text; it never sees an errno
// value or a Windows error code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace orlant {

enum class ErrorKind {
    None,      // no failure
    NotFound,  // no such file, settings key, value or device
    Busy,      // another program holds it
    Denied,    // the user may not use it
    Gone,      // the device is not there any more (adapter unplugged, far end closed)
    Invalid,   // asked for something it cannot take: a speed, a closed port, a faulty settings line
    TimedOut,  // nothing moved for longer than allowed
    Full,      // no room left: the disk, or the user's share of it, is full
    Other,     // anything else; the text says what
};

// What failed, in the program's kind, with the text for the log's second
// line: the system's own words, or the reason the program found itself
// ("<path>:4: the value of \"PortId\" is not a number: \"abc\""). `native`
// is the system's own code, for the back end that made the error (the
// advice on a failed open); the core never reads it.
class SysError {
public:
    SysError() = default;
    SysError(ErrorKind kind, std::string text, uint32_t native = 0)
        : kind_(kind), text_(std::move(text)), native_(native) {}

    bool isError() const { return kind_ != ErrorKind::None; }
    ErrorKind kind() const { return kind_; }
    // The log's second line; may be empty.
    const std::string& text() const { return text_; }
    uint32_t native() const { return native_; }

private:
    ErrorKind kind_ = ErrorKind::None;
    std::string text_;
    uint32_t native_ = 0;
};

}  // namespace orlant
