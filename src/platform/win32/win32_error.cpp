#include "platform/win32/win32_error.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace orlant {

std::string win32ErrorText(uint32_t code) {
    if (code == ERROR_SUCCESS) return {};
    wchar_t buffer[512];
    // The system's language, without inserts: some texts hold "%1" places
    // the program has nothing to put in. In UTF-8, as every text inside.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, buffer, 512, nullptr);
    std::string text = win32::Narrow(std::wstring(buffer, length));
    // The texts end with "\r\n" (some with a blank before it): the log puts
    // each text on a line of its own.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

ErrorKind win32ErrorKind(uint32_t code) {
    switch (code) {
        case ERROR_SUCCESS: return ErrorKind::None;
        // No such file, registry key or value, or COM port.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_NO_MORE_ITEMS: return ErrorKind::NotFound;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
        case ERROR_PIPE_BUSY: return ErrorKind::Busy;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD: return ErrorKind::Denied;
        // What a USB serial adapter's driver answers once the adapter is
        // unplugged, and a device name with no hardware behind it.
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_NOT_READY:
        case ERROR_GEN_FAILURE:
        case ERROR_BAD_COMMAND: return ErrorKind::Gone;
        // ERROR_INVALID_HANDLE and ERROR_OPERATION_ABORTED: the port was
        // closed under the call.
        case ERROR_INVALID_FUNCTION:
        case ERROR_INVALID_HANDLE:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_NOT_SUPPORTED:
        case ERROR_DIRECTORY:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_PATHNAME:
        case ERROR_MORE_DATA:
        case ERROR_OPERATION_ABORTED: return ErrorKind::Invalid;
        case ERROR_TIMEOUT:
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT: return ErrorKind::TimedOut;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ErrorKind::Full;
        default: return ErrorKind::Other;
    }
}

SysError win32Error(uint32_t code, ErrorKind kind, const std::string& context) {
    if (code == ERROR_SUCCESS) return {};
    std::string text = win32ErrorText(code);
    if (text.empty()) text = "error " + std::to_string(code);
    if (!context.empty()) text = context + ": " + text;
    return SysError(kind, std::move(text), code);
}

SysError win32Error(uint32_t code, const std::string& context) {
    return win32Error(code, win32ErrorKind(code), context);
}

SysError lastWin32Error(const std::string& context) { return win32Error(GetLastError(), context); }

}  // namespace orlant
