// How close the raw image stream comes to the line rate, measured on the
// real programs: orlant-cli as a process, its termios back end on the
// pseudo-terminal of orlant-readout-sim, the linked images at their real
// sizes, the program's own drain() (on a pty it waits out the line's time).
// Nothing is stood in for.
//
//   bootloader  orlant-cli --yes --json download bootloader --no-wait,
//               the unit in its menu with 115 200 picked: 115 200 baud.
//   software    orlant-cli --json download software --no-wait: the image at
//               38 400 baud (no CTS on a pty, so the guide's speed buttons
//               are out of reach). The simulated unit offers no 38 400 in its
//               menu; picked at 115 200 it frames every byte sent at 38 400 as
//               exactly three garbled ones, so its count proves that every
//               byte crossed the line, not what the bytes were.
//
// Principles of operation: the bench starts the simulator, then the CLI on
// its pty, and stamps every line either prints with its own steady clock as
// it arrives. Two figures per stream, each bytes / seconds / (baud / 11):
//   unit     the unit's own timestamps: from its first byte's start bit (the
//            "receiving data" event less one byte's time) to its last byte,
//            which is the "finished taking in the data" event less the 2 s
//            of silence the unit waits first. The lines carry milliseconds.
//   program  the bench's clock: from the program's "Loading new ..." log line
//            to the simulator's display showing the last byte counted.
// Also shown: the program's own --json "seconds" against the line time.
// A figure above 100.05 % cannot come from an 11-bit line: it is a fault of
// the measure and fails the run. Goal: at least 99.5 %.
//
//   stream_efficiency [--build DIR] [bootloader] [software]
//
// Without a stream named, both (about 26 s and 640 s). DIR defaults to the
// build directory this program was built in.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr double GOAL = 99.5;
constexpr double CEILING = 100.05;     // above this the measure is wrong, not the program
constexpr double UNIT_IDLE_S = 2.0;    // the unit's silence before "finished taking in the data"
constexpr double BITS_PER_BYTE = 11;   // start, 8 data, odd parity, stop
constexpr int GARBLED_PER_38400_BYTE = 3;  // 115 200 / 38 400

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "stream_efficiency: %s\n", why.c_str());
    std::exit(1);
}

double secondsSince(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A child whose standard output is read line by line on a thread of its
// own, each line handed over with the moment it arrived.
class Child {
public:
    using OnLine = std::function<void(const std::string&, Steady::time_point)>;
    Child(const std::vector<std::string>& args, OnLine onLine) : onLine_(std::move(onLine)) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) die("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            die("cannot start " + args[0]);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        file_ = fdopen(out[0], "r");
        reader_ = std::thread([this] { readAll(); });
    }
    ~Child() {
        stop(SIGTERM);
        if (reader_.joinable()) reader_.join();
        if (file_ != nullptr) std::fclose(file_);
    }
    // Waits for the child to end by itself; its exit status.
    int wait() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        if (reader_.joinable()) reader_.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void stop(int sig) {
        if (pid_ <= 0) return;
        kill(pid_, sig);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    void readAll() {
        std::string line;
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            onLine_(line, Steady::now());
            line.clear();
        }
    }

    pid_t pid_ = -1;
    std::FILE* file_ = nullptr;
    OnLine onLine_;
    std::thread reader_;
};

// What the simulator reported, each with the unit's time and the bench's.
struct UnitSeen {
    std::mutex mutex;
    std::string pty;
    std::optional<double> receivingAt;      // unit seconds
    std::optional<double> finishedAt;       // unit seconds
    std::string finishedLine;
    size_t count = 0, garbled = 0;
    std::optional<Steady::time_point> lastCountedSeen, finishedSeen;
    size_t expectCount = 0;
};

// "[    27.276 s] finished ..." -> 27.276
std::optional<double> unitTime(const std::string& line) {
    if (line.empty() || line[0] != '[') return std::nullopt;
    return std::strtod(line.c_str() + 1, nullptr);
}

void onSimLine(UnitSeen& seen, const std::string& line, Steady::time_point at) {
    std::lock_guard lock(seen.mutex);
    if (seen.pty.empty()) {
        seen.pty = line;
        return;
    }
    if (line.find("] receiving data at ") != std::string::npos && !seen.receivingAt) {
        seen.receivingAt = unitTime(line);
    } else if (line.find("] finished taking in the data: ") != std::string::npos) {
        seen.finishedAt = unitTime(line);
        seen.finishedSeen = at;
        seen.finishedLine = line.substr(line.find("finished"));
        const char* numbers = line.c_str() + line.find(": ") + 2;
        char* end = nullptr;
        seen.count = std::strtoull(numbers, &end, 10);
        const char* open = std::strchr(end, '(');
        seen.garbled = open != nullptr ? std::strtoull(open + 1, nullptr, 10) : 0;
    } else if (line.starts_with("display:") && line.find("Receiving data ... | (") != std::string::npos &&
               !seen.lastCountedSeen) {
        const size_t count = std::strtoull(line.c_str() + line.rfind('(') + 1, nullptr, 10);
        if (count >= seen.expectCount) seen.lastCountedSeen = at;
    }
}

