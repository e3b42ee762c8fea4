// SHA-256 (FIPS 180-4): the service history names each image and file by
// its digest, so a record can be matched to the very bytes that went to
// the unit or came from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orlant {

class Sha256 {
public:
    Sha256();
    // Adds `n` bytes; may be called any number of times.
    void add(const void* bytes, size_t n);
    void add(std::string_view bytes) { add(bytes.data(), bytes.size()); }
    // The digest of everything added, as 64 lower-case hexadecimal digits.
    // Ends the hash: a new one starts afresh.
    std::string hex();
    // The bytes added so far.
    uint64_t size() const { return length_; }

private:
    void block(const uint8_t* data);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0;
};

// The digest of `bytes` in one call.
std::string Sha256Hex(const void* bytes, size_t n);

}  // namespace orlant
