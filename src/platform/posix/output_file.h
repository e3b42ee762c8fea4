// A fetch's new file on a POSIX system, written straight through its
// descriptor: each write() reaches the system before it returns, so a
// full disk is found at the write that meets it, with its errno value.
#pragma once

#include <string>

#include "platform/desktop.h"

namespace orlant {

class PosixOutputFile final : public OutputFile {
public:
    // Takes `fd`, open for writing, of the file at `path`; its errors name
    // `label` (the file it is to replace).
    PosixOutputFile(int fd, std::string path, std::string label)
        : fd_(fd), path_(std::move(path)), label_(std::move(label)) {}
    ~PosixOutputFile() override;
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    const std::string& path() const override { return path_; }
    uint64_t size() const override { return size_; }
    SysError write(const uint8_t* bytes, size_t n) override;
    SysError close() override;
    SysError moveTo(const std::string& destination) override;
    SysError remove() override;

private:
    int fd_;
    std::string path_;
    std::string label_;
    uint64_t size_ = 0;
};

}  // namespace orlant
