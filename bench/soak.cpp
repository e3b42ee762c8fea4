// The long soak: the service transfers of every kind and raw streams
// through the whole program over the simulated readout on a noisy line
// (tests/support/soak.h: how each transfer is judged), with the figures a
// technician's bad cable comes to: how many of each kind completed, how
// many failed and with which report, the resends, and the process's
// descriptors, threads and resident memory after the first transfer and at
// the end. "undetected" counts the completed transfers whose bytes a
// frame's checksum let through damaged (two or more bytes of one frame
// altered so that the 16-bit sum stays the same), which no program can see
// with this protocol; each is named. The unit test NoisyLineSoak runs a
// short soak on every build.
//
//   soak [--count N] [--streams N] [--seed S] [--corrupt-ppm N] [--drop-ppm N]
//        [--scale F] [--trace] [--quiet]
//
// Defaults: 1000 transfers of every kind, 20 streams, seed 1, 1 % of the
// bytes altered and 0.5 % lost both ways, the program and the unit 25 times
// faster than real time. --trace turns the raw trace on, so that each
// problem comes with its transfer's frames and bytes. Exit status 1 when a transfer broke a rule (each
// is named, a temporary file left after its end among them), or descriptors or threads were left
// behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/soak.h"

using namespace orlant;

namespace {

constexpr const char* USAGE =
    "usage: soak [--count N] [--streams N] [--seed S] [--corrupt-ppm N] [--drop-ppm N] "
    "[--scale F] [--trace] [--quiet]\n";

[[noreturn]] void usage(const char* complaint) {
    std::fprintf(stderr, "soak: %s\n%s", complaint, USAGE);
    std::exit(2);
}

unsigned long long number(const char* option, const char* value) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(value, &end, 10);
    if (*value == '\0' || *value == '-' || *end != '\0') {
        usage((std::string(option) + " takes a number").c_str());
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the figures before the progress line moves on
    test::SoakOptions options;
    options.perKind = 1000;
    options.streams = 20;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (option == "--quiet") {
            quiet = true;
            continue;
        }
        if (option == "--trace") {
            options.trace = true;
            continue;
        }
        if (i + 1 >= argc) usage((option + " needs a value").c_str());
        const char* value = argv[++i];
        if (option == "--count") {
            options.perKind = static_cast<int>(number("--count", value));
        } else if (option == "--streams") {
            options.streams = static_cast<int>(number("--streams", value));
        } else if (option == "--seed") {
            options.seed = number("--seed", value);
        } else if (option == "--corrupt-ppm") {
            options.corruptPerMillion = static_cast<uint32_t>(number("--corrupt-ppm", value));
        } else if (option == "--drop-ppm") {
            options.dropPerMillion = static_cast<uint32_t>(number("--drop-ppm", value));
        } else if (option == "--scale") {
            options.scale = std::strtod(value, nullptr);
            if (!(options.scale > 0 && options.scale <= 1000)) usage("--scale takes 0 to 1000");
        } else {
            usage(("unknown option " + option).c_str());
        }
    }
    if (options.perKind < 1) usage("--count takes at least 1");
    if (!quiet) {
        options.progress = [](int done, int total) {
            if (done % 100 == 0 || done == total) std::fprintf(stderr, "\r%d of %d transfers", done, total);
            if (done == total) std::fprintf(stderr, "\n");
        };
    }

    std::printf("soak: %d transfers of each of 7 kinds and %d streams, seed %llu, %.2f %% of the bytes "
                "altered and %.2f %% lost both ways, time scale %g\n",
                options.perKind, options.streams, static_cast<unsigned long long>(options.seed),
                options.corruptPerMillion / 1e4, options.dropPerMillion / 1e4, options.scale);
    const test::SoakResult r = test::RunSoak(options);

    std::printf("  %-14s %6s %9s %6s %8s %9s %10s\n", "kind", "run", "completed", "failed", "resends",
                "per run", "undetected");
    int run = 0, completed = 0, failed = 0;
    long long resends = 0;
    for (size_t k = 0; k < test::SOAK_KINDS; ++k) {
        const test::SoakKindFigures& f = r.kinds[k];
        run += f.run;
        completed += f.completed;
        failed += f.failed;
        resends += f.resends;
        std::printf("  %-14s %6d %9d %6d %8lld %9.2f %10d\n",
                    test::SoakKindName(static_cast<test::SoakKind>(k)), f.run, f.completed, f.failed,
                    static_cast<long long>(f.resends),
                    f.run > 0 ? static_cast<double>(f.resends) / f.run : 0.0, f.undetected);
        for (const auto& [text, count] : f.reports) std::printf("      %5d  %s\n", count, text.c_str());
    }
    std::printf("  %-14s %6d %9d %6d %8lld\n", "all", run, completed, failed, resends);
    std::printf("  line faults: to the unit %llu altered, %llu lost; from the unit %llu altered, "
                "%llu lost\n",
                static_cast<unsigned long long>(r.toUnit.corrupted),
                static_cast<unsigned long long>(r.toUnit.dropped),
                static_cast<unsigned long long>(r.fromUnit.corrupted),
                static_cast<unsigned long long>(r.fromUnit.dropped));
    std::printf("  wall time %.1f s (%.0f s of the program's time)\n", r.wallSeconds,
                r.programSeconds);
    std::printf("  %-22s %6s %8s %12s\n", "", "fds", "threads", "resident KiB");
    std::printf("  %-22s %6zu %8zu %12zu\n", "after the first", r.afterFirst.fds,
                r.afterFirst.threads, r.afterFirst.residentKiB);
    std::printf("  %-22s %6zu %8zu %12zu\n", "at the end", r.atEnd.fds, r.atEnd.threads,
                r.atEnd.residentKiB);

    for (const std::string& damage : r.undetected) {
        std::printf("UNDETECTED (a frame damaged so that its checksum still matched): %s\n",
                    damage.c_str());
    }
    bool good = r.problems.empty();
    for (const std::string& problem : r.problems) std::printf("PROBLEM: %s\n", problem.c_str());
    if (r.atEnd.fds != r.afterFirst.fds || r.atEnd.threads != r.afterFirst.threads) {
        std::printf("PROBLEM: descriptors or threads left behind\n");
        for (const std::string& fd : r.afterFirst.fdTargets) std::printf("  after the first: %s\n", fd.c_str());
        for (const std::string& fd : r.atEnd.fdTargets) std::printf("  at the end: %s\n", fd.c_str());
        good = false;
    }
    std::printf("soak: %s\n", good ? "every transfer ended whole or reported, nothing left behind"
                                   : "FAILED");
    return good ? 0 : 1;
}
