// The host's turnaround, orlant-cli against the reference host: how long
// each takes from the unit's answer written to its next frame readable.
//
// This program plays the unit itself (the simulated readout's own frame
// peer) on the master side of a pseudo-terminal, and runs each host as a
// process on the slave side, fetching an NLEC table of many lines: every
// line is one exchange, the host's request (code 17) and the unit's line.
// For each exchange it takes the time when write() has taken the unit's
// answer and when the host's next frame can first be read. The unit answers
// a frame only once that frame would have crossed a line at 38 400 baud
// (11 bit times a byte) and 200 us more, as a unit on a line would: by then
// both hosts are back waiting for the answer (orlant-cli's drain() waits
// out the line's time on a pseudo-terminal; the reference host's tcdrain()
// returns at once), so what is measured is the host's own work between an
// answer and its next frame. The unit's own bytes are not paced.
//
//   turnaround_vs_reference BUILD_DIR [RUNS] [EXCHANGES] [WARM-UP]
//   # defaults: 5 runs of each host, interleaved, 1000 exchanges after 100
//
// Goals: orlant-cli's median at most the reference host's + 5 us, its 99th
// percentile at most 1.2 times the reference host's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/timing.h"
#include "pty_pair.h"
#include "sim/frame_peer.h"

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;
using orlant::sim::FramePeer;

// The unit's own time to act on a frame, after the frame has crossed.
constexpr int64_t UNIT_ANSWER_NS = 200000;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "turnaround_vs_reference: %s\n", why.c_str());
    std::exit(1);
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
        .count();
}

int64_t lineNs(size_t bytes) {
    return static_cast<int64_t>(bytes) * orlant::LINE_BITS_PER_BYTE * 1000000000 /
           orlant::FRAME_BAUD;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& configHome) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + configHome, "HOME=" + configHome,
                                    "TMPDIR=" + configHome, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        die("cannot start " + args[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// One host's fetch of the table: the turnarounds of its exchanges, in ns.
std::vector<int64_t> runHost(bool cli, const std::string& build, const std::string& table,
                             const std::string& work) {
    const std::optional<Pty> pty = openPty();
    if (!pty) die("no pseudo-terminal");
    // Held open here too, so the master never sees the slave closed between
    // the host's open and close.
    const int keep = open(pty->slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keep < 0) die("cannot open " + pty->slave);
    orlant::sim::UnitFiles files;
    files.nlec = table;
    FramePeer unit(files);
    const std::string out = work + (cli ? "/cli.txt" : "/ref.txt");
    const pid_t pid =
        cli ? spawn({build + "/orlant-cli", "--port", "1=" + pty->slave, "--port", "2=/nonexistent",
                     "--port", "3=/nonexistent", "--port", "4=/nonexistent", "nlec", "get", out},
                    work)
            : spawn({build + "/bench/reference_host", pty->slave, "nlec-get", out}, work);

    std::vector<int64_t> turns;
    int64_t answered = 0;    // when write() took the unit's last answer
    int64_t firstIn = 0;     // when the host's frame after it could first be read
    size_t frameBytes = 0;   // of the host's frame being read
    const auto t0 = Steady::now();
    for (;;) {
        pollfd readable{pty->master, POLLIN, 0};
        const int r = poll(&readable, 1, 100);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    die(std::string(cli ? "orlant-cli" : "the reference host") + " failed");
                }
                break;
            }
            if (Steady::now() - t0 > std::chrono::minutes(5)) die("a run took over 5 minutes");
            continue;
        }
        const int64_t at = nowNs();
        uint8_t buffer[1024];
        const ssize_t n = read(pty->master, buffer, sizeof buffer);
        if (n <= 0) continue;
        if (frameBytes == 0) firstIn = at;
        frameBytes += static_cast<size_t>(n);
        const uint64_t unitUs = static_cast<uint64_t>(at / 1000);
        const std::vector<uint8_t> answer = unit.onBytes(buffer, static_cast<size_t>(n), unitUs);
        if (answer.empty()) continue;
        // The host's frame is whole: the turn since the last answer ends
        // where it began to come.
        if (answered != 0) turns.push_back(firstIn - answered);
        const int64_t due = at + lineNs(frameBytes) + UNIT_ANSWER_NS;
        frameBytes = 0;
        for (int64_t left = due - nowNs(); left > 0; left = due - nowNs()) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        }
        size_t done = 0;
        while (done < answer.size()) {
            const ssize_t put = write(pty->master, answer.data() + done, answer.size() - done);
            if (put <= 0) die("write to the pseudo-terminal failed");
            done += static_cast<size_t>(put);
        }
        answered = nowNs();
    }
    close(keep);
    close(pty->master);
    return turns;
}

