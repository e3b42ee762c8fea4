#include "support/soak.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>

#include "app/shell.h"
#include "guide/image_stream.h"
#include "platform/ids.h"
#include "sim/frame_peer.h"
#include "transfers/service_transfers.h"
#include "sim/sim_readout.h"
#include "sim/sim_serial.h"
#include "sim/unit_files.h"
#include "support/scaled_clock.h"
#include "support/scoped_env.h"
#include "support/sim_program.h"
#include "support/test_files.h"

namespace orlant::test {
namespace {

using Bytes = std::vector<uint8_t>;

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Where two byte strings differ: sizes, and the first few differing bytes.
std::string Difference(const std::string& got, const std::string& wanted) {
    std::string text = std::to_string(got.size()) + " bytes for " + std::to_string(wanted.size());
    int shown = 0;
    for (size_t i = 0; i < std::min(got.size(), wanted.size()) && shown < 8; ++i) {
        if (got[i] == wanted[i]) continue;
        char at[48];
        std::snprintf(at, sizeof at, "%s[%zu] %02X for %02X", shown == 0 ? "; " : ", ", i,
                      static_cast<uint8_t>(got[i]), static_cast<uint8_t>(wanted[i]));
        text += at;
        ++shown;
    }
    return text;
}

// Entries of a directory of /proc; the descriptor that reads /proc/self/fd
// is among them, the same on every count.
size_t EntriesOf(const char* dir) {
    std::error_code error;
    size_t n = 0;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        ++n;
    }
    return n;
}

std::string OutcomeName(TransferOutcome outcome) {
    switch (outcome) {
    case TransferOutcome::None: return "none";
    case TransferOutcome::Running: return "running";
    case TransferOutcome::Completed: return "completed";
    case TransferOutcome::Failed: return "failed";
    case TransferOutcome::Refused: return "refused";
    case TransferOutcome::Halted: return "halted";
    case TransferOutcome::RetryLimit: return "retry limit";
    default: return "outcome " + std::to_string(static_cast<int>(outcome));
    }
}

// The unit's table as a fetch writes it: each line it hands out with CR LF.
std::string FetchedTable(const std::string& table) {
    std::string text;
    for (const std::string& line : sim::NlecLines(table, sim::FramePeer::PAYLOAD_MAX)) {
        text += line + "\r\n";
    }
    return text;
}

// File sizes, small ones most: a 128-byte chunk and its answer, about 150
// bytes on the line, get through a line that spoils 1.5 % of the bytes only
// one try in ten, so the larger files mostly end with the retry limit.
constexpr size_t FILE_SIZES[] = {0, 1, 2, 5, 10, 16, 30, 50, 64, 100, 127, 128, 129, 200, 300};
constexpr size_t NLEC_LINES[] = {0, 1, 2, 3, 4, 6, 8};
constexpr size_t BITMAP_BYTES[] = {0, 1, 4, 16, 32, 64, 100, 128, 200};
constexpr size_t STREAM_BYTES[] = {1, 10, 100, 1000, 5000, 20000};
// At 38 400 sent, 115 200 heard: three garbled bytes for every byte.
constexpr uint64_t STREAM_GARBLE = sim::SPEED_115200 / FRAME_BAUD;

// What a transfer's end did to the bytes.
struct Judged {
    std::string wrong;  // what is wrong; empty when nothing is
    // Completed, but with other bytes than it should have: what the unit
    // keeps (a send) or the file fetched (a fetch), and what was wanted.
    bool different = false;
    std::string got, wanted;
};

Judged Fetched(bool completed, const std::string& path, const std::string& expected,
               const char* what) {
    Judged j;
    if (!completed) return j;
    j.got = ReadFile(path);
    j.wanted = expected;
    if (j.got != j.wanted) {
        j.different = true;
        j.wrong = std::string("completed, but the file fetched is not the unit's ") + what + ": " +
                  Difference(j.got, j.wanted);
    }
    return j;
}

// The damage a 16-bit additive checksum cannot see: bytes of one frame
// altered so that their changes add up to nothing (or to a change of the
// frame's id, which no one reads). It shows as a file of the right size
// whose differences all lie within what one frame carries (one chunk of
// `chunk` bytes; with `chunk` 0, one line of a table); after a send the
// unit has compared its byte sum too, so that sum is the same. Anything
// else that completed with other bytes is the program's fault.
bool ChecksumBlindSpot(const std::string& got, const std::string& wanted, size_t chunk, bool send) {
    if (got.size() != wanted.size()) return false;
    size_t first = got.size();
    size_t last = 0;
    int64_t change = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == wanted[i]) continue;
        first = std::min(first, i);
        last = i;
        change += static_cast<uint8_t>(got[i]) - static_cast<uint8_t>(wanted[i]);
    }
    if (first == got.size()) return false;
    const bool oneFrame = chunk != 0 ? first / chunk == last / chunk
                                     : wanted.find('\n', first) >= last;
    return oneFrame && (!send || change % 65536 == 0);
}

