/*
 * Says where the service history file lives and appends lines to it, and supplies the host's name
 * and the current UTC time for its entries. path() builds the file's name from the local
 * application data folder, and append() takes that name, makes the Orlant folder if it is missing
 * and writes one line per call. The methods keep no state between calls.
 */
#include "platform/win32/win32_history_store.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_error.h"

namespace orlant {

namespace {

constexpr const char* kAppFolder = "Orlant";
constexpr const char* kFileName = "history.jsonl";

// The user's local application data folder; empty when the system names
// none.
std::string localAppData() {
    PWSTR wide = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &wide))) {
        folder = win32::Narrow(wide);
    }
    // The shell's string is freed whether the call succeeded or not; freeing null does nothing.
    CoTaskMemFree(wide);
    // A failed call and an empty folder name both fall back to the variable.
    if (folder.empty()) {
        const wchar_t* variable = _wgetenv(L"LOCALAPPDATA");
        if (variable != nullptr) folder = win32::Narrow(variable);
    }
    return folder;
}

}  // namespace

std::string Win32HistoryStore::path(SysError& error) const {
    std::string folder = localAppData();
    if (folder.empty()) {
        error = SysError(ErrorKind::NotFound,
                         "Windows names no local application data folder (LOCALAPPDATA).");
        return {};
    }
    // A folder given with a trailing backslash gets no second one.
    if (folder.back() != '\\') folder += '\\';
    return folder + kAppFolder + "\\" + kFileName;
}

SysError Win32HistoryStore::append(const std::string& path, const std::string& line) {
    // Only the last folder of the path is made; if a folder above it is missing, CreateDirectoryW
    // fails and append() returns that error.
    const size_t slash = path.rfind('\\');
    if (slash != std::string::npos) {
        const std::string folder = path.substr(0, slash);
        if (!CreateDirectoryW(win32::WidenPath(folder).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            return lastWin32Error(folder);
        }
    }
    // FILE_APPEND_DATA alone: every write goes to the file's end as one
    // piece, whoever else appends at the same moment.
    HANDLE file = CreateFileW(win32::WidenPath(path).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastWin32Error(path);
    SysError error;
    // OPEN_ALWAYS opens whatever the name leads to, so a device or pipe is refused here before
    // anything is written.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = SysError(ErrorKind::Invalid, path + ": not a file on a disk");
    } else {
        DWORD written = 0;
        if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
            error = lastWin32Error(path);
        } else if (written != line.size()) {
            error = win32Error(ERROR_DISK_FULL, path);
        }
    }
    CloseHandle(file);
    return error;
}

std::string Win32HistoryStore::computerName() const {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return win32::Narrow(name);
    // A failed call may have changed `size`, so it is reset before the fallback.
    size = 256;
    if (GetComputerNameW(name, &size)) return win32::Narrow(name);
    return {};
}

int64_t Win32HistoryStore::utcNowMs() const {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The two 32-bit halves form one 64-bit count; at 1970-01-01 it is 116444736000000000, which
    // gives 0 ms.
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    // 100 ns ticks since 1601-01-01; 1970 is 11 644 473 600 s later.
    return static_cast<int64_t>((ticks - 116444736000000000ULL) / 10000);
}

}  // namespace orlant
