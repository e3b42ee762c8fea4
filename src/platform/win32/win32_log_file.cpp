// The log file the operator names (--log-file) on Windows: a plain file on
// a disk, opened for appending, never a device or a pipe.
//
// The name is made whole before anything is opened: the system turns a
// device name ("COM1", "NUL", "C:\logs\aux.txt") into "\\.\<device>", and
// pipes are named that way too, so no such name is ever opened (opening a
// COM port alone can toggle its lines). What is opened is checked again to
// be a disk file, in case something else took the name in between.
#include "platform/platform_services.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_error.h"

namespace orlant {
namespace {

std::string notPlain(const std::string& path) {
    return "The log file " + path +
           " is not a plain file; name a plain file for --log-file (it is made if missing).";
}

std::string cannotOpen(const std::string& path, DWORD code) {
    return "The log file " + path + " cannot be opened: " + win32Error(code).text() + ".";
}

// The path made whole; empty, with the reason in `code`, when it cannot be.
std::wstring fullPath(const std::string& path, DWORD& code) {
    const std::wstring wide = win32::WidenPath(path);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length > full.size()) {
        full.assign(length, L'\0');
        length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    }
    if (length == 0 || length > full.size()) {
        code = GetLastError();
        return {};
    }
    full.resize(length);
    return full;
}

}  // namespace

std::FILE* OpenLogFile(const std::string& path, std::string& problem) {
    DWORD code = ERROR_SUCCESS;
    const std::wstring full = fullPath(path, code);
    if (full.empty()) {
        problem = cannotOpen(path, code == ERROR_SUCCESS ? ERROR_INVALID_NAME : code);
        return nullptr;
    }
    if (full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0) {
        problem = notPlain(path);
        return nullptr;
    }
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        problem = notPlain(path);
        return nullptr;
    }
    // Append access only: every write goes to the end, whoever else
    // writes the file meanwhile.
    HANDLE handle = CreateFileW(full.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        problem = cannotOpen(path, GetLastError());
        return nullptr;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        problem = notPlain(path);
        return nullptr;
    }
    // Text mode: lines end with CR LF in the file, as Windows programs
    // that show it expect.
    const int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_TEXT);
    if (fd < 0) {
        CloseHandle(handle);
        problem = cannotOpen(path, ERROR_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "a");
    if (file == nullptr) {
        _close(fd);
        problem = cannotOpen(path, ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return file;
}

}  // namespace orlant
