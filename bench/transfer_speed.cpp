// How close a service transfer comes to what stop-and-wait allows at 38 400
// baud: a settings file of random bytes sent to the simulated readout and
// fetched back, in real time, through the program's own core.
//
// The program as orlant-cli --simulate-on puts it together: the services of
// the front ends with the simulated readout switched on and in normal
// operation (time scale 1, the machine's clock), the console window and its
// event loop on the main thread, the shell with its receive thread, packet
// link, dispatcher and service transfers. "Send Settings" is pressed with
// the file dialog answered by the random file, the loop runs until the
// transfer is no longer active; then "Get Settings" into another file, and
// the two files are compared byte for byte.
//
// The bound: stop-and-wait puts one frame on the line at a time, so a
// transfer takes at least the line time of every byte of every frame, both
// ways, at 11 bit times a byte (start, 8 data, parity, stop), plus the
// unit's own time to answer, which the simulated unit does not take. The
// bench counts the bytes on the line itself: the ports it hands the shell
// pass every call on to the simulated ones and count what was written and
// read, and note when (two clock reads a call). Efficiency = bound /
// measured; goal 99 %.
//
// Where the rest goes, per exchange (the program's frame and the unit's
// answer): the time from one frame's write to the next less the exchange's
// line time, split into the part before the receive thread had read the
// answer's last byte ("answer late") and the part from that read to the
// next frame's write (the program's turnaround: the packet link, the post,
// the console loop's wake-up, the handler, the write).
//
//   transfer_speed [KIB] [SEED]   # defaults: 64 KiB, seed 1
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/shell.h"
#include "cli/console_window.h"
#include "platform/ids.h"
#include "services/front_end_services.h"
#include "sim/sim_readout.h"

using namespace orlant;
using Steady = std::chrono::steady_clock;

namespace {

constexpr double kBitsPerByte = 11;
constexpr auto kTransferLimit = std::chrono::minutes(5);

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "transfer_speed: %s\n", why.c_str());
    std::exit(1);
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
        .count();
}

// What crossed the line, as the program's calls saw it. Writes and drains
// come from the window thread, which is the bench's main thread; reads come
// from the receive thread and are noted under a lock.
struct LineRecord {
    struct Write {
        int64_t startNs;
        int64_t endNs;
        size_t bytes;
    };
    struct Read {
        int64_t ns;
        size_t bytes;
    };
    std::vector<Write> writes;
    std::vector<int64_t> drains;  // when each drain() returned
    std::vector<Read> reads;
    std::mutex readsLock;
    std::atomic<bool> recording{false};

    void clear() {
        writes.clear();
        drains.clear();
        std::lock_guard hold(readsLock);
        reads.clear();
    }
};

// Passes every call on to the simulated device and notes what crossed.
class RecordingDevice final : public SerialDevice {
public:
    RecordingDevice(std::shared_ptr<SerialDevice> inner, LineRecord& record)
        : inner_(std::move(inner)), record_(record) {}

    SysError configure(const LineSettings& s) override { return inner_->configure(s); }
    void purge() override { inner_->purge(); }
    void raiseDtrRts() override { inner_->raiseDtrRts(); }
    SysError setBaud(uint32_t baud) override { return inner_->setBaud(baud); }
    LineSettings settings() const override { return inner_->settings(); }
    size_t queued() override { return inner_->queued(); }
    size_t readQueued(uint8_t* buffer, size_t max) override {
        const size_t n = inner_->readQueued(buffer, max);
        if (n > 0 && record_.recording) {
            const int64_t t = nowNs();
            std::lock_guard hold(record_.readsLock);
            record_.reads.push_back({t, n});
        }
        return n;
    }
    IoCount write(const uint8_t* bytes, size_t n) override {
        const int64_t start = nowNs();
        IoCount result = inner_->write(bytes, n);
        if (record_.recording) record_.writes.push_back({start, nowNs(), result.count});
        return result;
    }
    SysError drain() override {
        SysError result = inner_->drain();
        if (record_.recording) record_.drains.push_back(nowNs());
        return result;
    }
    WaitOutcome waitReceived() override { return inner_->waitReceived(); }
    void wake() override { inner_->wake(); }
    ModemStatus modemStatus() override { return inner_->modemStatus(); }
    void close() override { inner_->close(); }

private:
    std::shared_ptr<SerialDevice> inner_;
    LineRecord& record_;
};

