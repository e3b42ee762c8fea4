// What the two files of the COM port device share: the use of the handle
// for the length of one call, and the record of one overlapped operation.
// Included by those two files only.
#pragma once

#include <windows.h>

#include "platform/win32/win32_error.h"
#include "platform/win32/win32_serial_device.h"

namespace orlant {

class Win32SerialDevice::Use {
public:
    explicit Use(const Win32SerialDevice& device)
        : lock(device.handleLock_), handle(device.closing_.load() ? nullptr : device.handle_) {}
    explicit operator bool() const { return handle != nullptr; }

    std::shared_lock<std::shared_mutex> lock;  // first: held before handle is read
    const HANDLE handle;
};

// One overlapped operation's record, with the event the system signals
// when the operation ends (manual reset, as overlapped I/O requires).
class Win32SerialDevice::IoRecord {
public:
    IoRecord() { record.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~IoRecord() {
        if (record.hEvent != nullptr) CloseHandle(record.hEvent);
    }
    IoRecord(const IoRecord&) = delete;
    IoRecord& operator=(const IoRecord&) = delete;
    explicit operator bool() const { return record.hEvent != nullptr; }

    // The operation's end: waited for at once, after cancelling it when
    // `cancel` says so. A cancelled operation reports what it moved.
    Completion finish(HANDLE handle, bool cancel) {
        if (cancel) CancelIoEx(handle, &record);
        DWORD count = 0;
        Completion end;
        if (!GetOverlappedResult(handle, &record, &count, TRUE)) end.code = GetLastError();
        end.count = count;
        return end;
    }

    OVERLAPPED record{};
};

// What a call on a closed device fails with.
inline SysError closedPortError() { return win32Error(ERROR_INVALID_HANDLE); }

}  // namespace orlant