struct ProgramSeen {
    std::mutex mutex;
    std::optional<Steady::time_point> loadingSeen;
    std::string json;
    std::vector<std::string> lines;
};

void onCliLine(ProgramSeen& seen, const std::string& line, Steady::time_point at) {
    std::lock_guard lock(seen.mutex);
    seen.lines.push_back(line);
    if (line.starts_with("Loading new ") && !seen.loadingSeen) seen.loadingSeen = at;
    if (line.starts_with("{")) seen.json = line;
}

// `"key": 12.5` in the CLI's record.
std::optional<double> jsonNumber(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return std::nullopt;
    const char* start = json.c_str() + at + key.size() + 4;
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? std::nullopt : std::optional<double>(value);
}

// The image the build linked: the file given to CMake, else its placeholder.
size_t linkedImageSize(const fs::path& build, const std::string& label, const std::string& cacheKey) {
    std::ifstream cache(build / "CMakeCache.txt");
    fs::path image = build / "generated" / (label + ".placeholder");
    for (std::string line; std::getline(cache, line);) {
        const std::string key = cacheKey + ":FILEPATH=";
        if (line.starts_with(key) && line.size() > key.size()) image = line.substr(key.size());
    }
    std::error_code error;
    const auto size = fs::file_size(image, error);
    if (error) die("no linked " + label + " image at " + image.string());
    return static_cast<size_t>(size);
}

struct Stream {
    const char* name;        // bootloader or software
    const char* cacheKey;    // the CMake setting that names the image
    uint32_t baud;           // what the program streams it at
    bool yes;                // the command asks first
    int unitCountsPerByte;   // how many bytes the unit frames for each sent
};

constexpr Stream STREAMS[] = {
    {"bootloader", "ORLANT_BOOTLOADER_IMAGE", 115200, true, 1},
    {"software", "ORLANT_SOFTWARE_IMAGE", 38400, false, GARBLED_PER_38400_BYTE},
};

const char* verdict(double efficiency) {
    if (efficiency > CEILING) return "FAULT OF THE MEASURE (above the line rate)";
    return efficiency >= GOAL ? "goal met" : "goal NOT met";
}