class RecordingPorts final : public SerialPorts {
public:
    RecordingPorts(SerialPorts& inner, LineRecord& record) : inner_(inner), record_(record) {}
    OpenResult open(int n) override {
        OpenResult result = inner_.open(n);
        if (result.device) {
            result.device = std::make_shared<RecordingDevice>(std::move(result.device), record_);
        }
        return result;
    }
    std::string describe(int n, const DiscoveredPorts& present) const override {
        return inner_.describe(n, present);
    }

private:
    SerialPorts& inner_;
    LineRecord& record_;
};

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

struct Stats {
    double median = 0, p90 = 0, p99 = 0, max = 0, mean = 0;
};

Stats statsOf(std::vector<int64_t> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        const auto i = static_cast<size_t>(q * static_cast<double>(v.size()));
        return ms(v[std::min(v.size() - 1, i)]);
    };
    s.median = at(0.5);
    s.p90 = at(0.9);
    s.p99 = at(0.99);
    s.max = ms(v.back());
    double sum = 0;
    for (int64_t x : v) sum += ms(x);
    s.mean = sum / static_cast<double>(v.size());
    return s;
}

void printRow(const char* what, const Stats& s) {
    std::printf("    %-40s %7.3f %7.3f %7.3f %7.3f %7.3f\n", what, s.mean, s.median, s.p90, s.p99,
                s.max);
}

struct Run {
    const char* name;
    double seconds = 0;
    double boundSeconds = 0;
    size_t exchanges = 0;
    size_t bytesOut = 0;
    size_t bytesIn = 0;
    int retries = 0;
};

