// The image stream as a technician gets it: the program's own window, shell,
// linked software image and termios back end, against the standalone
// simulated readout on a pseudo-terminal, with the guide's buttons clicked
// as an operator clicks them. bench/line_stream.sh runs it per speed.
//
// Principles of operation: this program is orlant-download put together as
// src/main_qt.cpp puts it (QtWindow, Shell, PosixPorts, SettingsFile,
// linkedResources), plus an operator. It starts orlant-readout-sim --auto
// (the unit powers on into its menu and picks the speed by itself) and reads
// what the unit reports on the simulator's standard output. COM1 is the
// simulator's pseudo-terminal, opened by the termios back end.
//
// A pseudo-terminal has no modem lines, and the guide offers the speed
// buttons only once the unit raises CTS. So COM1's device is the termios
// device with one thing stood in for: its CTS is the unit's, as the
// simulator reports it (on in the menu and while receiving, off while
// booting and once the unit has finished). Everything else is the termios
// back end's own, drain() included: on a pty it waits out the time the
// bytes written need on a line at the port's speed.
//
// Two clocks, efficiency = bytes / seconds / (baud / 11) on each: ours, from
// the click on the speed button to the simulator's display showing the
// image's last byte counted; and the unit's, from its first byte's start bit
// ("receiving data" less one byte's time) to its last byte ("finished taking
// in the data" less the unit's 2 s of silence). Also the time from the click
// until the guide leaves the download page (the worker's end). Halfway
// through the stream the line settings of the pty are read back from a
// second descriptor on the slave.
//
//   orlant-stream-line-driver SIM_PROGRAM SPEED [BYTES] [TIME_SCALE]
//
// BYTES (default: the whole linked software image) streams only the start
// of the image; TIME_SCALE runs the unit and its line that many times
// faster. Prints "key value" lines for the script; exits 0 when the unit
// took in the image exactly, 1 otherwise.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/shell.h"
#include "model/event_log.h"
#include "platform/clock.h"
#include "platform/ids.h"
#include "platform/posix/posix_desktop.h"
#include "platform/posix/posix_ports.h"
#include "platform/posix/settings_file.h"
#include "platform/qt/qt_window.h"
#include "platform/resources.h"

extern char** environ;

namespace {

using namespace orlant;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr const char* SOFTWARE_NAME = "ORLANT_2_REVO_SOFTWARE";
constexpr int POLL_MS = 10;
// The unit's silence after the last byte before it has "finished taking in
// the data".
constexpr double UNIT_IDLE_S = 2.0;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "line_stream_driver: %s\n", why.c_str());
    std::exit(1);
}

// What the simulator says the unit does, read from its standard output.
class UnitReport {
public:
    // Starts `program` and returns its pty's path (its first line).
    std::string start(const std::string& program, uint32_t speed, double timeScale) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) die("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const std::string speedText = std::to_string(speed);
        const std::string scaleText = std::to_string(timeScale);
        const char* argv[] = {program.c_str(), "--auto", "--speed", speedText.c_str(),
                              "--time-scale", scaleText.c_str(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv),
                        environ) != 0) {
            die("cannot start " + program);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        file_ = fdopen(out[0], "r");
        std::string path = readLine();
        if (path.rfind("/dev/", 0) != 0) die("the simulator printed no pty path: " + path);
        reader_ = std::thread([this] { readAll(); });
        return path;
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

    void expectBytes(size_t total) { total_ = total; }
    bool cts() const { return cts_; }
    // The speed picked in the unit's menu, as its display shows it; 0 before.
    uint32_t picked() const { return picked_; }
    // Bytes the unit has counted in this download, good and garbled.
    size_t count() const { return count_; }
    bool lastByteCounted() const { return lastByteNs_ != 0; }
    Steady::time_point lastByteAt() const {
        return Steady::time_point(Steady::duration(lastByteNs_.load()));
    }
    bool finished() const { return finished_; }
    // The unit's own times (seconds) of its first byte and of its finish.
    double receivingAt() const { return receivingAt_; }
    double finishedAt() const { return finishedAt_; }
    std::string finishedLine() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return finishedLine_;
    }

