// The raw trace under a flood of noise from the unit: the Qt window with
// the service panel open and "Raw trace" on, the real shell, COM1 a
// pseudo-terminal through the termios back end. A feeder thread writes
// noise into the master side:
//
// 1. paced at 11 520 bytes/s (115 200 baud at 10 bits a byte, a little more
//    than the unit's 11-bit bytes carry), in the pieces a USB serial adapter
//    hands over once a millisecond, so the receive thread drains about a
//    thousand tiny chunks a second;
// 2. paced at four times that;
// 3. a flood of N MiB as fast as the pseudo-terminal takes it.
//
// For each: the CPU of the process without the feeder (all threads: the
// window thread, the receive thread, Qt's), whether the trace keeps up (the
// receive thread's backlog, and how long after the last byte the last trace
// line comes), the list's line count and the resident memory. At the end the
// "Clear log" button, and the memory after it.
//
//   raw_trace_flood [flood MiB] [paced seconds]   # defaults: 10 MiB, 20 s
//
// The bench counts the traced bytes back from the lines the window adds, so
// the noise leaves out '[' (a trace line shows a control byte as "[n]").
#include "pty_pair.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ids.h"
#include "app/shell.h"
#include "platform/posix/posix_desktop.h"
#include "platform/posix/posix_ports.h"
#include "platform/qt/qt_window.h"
#include "support/fake_serial.h"
#include "support/memory_resources.h"

using namespace orlant;
using Steady = std::chrono::steady_clock;

namespace {

constexpr double LINE_BYTES_PER_S = 11520;  // 115 200 baud
constexpr int PIECE_MS = 1;                  // a USB adapter's frame
// The trace keeps up when its last line comes this soon after the last byte.
constexpr double KEEPS_UP_LAG_S = 0.5;
constexpr int TIMEOUT_S = 900;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "raw_trace_flood: %s\n", why.c_str());
    std::exit(1);
}

double seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Counts the bytes each trace line stands for, as the window takes them.
class CountingWindow : public qt::QtWindow {
public:
    int logAdd(const std::string& line) override {
        count(line);
        return QtWindow::logAdd(line);
    }
    int logAddBatched(const std::string& line) override {
        count(line);
        return QtWindow::logAddBatched(line);
    }
    uint64_t traced = 0;
    uint64_t lines = 0;

private:
    void count(const std::string& line) {
        static const std::string head = "RAW_DATA: ";
        if (line.compare(0, head.size(), head) != 0) return;
        uint64_t bytes = 0;
        for (size_t i = head.size(); i < line.size(); ++i, ++bytes) {
            if (line[i] == '[') i = line.find(']', i);
        }
        traced += bytes;
        ++lines;
    }
};

// Noise without '[': random bytes of every other value.
class Noise {
public:
    void fill(uint8_t* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 7;
            state_ ^= state_ << 17;
            auto b = static_cast<uint8_t>(state_ >> 24);
            bytes[i] = b == '[' ? ']' : b;
        }
    }

private:
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

struct Phase {
    const char* name;
    double bytesPerS;  // 0: as fast as the pseudo-terminal takes it
    uint64_t bytes;
};

struct Feeder {
    std::atomic<uint64_t> written{0};
    std::atomic<bool> done{false};
    double cpu = 0;  // the feeder thread's own CPU, left out of the process's
    double behindS = 0;  // worst lateness of a paced piece
};

void feed(int master, const Phase& phase, Feeder& feeder) {
    Noise noise;
    std::vector<uint8_t> buffer(4096);
    const double cpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = Steady::now();
    uint64_t sent = 0;
    while (sent < phase.bytes) {
        size_t n = buffer.size();
        if (phase.bytesPerS > 0) {
            const auto due = start + std::chrono::milliseconds(PIECE_MS) *
                                         (static_cast<int64_t>(static_cast<double>(sent) /
                                                               phase.bytesPerS * 1000 / PIECE_MS) + 1);
            std::this_thread::sleep_until(due);
            feeder.behindS = std::max(feeder.behindS, seconds(Steady::now() - due));
            const auto owed = static_cast<uint64_t>(seconds(Steady::now() - start) * phase.bytesPerS);
            n = static_cast<size_t>(std::clamp<uint64_t>(owed > sent ? owed - sent : 0, 1, n));
        }
        n = static_cast<size_t>(std::min<uint64_t>(n, phase.bytes - sent));
        noise.fill(buffer.data(), n);
        size_t off = 0;
        while (off < n) {
            const ssize_t wrote = ::write(master, buffer.data() + off, n - off);
            if (wrote < 0) die("write to the pseudo-terminal failed");
            off += static_cast<size_t>(wrote);
        }
        sent += n;
        feeder.written = sent;
    }
    feeder.cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    feeder.done = true;
}