// One service transfer: the button, the file the dialog answers with, the
// program name the prompt answers with, and how to judge the end.
struct Plan {
    SoakKind kind = SoakKind::NlecSend;
    int command = 0;
    std::string path;
    std::string prompt;
    std::string what;  // its size, for naming it
    bool send = true;
    // The file bytes each frame carries: chunks of this size, or (0) a line.
    size_t chunk = FILE_CHUNK_MAX;
    // Given whether it completed, judges the bytes.
    std::function<Judged(bool completed)> check;
};

// Both directions of the line damaged alike, repeatably.
sim::FaultSettings LineFaults(const SoakOptions& options) {
    sim::FaultSettings faults;
    faults.toUnit.corruptPerMillion = options.corruptPerMillion;
    faults.toUnit.dropPerMillion = options.dropPerMillion;
    faults.fromUnit = faults.toUnit;
    faults.seed = options.seed;
    return faults;
}

class SoakRig {
public:
    explicit SoakRig(const SoakOptions& options)
        : options_(options), program_(options.scale, LineFaults(options)), random_(options.seed) {
        std::string pattern = (std::filesystem::temp_directory_path() / "orlant-soak-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern + "/";
        // The program's own temporary files (a bitmap's work file) go to a
        // folder of the soak's, which is looked at after every transfer.
        if (!dir_.empty() && std::filesystem::create_directory(dir_ + "tmp")) {
            tmpdir_.emplace("TMPDIR", dir_ + "tmp");
        }
        if (options.trace) program_.shell->pump().setTrace(true);
        lastTick_ = program_.clock.tickMs();
    }
    ~SoakRig() {
        tmpdir_.reset();
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

    SoakResult run() {
        SoakResult result;
        result_ = &result;
        if (dir_.empty()) {
            result.problems.push_back("no temporary directory for the soak's files");
            return result;
        }
        const auto start = std::chrono::steady_clock::now();
        const uint32_t programStart = program_.clock.tickMs();
        // Every transfer closes its file when it ends (a bitmap's work file
        // goes then too), so the program holds no transfer file after any
        // transfer, as after the first, and the counts compare like with
        // like.
        constexpr SoakKind SERVICES[] = {SoakKind::NlecSend,   SoakKind::SettingsSend,
                                         SoakKind::ProgramSend, SoakKind::BitmapSend,
                                         SoakKind::SettingsGet, SoakKind::ProgramGet,
                                         SoakKind::NlecGet};
        const int total = options_.perKind * static_cast<int>(std::size(SERVICES)) + options_.streams;
        int streamsDone = 0;
        for (int round = 0; round < options_.perKind; ++round) {
            for (SoakKind kind : SERVICES) {
                runService(plan(kind));
                after(total);
            }
            // The streams spread evenly over the rounds.
            while (streamsDone < options_.streams &&
                   (streamsDone + 1) * options_.perKind <= (round + 1) * (options_.streams + 1)) {
                runStream();
                ++streamsDone;
                after(total);
            }
        }
        for (; streamsDone < options_.streams; ++streamsDone) {
            runStream();
            after(total);
        }
        result.atEnd = MeasureProcess();
        result.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.programSeconds = (program_.clock.tickMs() - programStart) / 1000.0;
        const sim::ReadoutView unit = program_.readout->view();
        result.toUnit = unit.faultsToUnit;
        result.fromUnit = unit.faultsFromUnit;
        return result;
    }

private:
    void after(int total) {
        // Once a transfer has ended, none of its temporary files is left.
        std::error_code error;
        for (std::filesystem::directory_iterator it(dir_ + "tmp", error), end; !error && it != end;
             it.increment(error)) {
            problem("transfer " + std::to_string(number_ + 1) + " left " +
                    it->path().filename().string() + " in the temporary folder");
            std::filesystem::remove(it->path(), error);
        }
        ++number_;
        if (number_ == 1) result_->afterFirst = MeasureProcess();
        if (options_.progress) options_.progress(number_, total);
    }

    void problem(const std::string& text) { result_->problems.push_back(text); }

    std::string label(SoakKind kind, const std::string& what) const {
        return "transfer " + std::to_string(number_ + 1) + " (" + SoakKindName(kind) + ", " + what +
               ", seed " + std::to_string(options_.seed) + ")";
    }

    // Pumps the window and gives it its 100 ms ticks in the program's time
    // until `done()` holds; false once the program's time since `since`
    // passes the bound.
    // Posted messages go first, as a window's timer message comes only
    // when nothing else is queued: a frame already received is handled
    // before a tick can call it late.
    bool runUntil(const std::function<bool()>& done, uint32_t since) {
        const auto tickDue = [&] {
            return program_.clock.tickMs() - lastTick_ >= static_cast<uint32_t>(TICK_MS);
        };
        while (!done()) {
            if (program_.clock.tickMs() - since > options_.boundMs) return false;
            if (program_.window.pump() > 0) continue;
            if (tickDue()) {
                lastTick_ = program_.clock.tickMs();
                program_.window.tick();
                continue;
            }
            program_.window.pumpUntil([&] { return done() || tickDue(); }, 2);
        }
        return true;
    }

    // The log cleared as the operator's "Clear" does, and the window
    // double's records dropped with their memory.
    void freshRecords() {
        program_.shell->log().clear();
        std::vector<std::string>().swap(program_.window.calls);
        std::vector<BoxCall>().swap(program_.window.boxes);
        std::vector<uint32_t>().swap(program_.window.stripPositions);
        std::vector<std::string>().swap(program_.window.stripTexts);
    }

    // The transfer's log, when the raw trace is on.
    std::string traceText() const {
        if (!options_.trace) return {};
        std::string text;
        for (const std::string& line : program_.shell->log().lines()) text += "\n    " + line;
        return text;
    }

    size_t pick(const size_t* sizes, size_t n) {
        return sizes[std::uniform_int_distribution<size_t>(0, n - 1)(random_)];
    }
    Bytes randomBytes(size_t n) {
        Bytes bytes(n);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random_());
        return bytes;
    }

    // A send's verdict on the unit's copy: the file sent once it completed;
    // after a failure the one it kept before, or the one sent when only the
    // unit's last answer was lost.
    static Judged judgeSend(bool completed, const std::string& now, const std::string& before,
                            const std::string& sent) {
        Judged j;
        if (completed && now != sent) {
            j.different = true;
            j.got = now;
            j.wanted = sent;
            j.wrong = "completed, but the unit keeps other bytes than were sent: " + Difference(now, sent);
        }
        if (!completed && now != before && now != sent) {
            j.wrong = "failed, and the unit keeps neither its old copy nor the one sent: " +
                      Difference(now, sent);
        }
        return j;
    }

    Plan plan(SoakKind kind) {
        Plan p;
        p.kind = kind;
        const sim::UnitFiles unit = program_.readout->files();
        switch (kind) {
        case SoakKind::NlecSend: {
            const size_t lines = pick(NLEC_LINES, std::size(NLEC_LINES));
            std::string text;
            for (size_t i = 0; i < lines; ++i) {
                char line[64];
                std::snprintf(line, sizeof line, "%zu %u.%03u %u.%03u\r\n", i,
                              static_cast<unsigned>(random_() % 100), static_cast<unsigned>(random_() % 1000),
                              static_cast<unsigned>(random_() % 10), static_cast<unsigned>(random_() % 1000));
                text += line;
            }
            std::string table;  // as the unit keeps it: LF line ends
            for (char c : text)
                if (c != '\r') table += c;
            p.command = ID_NLEC_SEND_OR_HALT;
            p.path = dir_ + "table-out.txt";
            WriteFile(p.path, text);
            p.what = std::to_string(lines) + " lines";
            p.chunk = 0;
            p.check = [this, before = unit.nlec, table](bool completed) {
                return judgeSend(completed, program_.readout->files().nlec, before, table);
            };
            break;
        }
        case SoakKind::NlecGet: {
            p.command = ID_NLEC_RECEIVE;
            p.path = dir_ + "table-in.txt";
            const std::string expected = FetchedTable(unit.nlec);
            p.what = std::to_string(sim::NlecLines(unit.nlec, sim::FramePeer::PAYLOAD_MAX).size()) +
                     " lines";
            p.send = false;
            p.chunk = 0;
            p.check = [path = p.path, expected](bool completed) {
                return Fetched(completed, path, expected, "table");
            };
            break;
        }
        case SoakKind::SettingsSend:
        case SoakKind::BitmapSend: {
            const bool bitmap = kind == SoakKind::BitmapSend;
            const Bytes bytes = randomBytes(bitmap ? pick(BITMAP_BYTES, std::size(BITMAP_BYTES))
                                                   : pick(FILE_SIZES, std::size(FILE_SIZES)));
            p.command = bitmap ? ID_SEND_BITMAP : ID_SEND_SETTINGS;
            p.path = dir_ + (bitmap ? "bitmap.txt" : "settings-out.bin");
            if (bitmap) {
                // The hexadecimal text the unit's tools write, 8 values a line.
                std::string text;
                for (size_t i = 0; i < bytes.size(); ++i) {
                    char value[8];
                    std::snprintf(value, sizeof value, "0x%02x,", bytes[i]);
                    text += value;
                    text += (i % 8 == 7 || i + 1 == bytes.size()) ? "\r\n" : " ";
                }
                WriteFile(p.path, text);
            } else {
                WriteFile(p.path, AsText(bytes));
            }
            p.what = std::to_string(bytes.size()) + " bytes";
            p.check = [this, bitmap, before = AsText(bitmap ? unit.bitmap : unit.settings),
                       sent = AsText(bytes)](bool completed) {
                const sim::UnitFiles now = program_.readout->files();
                return judgeSend(completed, AsText(bitmap ? now.bitmap : now.settings), before, sent);
            };
            break;
        }
        case SoakKind::SettingsGet: {
            p.command = ID_RECEIVE_SETTINGS;
            p.path = dir_ + "settings-in.bin";
            p.what = std::to_string(unit.settings.size()) + " bytes";
            p.send = false;
            p.check = [path = p.path, expected = AsText(unit.settings)](bool completed) {
                return Fetched(completed, path, expected, "settings");
            };
            break;
        }
        case SoakKind::ProgramSend: {
            const std::string name = "SOAK" + std::to_string(random_() % 4);
            const std::string sent =
                name + "\n" + AsText(randomBytes(pick(FILE_SIZES, std::size(FILE_SIZES))));
            p.command = ID_SEND_PROGRAM;
            p.path = dir_ + "program-out.bin";
            WriteFile(p.path, sent);
            p.what = name + ", " + std::to_string(sent.size()) + " bytes";
            const auto held = unit.programs.find(name);
            const std::string before = held == unit.programs.end() ? std::string() : AsText(held->second);
            p.check = [this, name, before, sent](bool completed) {
                const sim::UnitFiles now = program_.readout->files();
                const auto it = now.programs.find(name);
                return judgeSend(completed, it == now.programs.end() ? std::string() : AsText(it->second),
                                 before, sent);
            };
            break;
        }
        case SoakKind::ProgramGet: {
            // One of the programs the unit holds, whatever was sent before.
            auto it = unit.programs.begin();
            std::advance(it, static_cast<std::ptrdiff_t>(random_() % unit.programs.size()));
            p.command = ID_RECEIVE_PROGRAM;
            p.path = dir_ + "program-in.bin";
            p.prompt = it->first;
            p.what = it->first + ", " + std::to_string(it->second.size()) + " bytes";
            p.send = false;
            p.check = [path = p.path, expected = AsText(it->second)](bool completed) {
                return Fetched(completed, path, expected, "program");
            };
            break;
        }
        case SoakKind::Stream: break;
        }
        return p;
    }

    // The words that tell the operator how a failed transfer of `kind` ended.
    static std::vector<std::string> reportsOf(SoakKind kind, TransferOutcome outcome) {
        const bool nlec = kind == SoakKind::NlecSend || kind == SoakKind::NlecGet;
        if (outcome == TransferOutcome::RetryLimit) {
            return {nlec ? "Nlec transfer failure. Retry count exceeded."
                         : "Binary Test transfer failure. Retry count exceeded."};
        }
        switch (kind) {
        case SoakKind::NlecSend: return {"Nlec Checksum Failure.", "NLEC Transfer error."};
        case SoakKind::SettingsSend:
        case SoakKind::SettingsGet: return {"Settings transfer failure."};
        case SoakKind::ProgramSend:
        case SoakKind::ProgramGet: return {"Program transfer failure."};
        case SoakKind::BitmapSend: return {"Bitmap transfer failure."};
        default: return {};
        }
    }

    void runService(const Plan& p) {
        SoakKindFigures& figures = result_->kinds[static_cast<size_t>(p.kind)];
        ++figures.run;
        const std::string name = label(p.kind, p.what);
        freshRecords();
        program_.window.fileAnswers = {p.path};
        program_.window.textAnswers.clear();
        if (!p.prompt.empty()) program_.window.textAnswers = {p.prompt};
        const TransferContext& c = program_.shell->transfers().context;
        const sim::ReadoutView before = program_.readout->view();
        const struct {
            uint64_t toUnit, fromUnit;
        } corruptedBefore{before.faultsToUnit.corrupted, before.faultsFromUnit.corrupted};
        const uint32_t start = program_.clock.tickMs();
        program_.shell->onCommand(p.command);
        if (c.active == 0) {
            problem(name + " did not start");
            return;
        }
        if (!runUntil([&] { return c.active == 0; }, start)) {
            problem(name + " did not end within " + std::to_string(options_.boundMs / 1000) +
                    " s of the program's time (a hang), after " + std::to_string(c.retryCount) +
                    " resends" + traceText());
            program_.shell->onCommand(p.command);  // its "Stop Transfer"
            runUntil([&] { return c.active == 0; }, program_.clock.tickMs());
            return;
        }
        figures.resends += c.retryCount;
        const bool completed = c.outcome == TransferOutcome::Completed;
        if (completed) {
            ++figures.completed;
        } else if (c.outcome == TransferOutcome::Failed || c.outcome == TransferOutcome::RetryLimit) {
            ++figures.failed;
            std::string said;
            for (const std::string& text : reportsOf(p.kind, c.outcome))
                if (HasLine(program_.shell->log().lines(), text)) said = text;
            if (said.empty()) {
                problem(name + " ended as " + OutcomeName(c.outcome) + " without its report" +
                        traceText());
            } else {
                ++figures.reports[said];
            }
        } else {
            problem(name + " ended as " + OutcomeName(c.outcome) + traceText());
            return;
        }
        const Judged judged = p.check(completed);
        if (judged.wrong.empty()) return;
        // Damage the protocol cannot see, on a line that did damage bytes in
        // the direction the file went: counted and named, not the program's
        // fault. Anything else is.
        const sim::ReadoutView unit = program_.readout->view();
        const uint64_t corrupted = p.send ? unit.faultsToUnit.corrupted - corruptedBefore.toUnit
                                          : unit.faultsFromUnit.corrupted - corruptedBefore.fromUnit;
        if (judged.different && corrupted >= 2 &&
            ChecksumBlindSpot(judged.got, judged.wanted, p.chunk, p.send)) {
            ++figures.undetected;
            result_->undetected.push_back(name + ": " + judged.wrong);
            return;
        }
        problem(name + ": " + judged.wrong + traceText());
    }

    // The operator's hands on the unit, then the program's ticks until the
    // unit is in `state`.
    bool unitReaches(sim::UnitState state) {
        return runUntil([&] { return program_.readout->view().state == state; }, program_.clock.tickMs());
    }

    void runStream() {
        SoakKindFigures& figures = result_->kinds[static_cast<size_t>(SoakKind::Stream)];
        ++figures.run;
        const size_t size = pick(STREAM_BYTES, std::size(STREAM_BYTES));
        const std::string name = label(SoakKind::Stream, std::to_string(size) + " bytes");
        // ENTER with "C" held: back into the bootloader menu, "1" for 115 200.
        program_.readout->setHoldC(true);
        program_.readout->pressEnter();
        if (!unitReaches(sim::UnitState::Menu)) {
            problem(name + ": the unit did not come into its menu");
            return;
        }
        program_.readout->setHoldC(false);
        program_.readout->pressKey('1');
        program_.resources.set(SOFTWARE_IMAGE, size);
        freshRecords();
        DownloadState& download = program_.shell->download();
        download.guide.step = STEP_CONNECT_CABLE;  // the end of the stream moves it on
        const uint64_t lostBefore = program_.readout->view().faultsToUnit.dropped;
        const uint32_t start = program_.clock.tickMs();
        program_.shell->onCommand(ID_STREAM_38400);
        const bool ended = runUntil(
            [&] {
                return download.rawBusy == 0 && program_.window.pendingPosts() == 0 &&
                       (download.guide.step != STEP_CONNECT_CABLE || !program_.window.boxes.empty());
            },
            start);
        if (!ended) {
            problem(name + " did not end within " + std::to_string(options_.boundMs / 1000) +
                    " s of the program's time (a hang)");
        } else if (!program_.window.boxes.empty()) {
            ++figures.failed;
            ++figures.reports[program_.window.boxes.back().text];
        } else if (!HasLine(program_.shell->log().lines(), "Done loading.")) {
            problem(name + " ended without \"Done loading.\"");
        } else {
            ++figures.completed;
            const sim::ReadoutView unit = program_.readout->view();
            const uint64_t lost = unit.faultsToUnit.dropped - lostBefore;
            if (unit.counts.good != 0 || unit.counts.garbage != STREAM_GARBLE * (size - lost)) {
                problem(name + ": the unit counted " + std::to_string(unit.counts.garbage) +
                        " garbled and " + std::to_string(unit.counts.good) + " good bytes, not " +
                        std::to_string(STREAM_GARBLE * (size - lost)) + " garbled (" +
                        std::to_string(lost) + " lost on the line)");
            }
            if (download.reportedImageSize != static_cast<int32_t>(size)) {
                problem(name + ": the program reports " + std::to_string(download.reportedImageSize) +
                        " bytes sent");
            }
        }
        // ENTER: back to normal operation for the service transfers.
        program_.readout->pressEnter();
        if (!unitReaches(sim::UnitState::Normal)) problem(name + ": the unit did not restart");
    }

    const SoakOptions& options_;
    SimProgram program_;
    std::mt19937_64 random_;
    std::string dir_;
    std::optional<ScopedEnv> tmpdir_;
    uint32_t lastTick_ = 0;
    int number_ = 0;
    SoakResult* result_ = nullptr;
};

}  // namespace

const char* SoakKindName(SoakKind kind) {
    switch (kind) {
    case SoakKind::NlecSend: return "NLEC send";
    case SoakKind::NlecGet: return "NLEC get";
    case SoakKind::SettingsSend: return "settings send";
    case SoakKind::SettingsGet: return "settings get";
    case SoakKind::ProgramSend: return "program send";
    case SoakKind::ProgramGet: return "program get";
    case SoakKind::BitmapSend: return "bitmap send";
    case SoakKind::Stream: return "stream 38 400";
    }
    return "?";
}

ProcessFigures MeasureProcess() {
    ProcessFigures figures;
    figures.fds = EntriesOf("/proc/self/fd");
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code unreadable;
        const auto target = std::filesystem::read_symlink(it->path(), unreadable);
        figures.fdTargets.push_back(it->path().filename().string() + " -> " + target.string());
    }
    figures.threads = EntriesOf("/proc/self/task");
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    if (statm >> pages >> resident) {
        figures.residentKiB = resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) / 1024;
    }
    return figures;
}

SoakResult RunSoak(const SoakOptions& options) {
    SoakRig rig(options);
    return rig.run();
}

}  // namespace orlant::test
