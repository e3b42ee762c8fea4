// A fetch's new file on Windows, written straight through its handle: each
// write() reaches the system before it returns, so a full disk is found at
// the write that meets it, with its error code.
#pragma once

#include <string>

#include "platform/desktop.h"

namespace orlant {

class Win32OutputFile final : public OutputFile {
public:
    // Takes `handle` (a HANDLE), open for writing, of the file at `path`;
    // its errors name `label` (the file it is to replace).
    Win32OutputFile(void* handle, std::string path, std::string label)
        : handle_(handle), path_(std::move(path)), label_(std::move(label)) {}
    ~Win32OutputFile() override;
    Win32OutputFile(const Win32OutputFile&) = delete;
    Win32OutputFile& operator=(const Win32OutputFile&) = delete;

    const std::string& path() const override { return path_; }
    uint64_t size() const override { return size_; }
    SysError write(const uint8_t* bytes, size_t n) override;
    SysError close() override;
    SysError moveTo(const std::string& destination) override;
    SysError remove() override;

private:
    void* handle_;  // null once closed
    std::string path_;
    std::string label_;
    uint64_t size_ = 0;
};

}  // namespace orlant
