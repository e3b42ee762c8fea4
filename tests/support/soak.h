// The soak: the whole program (shell, receive thread, packet link, service
// transfers, raw worker) over the simulated readout on a noisy line, many
// transfers of every kind one after the other, as a technician on a bad
// cable would make them. The short run is a unit test; bench/soak runs the
// long one and prints the figures.
//
// Principles of operation:
// - The program and the unit share one clock that runs `scale` times faster
//   than the machine's (ScaledClock; the unit at its own time scale 1), so
//   every timeout and resend really happens, only sooner. The window is the
//   tests' recording double, pumped on this thread as the window thread,
//   with its 100 ms tick given in the program's time.
// - The line loses and alters bytes at random both ways (FaultSettings
//   rates from `seed`); the files sent are drawn from the same seed, so a
//   run can be repeated with the same faults on the same bytes (the timing
//   of a loaded machine can still move a resend).
// - Every transfer must end, within `boundMs` of the program's time, either
//   whole or with its kind's failure report: what the unit keeps after a
//   send is what was sent (or, after a failed one, what it kept before),
//   a fetched file is what the unit keeps, and a failure has its outcome
//   and its kind's words in the log. Anything else is a problem, named with
//   the transfer's number, kind and size, but for the one damage the
//   protocol itself cannot see: bytes of one frame altered so that their
//   16-bit sum stays the same. Those are counted and named apart.
// - Raw streams (command 1015 at 38 400) go to the unit in its bootloader
//   menu at 115 200, where every byte arrives as three garbled ones: the
//   unit's count must be three times the bytes it did not lose on the line.
// - Before each transfer the log is cleared, as the operator's "Clear"
//   does, and the window double forgets its records, so what is measured at
//   the end is what the transfers themselves left behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/readout_settings.h"

namespace orlant::test {

enum class SoakKind {
    NlecSend,
    NlecGet,
    SettingsSend,
    SettingsGet,
    ProgramSend,
    ProgramGet,
    BitmapSend,
    Stream,  // command 1015, raw
};
constexpr size_t SOAK_KINDS = 8;
const char* SoakKindName(SoakKind kind);

struct SoakOptions {
    int perKind = 24;  // service transfers of each kind
    int streams = 3;   // raw streams, spread over the run
    uint64_t seed = 1;
    uint32_t corruptPerMillion = 10000;  // 1 % of the bytes altered, both ways
    uint32_t dropPerMillion = 5000;      // 0.5 % lost
    double scale = 25;                   // times faster than real time
    // The most one transfer may take in the program's time. Every frame of
    // the transfers here has at most seven tries of about 0.6 s each.
    uint32_t boundMs = 600'000;
    // The raw trace on: a problem then carries its transfer's log, every
    // frame in and out and every chunk of bytes received.
    bool trace = false;
    // Called after each transfer with its number and the total (bench/soak's
    // progress); may be empty.
    std::function<void(int done, int total)> progress;
};

struct SoakKindFigures {
    int run = 0;
    int completed = 0;
    int failed = 0;       // ended with the kind's failure report
    // Completed with bytes a frame's checksum let through damaged: two or
    // more bytes of one frame altered so that the 16-bit sum stays the same.
    // Counted among the completed.
    int undetected = 0;
    int64_t resends = 0;  // the program's resends over all of them
    std::map<std::string, int> reports;  // failure report -> how often
};

// The process as /proc/self tells it.
struct ProcessFigures {
    size_t fds = 0;
    size_t threads = 0;
    size_t residentKiB = 0;
    std::vector<std::string> fdTargets;  // what each descriptor is open on
};
ProcessFigures MeasureProcess();

struct SoakResult {
    std::array<SoakKindFigures, SOAK_KINDS> kinds;
    // Each a transfer that broke a rule (a hang, different bytes, a failure
    // without its report), named; empty when all went well.
    std::vector<std::string> problems;
    // Each transfer the protocol's checksum let through damaged, named.
    std::vector<std::string> undetected;
    ProcessFigures afterFirst;  // after the first transfer
    ProcessFigures atEnd;       // after the last, the program still running
    double wallSeconds = 0;
    double programSeconds = 0;  // the program's time the run took
    sim::FaultCounts toUnit, fromUnit;  // what the line did, each way
};

SoakResult RunSoak(const SoakOptions& options);

}  // namespace orlant::test
