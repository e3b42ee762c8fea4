// The short soak: a few dozen transfers of every kind and a few raw streams
// through the whole program over a line that alters 1 % of the bytes and
// loses 0.5 %, both ways (tests/support/soak.h says how each is judged).
// bench/soak runs the long one.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/soak.h"

namespace orlant {
namespace {

// Under a sanitizer resident memory says nothing about the program: freed
// memory waits in AddressSanitizer's quarantine, and ThreadSanitizer's
// shadow and history grow with every access. Their own checks (the leak
// checker, the race reports) watch instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// Resident memory may settle a little above the first transfer's: the first
// transfer of each other kind, the first raw worker's stack and the
// allocator's free lists lay down pages that stay with the process. A leak
// of even a few hundred bytes a transfer would pass this bound within a
// long run, not within a few dozen transfers: bench/soak shows the long run.
constexpr size_t RESIDENT_SLACK_KIB = 2048;

TEST(NoisyLineSoak, EveryTransferEndsWholeOrReportedAndLeavesNothingBehind) {
    test::SoakOptions options;
    options.perKind = 24;
    options.streams = 4;
    options.seed = 1;
    // The program's 100 ms and 500 ms timeouts are 10 and 50 real
    // milliseconds: room for a loaded machine's hiccups, under the
    // sanitizers too. Faster, an answer merely late becomes a resend, and
    // the unit's second answer to it can be taken for the answer to the
    // next frame (see docs/benchmarks.md, the soak). About 15 s.
    options.scale = 10;
    const test::SoakResult result = test::RunSoak(options);

    for (const std::string& problem : result.problems) ADD_FAILURE() << problem;
    // The one damage no program can see with this protocol: bytes of one
    // frame altered so that the 16-bit sum stays the same. Rare with files
    // this small; named, not failed.
    for (const std::string& damage : result.undetected) {
        std::printf("undetectable by the frame checksum: %s\n", damage.c_str());
    }
    for (size_t k = 0; k < test::SOAK_KINDS; ++k) {
        const test::SoakKindFigures& kind = result.kinds[k];
        SCOPED_TRACE(test::SoakKindName(static_cast<test::SoakKind>(k)));
        EXPECT_EQ(kind.run, static_cast<test::SoakKind>(k) == test::SoakKind::Stream
                                ? options.streams
                                : options.perKind);
        EXPECT_EQ(kind.completed + kind.failed, kind.run);
        // Small files get through such a line after a few resends.
        EXPECT_GT(kind.completed, 0);
    }
    EXPECT_GT(result.toUnit.corrupted + result.fromUnit.corrupted, 0u) << "the line was noisy";

    EXPECT_EQ(result.atEnd.fds, result.afterFirst.fds) << "open file descriptors";
    EXPECT_EQ(result.atEnd.threads, result.afterFirst.threads) << "threads";
    if (!SANITIZED) {
        EXPECT_LE(result.atEnd.residentKiB, result.afterFirst.residentKiB + RESIDENT_SLACK_KIB)
            << "resident memory (KiB)";
    }
}

}  // namespace
}  // namespace orlant