// The exchanges of one transfer from the record: frame k is the k-th write
// (the packet link writes a frame in one call unless the port is full), its
// answer every byte read before the next write.
Run analyse(const char* name, const LineRecord& r, double seconds, uint32_t baud, int retries) {
    Run run;
    run.name = name;
    run.seconds = seconds;
    run.retries = retries;
    const double byteNs = kBitsPerByte * 1e9 / baud;
    std::vector<int64_t> lost, late, turnaround, drainAfterAnswer;
    size_t readAt = 0;
    for (size_t k = 0; k < r.writes.size(); ++k) {
        const LineRecord::Write& w = r.writes[k];
        const int64_t nextWrite = k + 1 < r.writes.size() ? r.writes[k + 1].startNs : INT64_MAX;
        size_t in = 0;
        int64_t lastRead = 0;
        while (readAt < r.reads.size() && r.reads[readAt].ns < nextWrite) {
            in += r.reads[readAt].bytes;
            lastRead = r.reads[readAt].ns;
            ++readAt;
        }
        run.bytesOut += w.bytes;
        run.bytesIn += in;
        ++run.exchanges;
        const auto lineNs = static_cast<int64_t>(static_cast<double>(w.bytes + in) * byteNs);
        if (lastRead == 0) continue;
        late.push_back(lastRead - w.startNs - lineNs);
        if (nextWrite != INT64_MAX) {
            lost.push_back(nextWrite - w.startNs - lineNs);
            turnaround.push_back(nextWrite - lastRead);
        }
        if (k < r.drains.size()) drainAfterAnswer.push_back(r.drains[k] - lastRead);
    }
    run.boundSeconds = static_cast<double>(run.bytesOut + run.bytesIn) * byteNs / 1e9;
    std::printf("  %s: %zu exchanges, %zu bytes out, %zu bytes in, %d resends\n", name,
                run.exchanges, run.bytesOut, run.bytesIn, retries);
    std::printf("    %-40s %7s %7s %7s %7s %7s   (ms)\n", "per exchange", "mean", "median", "p90",
                "p99", "max");
    printRow("write to next write, less line time", statsOf(lost));
    printRow("  answer's last byte read, less line time", statsOf(late));
    printRow("  that read to the next frame's write", statsOf(turnaround));
    printRow("drain() returned, after the answer read", statsOf(drainAfterAnswer));
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
    if (kib == 0 || kib > 1000) die("usage: transfer_speed [KIB 1-1000] [SEED]");

    // The operator's settings stay untouched: a settings file of our own.
    char workDir[] = "/tmp/orlant-transfer-speed-XXXXXX";
    if (mkdtemp(workDir) == nullptr) die("no temporary directory");
    setenv("XDG_CONFIG_HOME", workDir, 1);
    const std::string sentPath = std::string(workDir) + "/settings-sent.bin";
    const std::string fetchedPath = std::string(workDir) + "/settings-fetched.bin";

    std::vector<uint8_t> file(kib * 1024);
    std::mt19937 random(seed);
    for (uint8_t& b : file) b = static_cast<uint8_t>(random());
    {
        std::ofstream out(sentPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        if (!out) die("cannot write " + sentPath);
    }

    std::vector<Run> runs;
    {
        PortOptions options;
        options.simulate = true;
        options.simulateOn = true;
        options.simulateTimeScale = 1.0;
        FrontEndServices services(options);
        const auto& readout = services.readout();
        readout->powerOnBooted();  // already done by simulateOn; says what the bench needs
        LineRecord record;
        record.writes.reserve(4096);
        record.drains.reserve(4096);
        record.reads.reserve(1 << 20);
        RecordingPorts ports(services.ports(), record);
        cli::ConsoleWindow window(cli::ConsoleStyle{true, false}, {});
        Shell shell(Services{window, services.clock(), services.desktop(), ports,
                             services.settings(), services.resources()});
        window.attach(&shell);
        shell.start();
        if (!shell.port().isOpen()) die("the simulated COM port did not open");
        const uint32_t baud = shell.port().handle()->settings().baud;

        const auto transfer = [&](int command, const std::string& path, const char* name) {
            record.clear();
            record.recording = true;
            const Steady::time_point start = Steady::now();
            shell.startTransfer(command, {path, ""});
            const TransferContext& c = shell.transfers().context;
            if (c.active == 0) die(std::string(name) + " did not start");
            const auto end = window.runUntil([&] { return c.active == 0; }, kTransferLimit);
            const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
            record.recording = false;
            if (end != cli::ConsoleWindow::RunEnd::Done) die(std::string(name) + " did not end");
            if (c.outcome != TransferOutcome::Completed) {
                die(std::string(name) + " did not complete");
            }
            std::lock_guard hold(record.readsLock);
            runs.push_back(analyse(name, record, seconds, baud, c.retryCount));
        };

        std::printf("transfer_speed: %zu bytes of random settings (seed %u), %u baud, %g bit times "
                    "a byte, the simulated unit at time scale %g\n",
                    file.size(), seed, baud, kBitsPerByte, readout->timeScale());
        transfer(ID_SEND_SETTINGS, sentPath, "send");
        if (readout->files().settings != file) die("the unit did not keep the file as sent");
        transfer(ID_RECEIVE_SETTINGS, fetchedPath, "fetch");

        window.close();
        shell.teardown();
    }
    const bool same = readFile(fetchedPath) == file;
    std::filesystem::remove_all(workDir);
    if (!same) die("the fetched file differs from the one sent");

    std::printf("  %-6s %12s %12s %11s\n", "", "measured", "bound", "efficiency");
    bool met = true;
    for (const Run& run : runs) {
        const double efficiency = run.boundSeconds / run.seconds;
        met = met && efficiency >= 0.99;
        std::printf("  %-6s %10.3f s %10.3f s %10.2f %%\n", run.name, run.seconds,
                    run.boundSeconds, 100 * efficiency);
    }
    std::printf("fetched file identical to the one sent: yes\n");
    // A missed goal is a finding, not a failure of the bench.
    std::printf("goal (efficiency >= 99 %% both ways): %s\n", met ? "met" : "MISSED");
    return 0;
}
