#include "platform/win32/win32_output_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_error.h"

namespace orlant {
namespace {

// The most one WriteFile is handed: its count is a DWORD.
constexpr size_t kWriteMax = 1u << 30;

}  // namespace

Win32OutputFile::~Win32OutputFile() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

SysError Win32OutputFile::write(const uint8_t* bytes, size_t n) {
    if (handle_ == nullptr) return win32Error(ERROR_INVALID_HANDLE, label_);
    size_t done = 0;
    while (done < n) {
        DWORD put = 0;
        const DWORD ask = static_cast<DWORD>(std::min(n - done, kWriteMax));
        if (!WriteFile(handle_, bytes + done, ask, &put, nullptr)) return lastWin32Error(label_);
        if (put == 0) return win32Error(ERROR_WRITE_FAULT, label_);
        done += put;
        size_ += put;
    }
    return {};
}

SysError Win32OutputFile::close() {
    if (handle_ == nullptr) return {};
    // The bytes reach the disk before the file may take another's place.
    DWORD code = FlushFileBuffers(handle_) ? ERROR_SUCCESS : GetLastError();
    if (!CloseHandle(handle_) && code == ERROR_SUCCESS) code = GetLastError();
    handle_ = nullptr;
    return win32Error(code, label_);
}

SysError Win32OutputFile::moveTo(const std::string& destination) {
    if (SysError closed = close(); closed.isError()) return closed;
    // One step on the same volume, a file there replaced; WRITE_THROUGH
    // returns once the move is on the disk.
    if (!MoveFileExW(win32::WidenPath(path_).c_str(), win32::WidenPath(destination).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return lastWin32Error(destination);
    }
    path_ = destination;
    return {};
}

SysError Win32OutputFile::remove() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
    return DeleteFileW(win32::WidenPath(path_).c_str()) ? SysError() : lastWin32Error(path_);
}

}  // namespace orlant
