// How long the program takes to answer a frame of the unit: from the last
// byte of the unit's frame written into the line to the first byte of the
// program's next frame coming out of it. That is the host's share of every
// step of a stop-and-wait transfer; a transfer of an NLEC table takes one
// such turn per line.
//
// The program as orlant-cli puts it together: the services of the front
// ends (COM1 given as "--port 1=PATH" would give it, the settings file in a
// fresh XDG_CONFIG_HOME), the console window and its event loop on the main
// thread, the shell with its receive thread, packet link and dispatcher,
// the termios back end on the slave side of a pseudo-terminal. A handler
// for code 17 answers each frame with code 17 "1", as the NLEC receive asks
// for the next line. This bench thread plays the unit on the master side:
// it writes a whole code-17 frame, takes the time once write() has taken
// its last byte, blocks in poll() until the answer's first byte can be
// read, takes the time again, reads the whole answer, checks it, and writes
// the next frame once the answer would have crossed a line at 38 400 baud,
// as the unit would (the program's drain() waits for that too, since a
// pseudo-terminal reports no output queue).
//
// Besides the whole turn it takes the time at two points inside, without
// changing the path: when the receive thread hands a chunk to the packet
// link (a pass-through receiver set on the pump), and when the dispatcher
// runs the handler on the window thread. The handler's own time (building
// the frame, write(), drain()) is given too; drain() runs after the answer
// is already readable.
//
//   host_turnaround [EXCHANGES] [WARM-UP] [LINE BYTES]   # defaults: 1000, 200, 40
//
// A pseudo-terminal does not pace bytes at the baud rate, so the figures
// are the host's own time; on a real line the frames' line time comes on top.
#include "pty_pair.h"

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell.h"
#include "cli/console_window.h"
#include "link/frame.h"
#include "services/front_end_services.h"

using namespace orlant;
using Steady = std::chrono::steady_clock;

namespace {

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "host_turnaround: %s\n", why.c_str());
    std::exit(1);
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
        .count();
}

// Times of one turn, in ns on the steady clock; 0: not seen.
struct Turn {
    int64_t written = 0;     // the unit's frame is in the line
    std::atomic<int64_t> received{0};    // the receive thread hands it to the link
    std::atomic<int64_t> dispatched{0};  // the window thread runs the handler
    std::atomic<int64_t> answered{0};    // the handler's sendPacket() returned
    int64_t readable = 0;    // the answer's first byte can be read
};

// The unit's frames carry their turn's number as id.
std::vector<Turn>* gTurns = nullptr;

Turn* turnOf(uint16_t id) {
    return gTurns != nullptr && id < gTurns->size() ? &(*gTurns)[id] : nullptr;
}

// Passes every chunk on to the packet link, noting when a frame's first
// chunk arrived.
class Tap : public ByteReceiver {
public:
    explicit Tap(ByteReceiver& next) : next_(next) {}
    void receiveBytes(const uint8_t* bytes, size_t count) override {
        const int64_t t = nowNs();
        if (count >= FRAME_PREFIX_BYTES && bytes[0] == FRAME_SYNC && bytes[1] == FRAME_SYNC) {
            if (Turn* turn = turnOf(static_cast<uint16_t>(bytes[8] | (bytes[9] << 8)))) {
                turn->received.store(t, std::memory_order_relaxed);
            }
        }
        next_.receiveBytes(bytes, count);
    }

private:
    ByteReceiver& next_;
};

void writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) die("write to the pseudo-terminal failed");
        off += static_cast<size_t>(n);
    }
}

// Reads exactly `n` bytes, waiting at most 5 s for each piece.
std::vector<uint8_t> readExactly(int fd, size_t n) {
    std::vector<uint8_t> bytes(n);
    size_t got = 0;
    while (got < n) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 5000) <= 0) die("no answer within 5 s");
        const ssize_t r = ::read(fd, bytes.data() + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) die("read from the pseudo-terminal failed");
        got += static_cast<size_t>(r);
    }
    return bytes;
}

// The unit's side: `turns` frames of code 17, each answered before the next.
void playUnit(int master, std::vector<Turn>& turns, size_t lineBytes) {
    const std::string line = [&] {
        std::string text;
        while (text.size() < lineBytes) text += "0123456789,ABCDEFGHIJ;";
        text.resize(lineBytes);
        return text;
    }();
    for (size_t k = 1; k < turns.size(); ++k) {
        const auto id = static_cast<uint16_t>(k);
        const std::vector<uint8_t> frame = BuildFrame(RS232_CMD_NLEC_GET_LINE, id, line);
        writeAll(master, frame);
        turns[k].written = nowNs();
        pollfd readable{master, POLLIN, 0};
        for (;;) {
            const int r = poll(&readable, 1, 5000);
            if (r > 0) break;
            if (r < 0 && errno == EINTR) continue;
            die("no answer to frame " + std::to_string(k) + " within 5 s");
        }
        turns[k].readable = nowNs();
        // The program's k-th frame: code 17, id k, "1".
        const std::vector<uint8_t> answer = readExactly(master, FRAME_PREFIX_BYTES + 1);
        if (answer != BuildFrame(RS232_CMD_NLEC_GET_LINE, id, "1")) {
            die("answer " + std::to_string(k) + " is not the frame 17 \"1\" expected");
        }
        // The unit's next frame can follow the answer only once the answer
        // has crossed the line; the program's drain() waits that long too.
        const int64_t crossed =
            turns[k].readable + static_cast<int64_t>(answer.size()) * LINE_BITS_PER_BYTE *
                                    1000000000 / FRAME_BAUD;
        const int64_t left = crossed - nowNs();
        if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    }
}

double ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

struct Stats {
    double median = 0, p90 = 0, p99 = 0, max = 0;
};

Stats statsOf(std::vector<int64_t> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        return ms(v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))]);
    };
    s.median = at(0.5);
    s.p90 = at(0.9);
    s.p99 = at(0.99);
    s.max = ms(v.back());
    return s;
}

void printRow(const char* what, const Stats& s) {
    std::printf("  %-44s %8.3f %8.3f %8.3f %8.3f\n", what, s.median, s.p90, s.p99, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t exchanges = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    const size_t warmUp = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    const size_t lineBytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 40;
    if (exchanges == 0 || warmUp + exchanges >= 65535 || lineBytes == 0 || lineBytes > 511) {
        die("usage: host_turnaround [EXCHANGES] [WARM-UP] [LINE BYTES 1-511]");
    }

    // The operator's settings stay untouched: a settings file of our own.
    char configDir[] = "/tmp/orlant-turnaround-XXXXXX";
    if (mkdtemp(configDir) == nullptr) die("no temporary directory");
    setenv("XDG_CONFIG_HOME", configDir, 1);

    auto pty = openPty();
    if (!pty) die("no pseudo-terminal");

    std::vector<Turn> turns(warmUp + exchanges + 1);
    gTurns = &turns;
    {
        PortOptions options;
        options.ports[1] = pty->slave;
        FrontEndServices services(options);
        cli::ConsoleWindow window(cli::ConsoleStyle{true, false}, {});
        // A bench run is no service of a unit: it leaves the history alone.
        Shell shell(services.forShell(window, HistoryAuthor{"cli", "", false, {}}));
        window.attach(&shell);
        shell.dispatcher().handle(RS232_CMD_NLEC_GET_LINE, [&shell](const RxPacket& packet) {
            Turn* turn = turnOf(packet.id);
            if (turn != nullptr) turn->dispatched.store(nowNs(), std::memory_order_relaxed);
            shell.link().sendPacket(RS232_CMD_NLEC_GET_LINE, "1");
            if (turn != nullptr) turn->answered.store(nowNs(), std::memory_order_relaxed);
        });
        shell.start();
        if (!shell.port().isOpen()) die("COM1 (" + pty->slave + ") did not open");
        Tap tap(shell.link().receiver());
        shell.pump().setReceiver(&tap);

        std::atomic<bool> unitDone{false};
        std::thread unit([&] {
            playUnit(pty->master, turns, lineBytes);
            unitDone = true;
        });
        const auto end = window.runUntil([&] { return unitDone.load(); }, std::chrono::minutes(10));
        unit.join();
        if (end != cli::ConsoleWindow::RunEnd::Done) die("the exchanges did not end");
        // As orlant-cli ends: senders let go, then the shell's threads.
        shell.pump().setReceiver(&shell.link().receiver());
        window.close();
        shell.teardown();
    }
    gTurns = nullptr;
    ::close(pty->master);
    std::filesystem::remove_all(configDir);

    std::vector<int64_t> whole, toPump, toWindow, toMaster, handler, drainTail;
    for (size_t k = warmUp + 1; k < turns.size(); ++k) {
        const Turn& t = turns[k];
        const int64_t received = t.received.load();
        const int64_t dispatched = t.dispatched.load();
        const int64_t answered = t.answered.load();
        whole.push_back(t.readable - t.written);
        if (received == 0 || dispatched == 0 || answered == 0) continue;
        toPump.push_back(received - t.written);
        toWindow.push_back(dispatched - received);
        toMaster.push_back(t.readable - dispatched);
        handler.push_back(answered - dispatched);
        drainTail.push_back(answered - t.readable);
    }
    std::printf("host turnaround over a pseudo-terminal: %zu exchanges after %zu warm-up, "
                "unit's line %zu bytes (frame %zu B), answer 11 B\n",
                exchanges, warmUp, lineBytes, lineBytes + FRAME_PREFIX_BYTES);
    std::printf("  %-44s %8s %8s %8s %8s   (ms)\n", "", "median", "p90", "p99", "max");
    const Stats all = statsOf(whole);
    printRow("last byte written -> first answer byte", all);
    std::printf("  of which (%zu turns with every point seen):\n", toPump.size());
    printRow("written -> receive thread has the chunk", statsOf(toPump));
    printRow("chunk -> handler runs on the window thread", statsOf(toWindow));
    printRow("handler runs -> answer readable", statsOf(toMaster));
    printRow("handler's whole sendPacket() (write, drain)", statsOf(handler));
    printRow("answer readable -> sendPacket() returned", statsOf(drainTail));
    const bool met = all.median <= 0.2 && all.p99 <= 1.0;
    // A missed goal is a finding, not a failure of the bench.
    std::printf("goals (median <= 0.2 ms, p99 <= 1 ms): %s\n", met ? "met" : "MISSED");
    return 0;
}
