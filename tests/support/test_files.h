// Whole files in and out, and frames as the receiver would post them, for
// tests of the transfers and the dispatcher.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/frame.h"
#include "link/frame_receiver.h"

namespace orlant::test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in the folder `dir`, sorted: what a test left there.
inline std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A frame from the unit as the receiver posts it, its checksum good unless
// `damage` spoils it.
inline RxPacket Packet(uint16_t code, const std::string& payload, uint16_t id = 7,
                       bool damage = false) {
    RxPacket p;
    p.length = static_cast<uint16_t>(payload.size());
    p.command = code;
    p.id = id;
    std::copy(payload.begin(), payload.end(), p.payload.begin());
    p.payloadCount = static_cast<int32_t>(payload.size());
    p.localChecksum = FrameChecksum(p.length, code, id, p.payload.data(), payload.size());
    p.checksum = static_cast<uint16_t>(p.localChecksum + (damage ? 1 : 0));
    return p;
}

}  // namespace orlant::test
