// Streaming an embedded firmware image to the unit, raw: no framing, no
// answer, just the image's bytes in order at the speed the operator chose
// on the unit. The unit counts them and shows the count when it is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "guide/raw_operation.h"

namespace orlant {

constexpr const char* BOOTLOADER_IMAGE = "BOOTLOADER";
constexpr const char* SOFTWARE_IMAGE = "ORLANT_2_REVO_SOFTWARE";

// What the strip says while an image goes out: "49 152 of 250 000 bytes
// sent, about 3 min 12 s left". The time left follows the rate so far, and
// is left out until there is one.
std::string StreamProgressText(size_t sent, size_t total, uint32_t elapsedMs);

// Streams the image the guide's choice names. Returns 1 when the worker
// started, 0 when refused (another raw operation runs) or failed.
int StartImageDownload(RawContext& context, RawWorker& worker, uint32_t baud);
// Streams the bootloader at 115200, whatever the guide's choice.
int StartBootloaderDownload(RawContext& context, RawWorker& worker);

}  // namespace orlant