private:
    std::string readLine() {
        std::string line;
        for (int c; (c = std::fgetc(file_)) != EOF && c != '\n';) line += static_cast<char>(c);
        return line;
    }
    // The unit's CTS follows its state: on in normal operation, in the menu
    // and while receiving; off while off, booting, erasing or finished.
    void readAll() {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, file_) != nullptr) {
            const std::string line = buffer;
            auto has = [&](const char* text) { return line.find(text) != std::string::npos; };
            if (has("] bootloader menu") || has("] normal operation")) {
                cts_ = true;
            } else if (has("] power") || has("] ENTER") || has("] erasing") ||
                       has("] erase done")) {
                cts_ = false;
                picked_ = 0;
            } else if (has("] key \"") && has(": speed ")) {
                picked_ = static_cast<uint32_t>(std::strtoul(line.c_str() + line.rfind(' ') + 1, nullptr, 10));
            } else if (has("] receiving data at ")) {
                receivingAt_ = std::strtod(line.c_str() + 1, nullptr);
            } else if (has("] finished taking in the data")) {
                cts_ = false;
                finishedAt_ = std::strtod(line.c_str() + 1, nullptr);
                std::lock_guard<std::mutex> lock(mutex_);
                finishedLine_ = line.substr(line.find("finished"));
                while (!finishedLine_.empty() && finishedLine_.back() == '\n') finishedLine_.pop_back();
                finished_ = true;
            } else if (line.starts_with("display:") && has("Receiving data ... | (")) {
                count_ = std::strtoull(line.c_str() + line.rfind('(') + 1, nullptr, 10);
                if (lastByteNs_ == 0 && count_ >= total_) {
                    lastByteNs_ = Steady::now().time_since_epoch().count();
                }
            }
        }
    }

    pid_t pid_ = -1;
    std::FILE* file_ = nullptr;
    std::thread reader_;
    std::atomic<size_t> total_{0};
    std::atomic<bool> cts_{false};
    std::atomic<size_t> count_{0};
    std::atomic<uint32_t> picked_{0};
    std::atomic<Steady::rep> lastByteNs_{0};
    std::atomic<bool> finished_{false};
    std::atomic<double> receivingAt_{0}, finishedAt_{0};
    mutable std::mutex mutex_;
    std::string finishedLine_;
};

// The termios device of COM1 with the unit's CTS in place of the pty's
// missing modem lines; every other call goes to the device as it is.
class CtsFromUnit final : public SerialDevice {
public:
    CtsFromUnit(std::shared_ptr<SerialDevice> device, const UnitReport& unit)
        : device_(std::move(device)), unit_(unit) {}
    SysError configure(const LineSettings& s) override { return device_->configure(s); }
    void purge() override { device_->purge(); }
    void raiseDtrRts() override { device_->raiseDtrRts(); }
    SysError setBaud(uint32_t baud) override { return device_->setBaud(baud); }
    LineSettings settings() const override { return device_->settings(); }
    size_t queued() override { return device_->queued(); }
    size_t readQueued(uint8_t* buffer, size_t max) override { return device_->readQueued(buffer, max); }
    IoCount write(const uint8_t* bytes, size_t n) override { return device_->write(bytes, n); }
    SysError drain() override { return device_->drain(); }
    WaitOutcome waitReceived() override { return device_->waitReceived(); }
    void wake() override { device_->wake(); }
    ModemStatus modemStatus() override { return unit_.cts() ? ModemStatus::CtsOn : ModemStatus::CtsOff; }
    void close() override { device_->close(); }

private:
    std::shared_ptr<SerialDevice> device_;
    const UnitReport& unit_;
};

class UnitCablePorts final : public SerialPorts {
public:
    UnitCablePorts(const std::string& pty, const UnitReport& unit)
        : ports_(PortPaths{{1, pty}}), unit_(unit) {}
    OpenResult open(int n) override {
        OpenResult result = ports_.open(n);
        if (result.device) result.device = std::make_shared<CtsFromUnit>(result.device, unit_);
        return result;
    }
    std::string describe(int n, const DiscoveredPorts& present) const override {
        return ports_.describe(n, present);
    }

private:
    PosixPorts ports_;
    const UnitReport& unit_;
};

// The linked images, the software one cut to its first `bytes` if asked.
class LinkedImages final : public Resources {
public:
    explicit LinkedImages(size_t bytes) : bytes_(bytes) {}
    std::optional<EmbeddedFile> findEmbedded(const std::string& name) override {
        std::optional<EmbeddedFile> file = linkedResources().findEmbedded(name);
        if (file && name == SOFTWARE_NAME && bytes_ != 0 && bytes_ < file->size) file->size = bytes_;
        return file;
    }
    size_t softwareSize() {
        std::optional<EmbeddedFile> file = findEmbedded(SOFTWARE_NAME);
        return file ? file->size : 0;
    }

private:
    size_t bytes_;
};

