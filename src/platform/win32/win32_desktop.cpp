// rand_s, the CRT's door to the system's random source, is declared only
// when this is defined before the first header that includes <stdlib.h>.
#define _CRT_RAND_S

#include "platform/win32/win32_desktop.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win32/win32_error.h"
#include "platform/win32/win32_output_file.h"
#include "platform/win32/wide_text.h"

namespace orlant {
namespace {

using win32::Narrow;
using win32::WidenPath;

// Names drawn before giving up: with 64 random bits, a second draw is
// already only needed when someone made files to block the first.
constexpr int kNameAttempts = 100;

// The user's temporary directory, ending with a backslash; empty when the
// system has none.
std::string temporaryDirectory() {
    std::wstring dir(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(dir.size()), dir.data());
    if (length > dir.size()) {
        // The size it needs, terminating NUL included.
        dir.assign(length, L'\0');
        length = GetTempPathW(length, dir.data());
    }
    if (length == 0 || length > dir.size()) return {};
    dir.resize(length);
    if (dir.back() != L'\\') dir += L'\\';
    return Narrow(dir);
}

// 64 random bits as 16 hex digits; empty when the random source fails.
std::string randomName() {
    static const char digits[] = "0123456789abcdef";
    std::string name;
    for (int half = 0; half < 2; ++half) {
        unsigned int bits = 0;
        if (rand_s(&bits) != 0) return {};
        for (int i = 0; i < 8; ++i, bits >>= 4) name += digits[bits & 0xF];
    }
    return name;
}

// The most of the file's own name the private name repeats, so that it
// stays within a file name's 255 characters.
constexpr size_t kNameKept = 200;

// A final path as GetFinalPathNameByHandle gives it, as other programs
// write it: without the long-path prefix (nor its form for a share).
std::string withoutLongPrefix(const std::string& path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
    if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

std::string systemNotepad() {
    wchar_t dir[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryW(dir, MAX_PATH + 1);
    if (length == 0 || length >= MAX_PATH + 1) return {};
    return Narrow(std::wstring(dir, length)) + "\\notepad.exe";
}

// A new file `stem` + a random name, open for writing; others may read it
// while it is open (the viewer, once written), but not write it. On a
// failure INVALID_HANDLE_VALUE, with the system's code in `code`.
HANDLE createNewFile(const std::string& stem, std::string& path, DWORD& code) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string random = randomName();
        if (random.empty()) {
            code = ERROR_GEN_FAILURE;
            return INVALID_HANDLE_VALUE;
        }
        path = stem + random;
        HANDLE handle = CreateFileW(WidenPath(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    code = ERROR_FILE_EXISTS;
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::optional<TempFile> Win32Desktop::makeTempFile(const std::string& prefix) {
    const std::string dir = temporaryDirectory();
    if (dir.empty()) return std::nullopt;
    std::string path;
    DWORD code = 0;
    HANDLE handle = createNewFile(dir + prefix, path, code);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    // The descriptor owns the handle from here, the stream the descriptor:
    // closing the stream closes both. Binary, so the bytes written are the
    // bytes in the file.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileW(WidenPath(path).c_str());
        return std::nullopt;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
        DeleteFileW(WidenPath(path).c_str());
        return std::nullopt;
    }
    return TempFile{path, file};
}

std::string Win32Desktop::linkedFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WidenPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    // Opened without access, only to ask where it ends: the system follows
    // every link on the way.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileW(WidenPath(path).c_str(), 0, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    // The size it needs, terminating NUL included, when it does not fit.
    std::wstring resolved(MAX_PATH + 1, L'\0');
    DWORD length = 0;
    for (int round = 0; round < 2; ++round) {
        length = GetFinalPathNameByHandleW(handle, resolved.data(),
                                           static_cast<DWORD>(resolved.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < resolved.size()) break;
        resolved.assign(length, L'\0');
    }
    CloseHandle(handle);
    if (length == 0 || length >= resolved.size()) return path;
    resolved.resize(length);
    return withoutLongPrefix(Narrow(resolved));
}

SysError Win32Desktop::mayReplace(const std::string& file) {
    // A move replaces no read-only file either, but only at the end.
    const DWORD attributes = GetFileAttributesW(WidenPath(file).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return {};
    }
    return win32Error(ERROR_ACCESS_DENIED, file);
}

std::unique_ptr<OutputFile> Win32Desktop::makeFileBeside(const std::string& file, SysError& error) {
    const size_t cut = file.find_last_of("/\\:");
    const std::string dir = cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
    std::string path;
    DWORD code = 0;
    HANDLE handle = createNewFile(dir + "." + name.substr(0, kNameKept) + ".", path, code);
    if (handle == INVALID_HANDLE_VALUE) {
        error = code == ERROR_GEN_FAILURE ? win32Error(code, ErrorKind::Other, file)
                                          : win32Error(code, file);
        return nullptr;
    }
    error = {};
    return std::make_unique<Win32OutputFile>(handle, path, file);
}

std::FILE* Win32Desktop::openToRead(const std::string& path) {
    return _wfopen(WidenPath(path).c_str(), L"rb");
}

bool Win32Desktop::openInTextViewer(const std::string& path) {
    const std::string viewer = viewer_.empty() ? systemNotepad() : viewer_;
    // A Windows file name holds no quote, so quoting keeps it one argument;
    // a name that has one is none the viewer could open.
    if (viewer.empty() || path.empty() || path.find('"') != std::string::npos) return false;
    std::wstring commandLine = WidenPath("\"" + viewer + "\" \"" + path + "\"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program is named by its full path: no search of the current
    // directory or PATH, and no shell in between.
    if (!CreateProcessW(WidenPath(viewer).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
        return false;
    }
    // The viewer runs on by itself; nothing waits for it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace orlant