// Runs the window's event loop until the next event, as exec() would; a
// 10 ms timer (started in main) makes sure that is soon. (The overload of
// processEvents() with a time limit never waits: it would spin, and the
// spinning would count as the program's CPU.)
void processOnce() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void processFor(int ms) {
    const auto until = Steady::now() + std::chrono::milliseconds(ms);
    while (Steady::now() < until) processOnce();
}

void run(CountingWindow& window, int master, int slaveProbe, const Phase& phase) {
    Feeder feeder;
    const uint64_t tracedBefore = window.traced;
    const uint64_t linesBefore = window.lines;
    const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = Steady::now();
    std::thread thread(feed, master, std::cref(phase), std::ref(feeder));

    uint64_t worstBacklog = 0;
    auto nextSample = start;
    Steady::time_point lastByte{};
    for (;;) {
        processOnce();
        const auto now = Steady::now();
        const uint64_t traced = window.traced - tracedBefore;
        if (now >= nextSample) {
            // Bytes the feeder wrote that no trace line shows yet: the
            // pseudo-terminal's queue plus what the receive thread holds.
            const uint64_t written = feeder.written;
            worstBacklog = std::max(worstBacklog, written > traced ? written - traced : 0);
            nextSample = now + std::chrono::milliseconds(100);
        }
        if (feeder.done && lastByte == Steady::time_point{}) lastByte = now;
        if (feeder.done && traced >= phase.bytes) break;
        if (seconds(now - start) > TIMEOUT_S) die(std::string(phase.name) + ": timed out");
    }
    const auto end = Steady::now();
    thread.join();
    int queued = 0;
    ioctl(slaveProbe, FIONREAD, &queued);
    const double elapsed = seconds(end - start);
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart - feeder.cpu;
    const double lag = seconds(end - lastByte);
    const double rate = static_cast<double>(phase.bytes) / elapsed;
    const bool keepsUp = phase.bytesPerS > 0 ? lag <= KEEPS_UP_LAG_S : rate >= LINE_BYTES_PER_S;
    std::printf("%-22s %9.0f B in %7.2f s = %8.0f B/s, %6llu lines, cpu %5.1f %% of a core, "
                "lag after last byte %.3f s, worst backlog %llu B, keeps up: %s\n",
                phase.name, static_cast<double>(phase.bytes), elapsed, rate,
                static_cast<unsigned long long>(window.lines - linesBefore), 100 * cpu / elapsed,
                lag, static_cast<unsigned long long>(worstBacklog), keepsUp ? "yes" : "NO");
    std::printf("%-22s list %d lines, resident %.1f MiB\n", "", window.logCount(), residentMiB());
    std::fflush(stdout);
    if (queued != 0) die("bytes left unread on the port");
}

}  // namespace

int main(int argc, char** argv) {
    const double floodMiB = argc > 1 ? std::strtod(argv[1], nullptr) : 10;
    const double pacedS = argc > 2 ? std::strtod(argv[2], nullptr) : 20;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    auto pty = openPty();
    if (!pty) die("no pseudo-terminal");
    // Held open here to read the port's queue; the program opens its own.
    const int slaveProbe = ::open(pty->slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slaveProbe < 0) die("cannot open " + pty->slave);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CountingWindow window;
    PosixDesktop desktop;
    test::MemorySettings settings;
    test::MemoryResources resources;
    PosixPorts ports({{1, pty->slave}});
    Shell shell(Services{window, systemClock(), desktop, ports, settings, resources});
    window.attach(&shell, [&shell] { shell.teardown(); });
    QTimer wakeUp;
    wakeUp.start(10);
    shell.start();
    window.show();
    window.setServicePanelShown(true);
    processFor(300);
    if (window.logCount() < 2) die("COM1 did not open");
    std::printf("idle: list %d lines, resident %.1f MiB\n", window.logCount(), residentMiB());

    auto* trace = qobject_cast<QPushButton*>(window.control(ID_RAW_TRACE));
    if (trace == nullptr) die("no raw trace button");
    trace->click();

    const Phase phases[] = {
        {"paced 11 520 B/s", LINE_BYTES_PER_S, static_cast<uint64_t>(LINE_BYTES_PER_S * pacedS)},
        {"paced 46 080 B/s", 4 * LINE_BYTES_PER_S,
         static_cast<uint64_t>(4 * LINE_BYTES_PER_S * pacedS)},
        {"flood", 0, static_cast<uint64_t>(floodMiB * 1048576)},
    };
    for (const Phase& phase : phases) run(window, pty->master, slaveProbe, phase);

    auto* clear = qobject_cast<QPushButton*>(window.control(ID_CLEAR_LOG));
    if (clear == nullptr) die("no clear log button");
    clear->click();
    processFor(500);
    std::printf("after Clear log: list %d lines, resident %.1f MiB\n", window.logCount(),
                residentMiB());

    std::atomic<bool> ended{false};
    std::thread ending([&] {
        shell.teardown();
        ended = true;
    });
    while (!ended) processOnce();
    ending.join();
    window.attach(nullptr, {});
    ::close(slaveProbe);
    ::close(pty->master);
    return 0;
}