// The pty's line settings, read through a descriptor of our own on the
// slave (the program holds it with TIOCEXCL, which root passes by).
std::string lineSettingsOf(const std::string& pty) {
    const int fd = open(pty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string("unreadable (") + std::strerror(errno) + ")";
    termios t{};
    const bool read = tcgetattr(fd, &t) == 0;
    close(fd);
    if (!read) return "unreadable";
    const speed_t speed = cfgetospeed(&t);
    const char* baud = speed == B115200 ? "115200" : speed == B57600 ? "57600" : speed == B38400 ? "38400" : "other";
    const tcflag_t size = t.c_cflag & CSIZE;
    std::string s = std::string("baud ") + baud + (size == CS8 ? " cs8" : " not-cs8");
    s += (t.c_cflag & PARENB) != 0 ? " parenb" : " -parenb";
    s += (t.c_cflag & PARODD) != 0 ? " parodd" : " -parodd";
    s += (t.c_cflag & CSTOPB) != 0 ? " cstopb" : " -cstopb";
    s += (t.c_iflag & INPCK) != 0 ? " inpck" : " -inpck";
    return s;
}

// Clicks the guide through to the speed and waits for the image to go in.
class Operator {
public:
    Operator(qt::QtWindow& window, UnitReport& unit, std::string pty, uint32_t speed, size_t bytes,
             double timeScale)
        : window_(window), unit_(unit), pty_(std::move(pty)), speed_(speed), bytes_(bytes),
          timeScale_(timeScale) {
        const double lineSeconds = static_cast<double>(bytes) * 11 / speed / timeScale;
        limit_ = Steady::now() + std::chrono::milliseconds(static_cast<long>(lineSeconds * 1500) + 60000);
    }
    void begin() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(POLL_MS);
    }
    int exitCode() const { return exitCode_; }

private:
    std::string text(int id) const {
        QWidget* widget = window_.control(id);
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
        return {};
    }
    bool heading(const char* start) const { return text(ID_HEADING).starts_with(start); }
    void click(int id) {
        auto* button = qobject_cast<QAbstractButton*>(window_.control(id));
        if (button == nullptr) fail("no button " + std::to_string(id));
        button->click();
        sinceClick_ = Steady::now();
    }
    // One click per page, once it has stood for a moment.
    bool settled() const { return Steady::now() - sinceClick_ > std::chrono::milliseconds(200); }

    void poll() {
        if (Steady::now() > limit_) fail("timed out (heading \"" + text(ID_HEADING) + "\")");
        const int speedButton = speed_ == 115200 ? ID_NEXT : ID_BACK;
        const std::string speedCaption = speed_ == 115200 ? "115 200" : "57 600";
        switch (phase_) {
        case Phase::Guide:
            if (!settled()) return;
            if (heading("STEP 1") && window_.isEnabled(ID_NEXT)) {
                click(ID_NEXT);
            } else if (heading("STEP 2") && window_.isEnabled(ID_NEXT)) {
                click(ID_NEXT);
            } else if (heading("STEP 3") && text(ID_NEXT) == "Software" && window_.isEnabled(ID_NEXT)) {
                click(ID_NEXT);
            } else if (heading("STEP 4 - Downloading the Software") && unit_.picked() == speed_ &&
                       text(speedButton) == speedCaption && window_.isEnabled(speedButton)) {
                // As the operator does: the speed on the unit's display first.
                start_ = Steady::now();
                click(speedButton);
                phase_ = Phase::Streaming;
            }
            return;
        case Phase::Streaming: {
            const double ideal = static_cast<double>(bytes_) * 11 / speed_ / timeScale_;
            if (!lineChecked_ && Steady::now() - start_ > std::chrono::duration<double>(ideal / 2)) {
                lineChecked_ = true;
                const std::string line = lineSettingsOf(pty_);
                // The simulator paces the bytes at the bits the slave's
                // settings give: start, data, a parity bit when parity is
                // asked for (PARENB, or PARODD alone, since a pty cannot
                // keep PARENB), stop.
                const bool parity = line.find(" parenb") != std::string::npos ||
                                    line.find(" parodd") != std::string::npos;
                pacedBits_ = 10 + (parity ? 1 : 0) +
                             (line.find(" cstopb") != std::string::npos ? 1 : 0);
                std::printf("line-mid-stream %s\n", line.c_str());
                std::fflush(stdout);
            }
            // The stream is over once the worker has handed back: the guide
            // leaves the download page for "Please wait" or "Complete".
            const bool handedBack = text(ID_TEXT1).starts_with("Please wait while the readout") ||
                                    heading("Download Complete");
            if (handedBack && handedBackAt_ == Steady::time_point{}) handedBackAt_ = Steady::now();
            if (unit_.lastByteCounted() && unit_.finished() && handedBack) finish();
            return;
        }
        }
    }

    void finish() {
        const double seconds = std::chrono::duration<double>(unit_.lastByteAt() - start_).count();
        const double unitSeconds = seconds * timeScale_;
        std::printf("speed %u\nbytes %zu\ntime-scale %g\nseconds %.3f\nunit-seconds %.3f\n", speed_,
                    bytes_, timeScale_, seconds, unitSeconds);
        std::printf("ideal-unit-seconds %.3f\n", static_cast<double>(bytes_) * 11 / speed_);
        std::printf("efficiency %.4f\n", 100.0 * bytes_ / unitSeconds / (speed_ / 11.0));
        // The unit's clock: its first byte's start bit to its last byte.
        const double byteSeconds = 11.0 / speed_;
        const double unitStream = unit_.finishedAt() - UNIT_IDLE_S - (unit_.receivingAt() - byteSeconds);
        std::printf("unit-stream-seconds %.3f\n", unitStream);
        std::printf("unit-efficiency %.4f\n", 100.0 * bytes_ / unitStream / (speed_ / 11.0));
        std::printf("program-seconds %.3f\n",
                    std::chrono::duration<double>(handedBackAt_ - start_).count() * timeScale_);
        std::printf("paced-bits %d\n", pacedBits_);
        std::printf("paced-efficiency %.4f\n", 100.0 * bytes_ / unitSeconds / (speed_ / double(pacedBits_)));
        const std::string counted = unit_.finishedLine();
        std::printf("unit %s\n", counted.c_str());
        const std::string exact = "finished taking in the data: " + std::to_string(bytes_) + " bytes (0 garbled)";
        exitCode_ = counted == exact ? 0 : 1;
        if (exitCode_ != 0) std::fprintf(stderr, "line_stream_driver: the unit did not take in the image exactly\n");
        std::fflush(stdout);
        timer_.stop();
        window_.endProgram(exitCode_);
    }
    void fail(const std::string& why) {
        std::fprintf(stderr, "line_stream_driver: %s\n", why.c_str());
        exitCode_ = 1;
        timer_.stop();
        window_.endProgram(1);
    }

    enum class Phase { Guide, Streaming };
    qt::QtWindow& window_;
    UnitReport& unit_;
    const std::string pty_;
    const uint32_t speed_;
    const size_t bytes_;
    const double timeScale_;
    Phase phase_ = Phase::Guide;
    Steady::time_point start_, sinceClick_, limit_, handedBackAt_;
    bool lineChecked_ = false;
    int pacedBits_ = 0;
    int exitCode_ = 1;
    QTimer timer_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s SIM_PROGRAM 115200|57600 [BYTES] [TIME_SCALE]\n", argv[0]);
        return 2;
    }
    const std::string simProgram = argv[1];
    const uint32_t speed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const size_t bytes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
    const double timeScale = argc > 4 ? std::strtod(argv[4], nullptr) : 1.0;
    if ((speed != 115200 && speed != 57600) || !(timeScale >= 1)) {
        std::fprintf(stderr, "line_stream_driver: SPEED is 115200 or 57600, TIME_SCALE 1 or more\n");
        return 2;
    }

    // The settings file and the log of a session of our own.
    const char* base = std::getenv("TMPDIR");
    std::string temp = (fs::path(base != nullptr && *base != '\0' ? base : "/tmp") / "orlant-line-stream.XXXXXX").string();
    if (mkdtemp(temp.data()) == nullptr) die("temporary directory");

    UnitReport unit;
    LinkedImages images(bytes);
    const size_t total = images.softwareSize();
    unit.expectBytes(total);
    const std::string pty = unit.start(simProgram, speed, timeScale);
    std::printf("pty %s\n", pty.c_str());
    std::fflush(stdout);

    int exitCode = 1;
    {
        std::FILE* log = std::fopen((fs::path(temp) / "session.log").c_str(), "a");
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        qt::QtWindow window;
        PosixDesktop desktop;
        SettingsFile settings((fs::path(temp) / "settings.ini").string());
        UnitCablePorts ports(pty, unit);
        Shell shell(Services{window, systemClock(), desktop, ports, settings, images});
        if (log != nullptr) shell.log().mirrorTo(log);
        window.attach(&shell, [&shell] { shell.teardown(); });
        shell.start();
        window.show();
        Operator op(window, unit, pty, speed, total, timeScale);
        op.begin();
        window.run();
        exitCode = op.exitCode();
        window.attach(nullptr, {});
    }
    unit.stop();
    if (exitCode != 0) {
        // The session's event log says what the program saw.
        if (std::FILE* log = std::fopen((fs::path(temp) / "session.log").c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, log) != nullptr) std::fputs(line, stderr);
            std::fclose(log);
        }
    }
    std::error_code removed;
    fs::remove_all(temp, removed);
    return exitCode;
}
