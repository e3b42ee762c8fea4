/*
 * Wraps an output file so that its first `room` bytes reach the real file and every later byte
 * goes to /dev/full, which makes the failure come from the system. FillingUp() returns `real`
 * unchanged when it is null or /dev/full cannot be opened, so a test should check HaveDevFull()
 * first.
 */
#include "support/full_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/output_file.h"

namespace orlant::test {
namespace {

class FillingFile final : public OutputFile {
public:
    FillingFile(std::unique_ptr<OutputFile> real, int fullFd, const std::string& file, uint64_t room)
        : real_(std::move(real)), full_(fullFd, "/dev/full", file), room_(room) {}

    const std::string& path() const override { return real_->path(); }
    uint64_t size() const override { return real_->size(); }
    SysError write(const uint8_t* bytes, size_t n) override {
        // The room left is counted from the real file's size and clamped at zero. With room 100
        // and size 90, a 25-byte write puts 10 bytes in the real file and sends 15 to /dev/full.
        const uint64_t left = room_ - std::min(room_, real_->size());
        const size_t fits = static_cast<size_t>(std::min<uint64_t>(left, n));
        if (fits > 0) {
            if (SysError error = real_->write(bytes, fits); error.isError()) return error;
        }
        return fits == n ? SysError() : full_.write(bytes + fits, n - fits);
    }
    SysError close() override { return real_->close(); }
    // Only the real file is ever moved or removed, never /dev/full.
    SysError moveTo(const std::string& destination) override { return real_->moveTo(destination); }
    SysError remove() override { return real_->remove(); }

private:
    std::unique_ptr<OutputFile> real_;
    PosixOutputFile full_;
    uint64_t room_;
};

}  // namespace

bool HaveDevFull() { return ::access("/dev/full", W_OK) == 0; }

std::unique_ptr<OutputFile> FillingUp(std::unique_ptr<OutputFile> real, const std::string& file,
                                      uint64_t room) {
    if (!real) return real;
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return real;
    return std::make_unique<FillingFile>(std::move(real), fd, file, room);
}

}  // namespace orlant::test
