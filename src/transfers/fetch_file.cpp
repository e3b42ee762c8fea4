#include "transfers/fetch_file.h"

#include "transfers/service_file.h"

namespace orlant {

// The suffix of a part kept after a fetch that did not complete.
constexpr const char* PART_SUFFIX = ".part";

std::string KeptLine(const FetchEnding& ending) {
    if (ending.kept.empty()) return {};
    return std::to_string(ending.bytes) + " bytes received so far are kept in " + ending.kept + ".";
}

SysError FetchFile::open(Desktop& desktop, const std::string& path) {
    finish(false);
    ending_ = {};
    hash_ = Sha256();
    target_ = desktop.linkedFile(path);
    place_ = target_;
    if (SysError refused = desktop.mayReplace(target_); refused.isError()) return refused;
    place_ = FolderOf(target_);
    SysError error;
    output_ = desktop.makeFileBeside(target_, error);
    return error;
}

SysError FetchFile::write(const void* bytes, size_t n) {
    // A chunk without bytes writes nothing; its null data must not reach
    // the system.
    if (!output_ || n == 0) return {};
    const uint64_t before = output_->size();
    const SysError error = output_->write(static_cast<const uint8_t*>(bytes), n);
    // The bytes the system took, also when it failed part way.
    hash_.add(bytes, static_cast<size_t>(output_->size() - before));
    return error;
}

FetchEnding FetchFile::finish(bool whole) {
    if (!output_) return {};
    FetchEnding ending;
    ending.bytes = output_->size();
    ending.sha256 = hash_.hex();
    SysError error = output_->close();
    if (whole && !error.isError()) error = output_->moveTo(target_);
    if (whole && !error.isError()) {
        ending.replaced = true;
    } else if (ending.bytes == 0) {
        (void)output_->remove();
        ending.error = error;
    } else {
        ending.error = error;
        const SysError moved = output_->moveTo(target_ + PART_SUFFIX);
        if (!ending.error.isError()) ending.error = moved;
        ending.kept = output_->path();
    }
    output_.reset();
    ending_ = ending;
    return ending;
}

}  // namespace orlant
