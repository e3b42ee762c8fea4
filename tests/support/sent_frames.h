// The frames the program wrote to a fake port, decoded a call at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "link/frame.h"

namespace orlant::test {

struct Sent {
    uint16_t command;
    std::string payload;
    bool operator==(const Sent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "{" << s.command << ", \"" << s.payload << "\"}";
}

// Decodes the whole frames in `all` (everything written so far) that the
// previous call did not return.
class SentFrames {
public:
    std::vector<Sent> next(const std::vector<uint8_t>& all) {
        std::vector<Sent> frames;
        while (taken_ + FRAME_PREFIX_BYTES <= all.size()) {
            const size_t length = all[taken_ + 4] | (all[taken_ + 5] << 8);
            if (taken_ + FRAME_PREFIX_BYTES + length > all.size()) break;
            const auto payload = all.begin() + static_cast<std::ptrdiff_t>(taken_ + FRAME_PREFIX_BYTES);
            frames.push_back({static_cast<uint16_t>(all[taken_ + 6] | (all[taken_ + 7] << 8)),
                              std::string(payload, payload + static_cast<std::ptrdiff_t>(length))});
            taken_ += FRAME_PREFIX_BYTES + length;
        }
        return frames;
    }

private:
    size_t taken_ = 0;
};

}  // namespace orlant::test
