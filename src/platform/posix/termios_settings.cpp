/*
 * Maps LineSettings onto termios. A table gives speeds both ways, and one helper per field turns
 * it into flag bits or refuses it. applyLineSettings checks every field first, then builds the raw
 * line in a copy and writes it back only when all of it succeeded.
 */
#include "platform/posix/termios_settings.h"

#include <cerrno>

#include "platform/posix/system_error.h"

namespace orlant {
namespace {

struct SpeedEntry {
    uint32_t baud;
    speed_t speed;
};

// Only these rates are known to both lookups; applyLineSettings refuses any other rate.
constexpr SpeedEntry kSpeeds[] = {
    {300, B300},     {600, B600},     {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;

bool byteSizeFlag(uint8_t byteSize, tcflag_t& flag) {
    switch (byteSize) {
        case 5: flag = CS5; return true;
        case 6: flag = CS6; return true;
        case 7: flag = CS7; return true;
        case 8: flag = CS8; return true;
        default: return false;
    }
}

// Mark and space exist only where CMSPAR is defined; elsewhere they fall to default and the
// settings are refused.
bool parityFlags(uint8_t parity, tcflag_t& flags) {
    switch (parity) {
        case LINE_PARITY_NONE: flags = 0; return true;
        case LINE_PARITY_ODD: flags = PARENB | PARODD; return true;
        case LINE_PARITY_EVEN: flags = PARENB; return true;
#ifdef CMSPAR
        // With CMSPAR the parity bit is fixed: PARODD makes it 1 (mark).
        case LINE_PARITY_MARK: flags = PARENB | CMSPAR | PARODD; return true;
        case LINE_PARITY_SPACE: flags = PARENB | CMSPAR; return true;
#endif
        default: return false;
    }
}

// One and a half stop bits with any byte size but 5 sets the flag yet returns false, so the
// settings are refused.
bool stopBitsFlag(uint8_t stopBits, uint8_t byteSize, tcflag_t& flag) {
    switch (stopBits) {
        case STOPBITS_ONE: flag = 0; return true;
        case STOPBITS_TWO: flag = CSTOPB; return true;
        // UARTs send one and a half stop bits for CSTOPB only at 5 data bits.
        case STOPBITS_ONE_HALF: flag = CSTOPB; return byteSize == 5;
        default: return false;
    }
}

}  // namespace

// B0 is not in the table, so it can stand for a rate that is not known.
speed_t termiosSpeed(uint32_t baud) {
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.baud == baud) return entry.speed;
    }
    return B0;
}

uint32_t baudOfTermiosSpeed(speed_t speed) {
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.speed == speed) return entry.baud;
    }
    return 0;
}

SysError applyLineSettings(const LineSettings& s, termios& t) {
    constexpr uint32_t kKnownFlags = PORT_DSR_FLOW | PORT_CTS_FLOW | PORT_XONXOFF;
    // Tested before the other fields, so DSR flow gives ENOTSUP even when other fields are also
    // bad.
    if ((s.flags & PORT_DSR_FLOW) != 0) return posixError(ENOTSUP);
    const speed_t speed = termiosSpeed(s.baud);
    tcflag_t size = 0, parity = 0, stop = 0;
    if (speed == B0 || (s.flags & ~kKnownFlags) != 0 || !byteSizeFlag(s.byteSize, size) ||
        !parityFlags(s.parity, parity) || !stopBitsFlag(s.stopBits, s.byteSize, stop)) {
        return posixError(EINVAL);
    }

    // A copy, so that `t` stays as it was if a speed cannot be set.
    termios raw = t;
    cfmakeraw(&raw);
    // Every field set below is cleared first, so a byte size, parity or hardware flow left in `t`
    // cannot survive. CLOCAL makes the line ignore the modem lines, and CREAD turns the receiver
    // on.
    tcflag_t cleared = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
#ifdef CMSPAR
    cleared |= CMSPAR;
#endif
    raw.c_cflag &= ~cleared;
    raw.c_cflag |= size | parity | stop | CLOCAL | CREAD;
    if ((s.flags & PORT_CTS_FLOW) != 0) raw.c_cflag |= CRTSCTS;

    raw.c_iflag &= ~(IXON | IXOFF | IXANY | PARMRK | INPCK);
    raw.c_iflag |= IGNPAR | IGNBRK;
    // Parity is checked on input only when a parity bit is sent.
    if (s.parity != LINE_PARITY_NONE) raw.c_iflag |= INPCK;
    if ((s.flags & PORT_XONXOFF) != 0) raw.c_iflag |= IXON | IXOFF;
    raw.c_cc[VSTART] = kXon;
    raw.c_cc[VSTOP] = kXoff;
    // Reads never wait in the driver: the receive thread waits in poll().
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;

    if (cfsetispeed(&raw, speed) != 0 || cfsetospeed(&raw, speed) != 0) return posixError(EINVAL);
    t = raw;
    return {};
}

}  // namespace orlant