struct Stats {
    double median = 0, p90 = 0, p99 = 0, max = 0;  // us
};

Stats statsOf(std::vector<int64_t> ns) {
    if (ns.empty()) return {};
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) {
        return static_cast<double>(ns[std::min(ns.size() - 1, static_cast<size_t>(q * ns.size()))]) /
               1000.0;
    };
    return {at(0.5), at(0.9), at(0.99), static_cast<double>(ns.back()) / 1000.0};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::printf("turnaround_vs_reference BUILD_DIR [RUNS] [EXCHANGES] [WARM-UP]\n");
        return argc < 2 ? 2 : 0;
    }
    const std::string build = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const size_t exchanges = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1000;
    const size_t warmUp = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 100;
    if (runs < 1 || exchanges < 1) die("RUNS and EXCHANGES must be at least 1");
    signal(SIGPIPE, SIG_IGN);

    std::string table;
    for (size_t i = 0; i < exchanges + warmUp; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%05zu,0123456789,ABCDEFGHIJ;0123456789\n", i);
        table += line;
    }
    char pattern[] = "/tmp/orlant-turnaround.XXXXXX";
    const char* work = mkdtemp(pattern);
    if (work == nullptr) die("no temporary folder");

    std::vector<int64_t> all[2];
    std::vector<double> medians[2];
    for (int run = 0; run < runs; ++run) {
        // The order alternates from run to run.
        for (int k = 0; k < 2; ++k) {
            const bool cli = (run + k) % 2 == 0;
            std::vector<int64_t> turns = runHost(cli, build, table, work);
            if (turns.size() < warmUp + exchanges) die("a host made fewer exchanges than the table has lines");
            turns.erase(turns.begin(), turns.begin() + static_cast<std::ptrdiff_t>(warmUp));
            medians[cli ? 0 : 1].push_back(statsOf(turns).median);
            all[cli ? 0 : 1].insert(all[cli ? 0 : 1].end(), turns.begin(), turns.end());
        }
    }
    std::filesystem::remove_all(work);

    std::printf("host turnaround, unit's answer written -> host's next frame readable: %d runs of "
                "each host, %zu exchanges after %zu warm-up (NLEC fetch, pseudo-terminal)\n",
                runs, exchanges, warmUp);
    std::printf("%-16s %9s %9s %9s %9s   run medians min..max   (us)\n", "", "median", "p90", "p99",
                "max");
    const char* names[2] = {"orlant-cli", "reference host"};
    Stats stats[2];
    for (int h = 0; h < 2; ++h) {
        stats[h] = statsOf(all[h]);
        const auto [lo, hi] = std::minmax_element(medians[h].begin(), medians[h].end());
        std::printf("%-16s %9.1f %9.1f %9.1f %9.1f   %.1f..%.1f\n", names[h], stats[h].median,
                    stats[h].p90, stats[h].p99, stats[h].max, *lo, *hi);
    }
    const bool medianMet = stats[0].median <= stats[1].median + 5.0;
    const bool p99Met = stats[0].p99 <= 1.2 * stats[1].p99;
    std::printf("goal median <= reference + 5 us: %s (%+.1f us); p99 <= 1.2 x reference: %s "
                "(%.2f x)\n",
                medianMet ? "met" : "MISSED", stats[0].median - stats[1].median,
                p99Met ? "met" : "MISSED", stats[0].p99 / std::max(stats[1].p99, 0.001));
    return medianMet && p99Met ? 0 : 1;
}