bool run(const Stream& stream, const fs::path& build, const fs::path& base) {
    const size_t bytes = linkedImageSize(build, stream.name, stream.cacheKey);
    const double lineSeconds = static_cast<double>(bytes) * BITS_PER_BYTE / stream.baud;
    const double byteSeconds = BITS_PER_BYTE / stream.baud;

    // The programs' settings, history and temporary files in a directory of
    // the run's own, removed at the end; COM2..4 name nothing.
    std::string temp = (base / "orlant-stream.XXXXXX").string();
    if (mkdtemp(temp.data()) == nullptr) die("temporary directory");
    const fs::path work = temp;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        setenv(var, (work / var).c_str(), 1);
    }
    setenv("TMPDIR", work.c_str(), 1);
    const std::string link = (work / "com1").string();

    UnitSeen unit;
    unit.expectCount = bytes * static_cast<size_t>(stream.unitCountsPerByte);
    ProgramSeen program;
    int exit = 0;
    {
        Child sim({(build / "tools" / "orlant-readout-sim").string(), "--link", link, "--menu",
                   "--speed", "115200"},
                  [&](const std::string& l, Steady::time_point at) { onSimLine(unit, l, at); });
        for (int i = 0; i < 500 && !fs::is_symlink(link); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!fs::is_symlink(link)) die("the simulator made no link " + link);

        std::vector<std::string> args = {(build / "orlant-cli").string(), "--port", "1=" + link};
        for (int n = 2; n <= 4; ++n) {
            args.push_back("--port");
            args.push_back(std::to_string(n) + "=" + (work / ("absent" + std::to_string(n))).string());
        }
        if (stream.yes) args.push_back("--yes");
        for (const char* a : {"--json", "download", stream.name, "--no-wait"}) args.push_back(a);
        Child cli(args, [&](const std::string& l, Steady::time_point at) { onCliLine(program, l, at); });
        exit = cli.wait();

        // The unit finishes 2 s after its last byte; a lost tail would never.
        const auto limit = Steady::now() + std::chrono::seconds(30);
        while (Steady::now() < limit) {
            {
                std::lock_guard lock(unit.mutex);
                if (unit.finishedAt) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sim.stop(SIGTERM);
    }
    std::error_code removed;
    fs::remove_all(work, removed);

    std::printf("%s: %zu bytes at %u baud, line time %.3f s (11 bit times a byte)\n", stream.name,
                bytes, stream.baud, lineSeconds);
    if (exit != 0 || program.json.find("\"result\": \"done\"") == std::string::npos) {
        std::printf("  orlant-cli ended %d: %s\n", exit, program.json.c_str());
        for (const std::string& l : program.lines) std::printf("  | %s\n", l.c_str());
        return false;
    }
    bool ok = true;
    const std::optional<double> reportedBytes = jsonNumber(program.json, "bytes");
    const std::optional<double> reported = jsonNumber(program.json, "seconds");
    if (!reportedBytes || static_cast<size_t>(*reportedBytes) != bytes) {
        std::printf("  the program reports %s bytes, not the linked image's\n", program.json.c_str());
        ok = false;
    }
    const size_t wantCount = bytes * static_cast<size_t>(stream.unitCountsPerByte);
    const size_t wantGarbled = stream.unitCountsPerByte == 1 ? 0 : wantCount;
    if (!unit.finishedAt || !unit.receivingAt || unit.count != wantCount || unit.garbled != wantGarbled) {
        std::printf("  the unit: %s (wanted %zu bytes, %zu garbled)\n",
                    unit.finishedAt ? unit.finishedLine.c_str() : "never finished", wantCount, wantGarbled);
        return false;
    }
    std::printf("  unit: %s%s\n", unit.finishedLine.c_str(),
                stream.unitCountsPerByte == 1 ? ""
                                              : " (three framed at 115 200 for each byte sent at 38 400)");

    const double unitSeconds = *unit.finishedAt - UNIT_IDLE_S - (*unit.receivingAt - byteSeconds);
    const double unitEfficiency = 100.0 * bytes / unitSeconds / (stream.baud / BITS_PER_BYTE);
    std::printf("  unit's clock, first byte to last: %.3f s: %.3f %%: %s\n", unitSeconds, unitEfficiency,
                verdict(unitEfficiency));
    ok = ok && unitEfficiency <= CEILING && unitEfficiency >= GOAL;

    if (program.loadingSeen && unit.lastCountedSeen) {
        const double seconds = secondsSince(*program.loadingSeen, *unit.lastCountedSeen);
        const double efficiency = 100.0 * bytes / seconds / (stream.baud / BITS_PER_BYTE);
        std::printf("  bench's clock, \"Loading new ...\" to the last byte counted: %.3f s: %.3f %%: %s\n",
                    seconds, efficiency, verdict(efficiency));
        ok = ok && efficiency <= CEILING && efficiency >= GOAL;
        if (unit.finishedSeen) {
            std::printf("  the unit's silence before it finished, as the bench saw it: %.3f s\n",
                        secondsSince(*unit.lastCountedSeen, *unit.finishedSeen));
        }
    } else {
        std::printf("  bench's clock: the program's start or the last byte counted not seen\n");
        ok = false;
    }
    if (reported) {
        std::printf("  program's --json seconds: %.3f (line time %.3f s, %+.3f s)\n", *reported,
                    lineSeconds, *reported - lineSeconds);
    }
    return ok;
}

fs::path ownBuildDir() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return "build";
    return self.parent_path().parent_path();  // BUILD/bench/stream_efficiency
}

}  // namespace

int main(int argc, char** argv) {
    fs::path build = ownBuildDir();
    std::vector<const Stream*> chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--build" && i + 1 < argc) {
            build = argv[++i];
            continue;
        }
        const Stream* found = nullptr;
        for (const Stream& s : STREAMS) {
            if (arg == s.name) found = &s;
        }
        if (found == nullptr) {
            std::fprintf(stderr, "usage: stream_efficiency [--build DIR] [bootloader] [software]\n");
            return 2;
        }
        chosen.push_back(found);
    }
    if (chosen.empty()) {
        for (const Stream& s : STREAMS) chosen.push_back(&s);
    }
    for (const char* program : {"orlant-cli", "tools/orlant-readout-sim"}) {
        if (access((build / program).c_str(), X_OK) != 0) {
            die("no program at " + (build / program).string() + " (build it first)");
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    bool ok = true;
    for (const Stream* s : chosen) ok = run(*s, build, base) && ok;
    std::printf("goal: at least %.1f %% of the line rate, no figure above %.2f %%: %s\n", GOAL, CEILING,
                ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
