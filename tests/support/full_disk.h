// A disk that fills up, for the fetches' write failures: a new file that
// takes so many bytes and no more. Those go into the real file; the rest
// is written to /dev/full, whose every write the system refuses with
// ENOSPC, so the failure is the system's own, translated by the POSIX back
// end as any full disk's is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop.h"

namespace orlant::test {

// Whether this system has /dev/full to stand for a full disk.
bool HaveDevFull();

// `real` (made for `file`), taking `room` bytes before the disk is full.
std::unique_ptr<OutputFile> FillingUp(std::unique_ptr<OutputFile> real, const std::string& file,
                                      uint64_t room);

}  // namespace orlant::test
