/*
 * Sets up and drives the frame fuzzer's session. MakeSessionFolder makes one private temporary
 * folder per process, writes into it the files the sends read, and points TMPDIR at it;
 * SessionFile maps each start to a file in that folder. FrameSession wires the window, link,
 * dispatcher and service transfers together and starts the chosen transfer by pressing its button.
 * After that it takes chunks of unit bytes, ticks and presses, each followed by a window pump, so
 * posted frames reach the dispatcher through onMessage. ButtonOf and StartOf map between starts
 * and button ids, and answerDialogs uses them to queue file answers before a command runs.
 */
#include "frame_session.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/shell.h"
#include "platform/ids.h"

namespace orlant::fuzz {
namespace {

// The files a session sends: what a technician keeps for a unit.
const char* const kNlecText =
    "; NLEC table, channel 1\r\n"
    "0 0.0000\r\n"
    "250 0.0011\r\n"
    "500 0.0018\r\n"
    "750 0.0012\r\n"
    "1000 -0.0004\r\n";
const char* const kBitmapText =
    "/* logo 16 x 8 */\r\n"
    "0x00, 0x00, 0x3C, 0x3C, 0x42, 0x42, 0x81, 0x81,\r\n"
    "0x81, 0x81, 0x42, 0x42, 0x3C, 0x3C, 0x00, 0x00\r\n";
const char* const kSettings =
    "UNITS=MM\r\n"
    "RESOLUTION=0.001\r\n"
    "BACKLIGHT=3\r\n"
    "BEEP=ON\r\n";
const char* const kProgram =
    "PART7\r\n"
    "MEASURE 3\r\n"
    "LIMIT 0.125 0.250\r\n"
    "END\r\n";

// A function-local static, made on first use, so MakeSessionFolder and the exit handler share the
// path.
std::string& Folder() {
    static std::string folder;
    return folder;
}

// Everything in the folder goes with it: the received files and any work
// file a bitmap send left behind when the process ended mid-transfer.
void RemoveFolder() {
    const std::string& folder = Folder();
    if (folder.empty()) return;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // std::remove does not delete a subdirectory, and rmdir below then fails on the
            // non-empty folder.
            if (name != "." && name != "..") std::remove((folder + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

bool Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // The stream's state after the insertion is false when opening or writing failed.
    return static_cast<bool>(out);
}

}  // namespace

std::string MakeSessionFolder() {
    // Later calls return the cached path, so a process fills one folder only once.
    if (!Folder().empty()) return Folder();
    // Files in memory where the system keeps them there: a session opens
    // and writes some for every input.
    const char* base = std::getenv("TMPDIR");
    // TMPDIR when set and non-empty, else /dev/shm when writable, else /tmp. For example, with
    // TMPDIR unset and /dev/shm writable, the pattern becomes /dev/shm/orlant-fuzz-XXXXXX.
    std::string pattern = (base != nullptr && *base != '\0') ? base
                          : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                            : "/tmp";
    pattern += "/orlant-fuzz-XXXXXX";
    // mkdtemp rewrites the X's in place, so the pattern must be a mutable buffer.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    Folder() = pattern;
    // Registered after the path is stored, so the handler finds it, even when a write below fails.
    std::atexit(RemoveFolder);
    const bool made = Write(pattern + "/nlec.txt", kNlecText) &&
                      Write(pattern + "/bitmap.txt", kBitmapText) &&
                      Write(pattern + "/settings.bin", kSettings) &&
                      Write(pattern + "/program.bin", kProgram) &&
                      Write(pattern + "/empty", "");
    if (!made) return {};
    // The bitmap's work files are made in the user's temporary directory.
    ::setenv("TMPDIR", pattern.c_str(), 1);
    return pattern;
}

// Sends read their own file, or the shared empty file when `empty` is set. Receives write a -got
// file and ignore `empty`. Any other start gives an empty path.
std::string SessionFile(const std::string& folder, Start start, bool empty) {
    switch (start) {
    case Start::NlecSend: return folder + (empty ? "/empty" : "/nlec.txt");
    case Start::BitmapSend: return folder + (empty ? "/empty" : "/bitmap.txt");
    case Start::SettingsSend: return folder + (empty ? "/empty" : "/settings.bin");
    case Start::ProgramSend: return folder + (empty ? "/empty" : "/program.bin");
    case Start::NlecReceive: return folder + "/nlec-got.txt";
    case Start::SettingsReceive: return folder + "/settings-got.bin";
    case Start::ProgramReceive: return folder + "/program-got.bin";
    default: return {};
    }
}

namespace {

int ButtonOf(Start start) {
    switch (start) {
    case Start::AwaitAnswer: return ID_SEND_CODE19;
    case Start::NlecSend: return ID_NLEC_SEND_OR_HALT;
    case Start::NlecReceive: return ID_NLEC_RECEIVE;
    case Start::BitmapSend: return ID_SEND_BITMAP;
    case Start::SettingsSend: return ID_SEND_SETTINGS;
    case Start::ProgramSend: return ID_SEND_PROGRAM;
    case Start::SettingsReceive: return ID_RECEIVE_SETTINGS;
    case Start::ProgramReceive: return ID_RECEIVE_PROGRAM;
    default: return 0;
    }
}

// A linear search in which the first start whose button matches wins. For example,
// ID_RECEIVE_PROGRAM gives ProgramReceive, and an unmapped id gives Idle.
Start StartOf(int id) {
    for (int s = 0; s < static_cast<int>(Start::Count); ++s) {
        if (ButtonOf(static_cast<Start>(s)) == id) return static_cast<Start>(s);
    }
    return Start::Idle;
}

}  // namespace

// Bits above 3 are ignored; for example, 0x0C sets only boxesDispatch and boxesTick.
SessionOptions OptionsFromBits(uint8_t bits) {
    SessionOptions options;
    options.trace = (bits & 1) != 0;
    options.emptyFiles = (bits & 2) != 0;
    options.boxesDispatch = (bits & 4) != 0;
    options.boxesTick = (bits & 8) != 0;
    return options;
}

FrameSession::FrameSession(const std::string& folder, Start start, const SessionOptions& options)
    : folder_(folder), emptyFiles_(options.emptyFiles) {
    window_.attach(this);
    port_.set(device_, 1);
    pump_.setTrace(options.trace);
    // The panel's captions, as the shell sets them at start-up.
    for (const Command& command : kCommands) {
        // Only push-style commands get a caption.
        if (command.style == ButtonStyle::Push) controls_.setText(command.id, command.caption);
    }
    if (options.boxesDispatch || options.boxesTick) {
        // Options are captured by value. Each message box can pump posted frames and add a 600 ms
        // tick, which is counted in ticks_.
        window_.onBox = [this, options](const test::BoxCall&) {
            if (options.boxesDispatch) window_.pump();
            if (options.boxesTick) tick(600);
        };
    }
    // Runs last, once the box handler is in place, so boxes opened by the start already use it.
    startWith(start);
}

FrameSession::~FrameSession() { window_.close(); }

TransferServices FrameSession::services() {
    return {window_, log_, controls_, clock_, strip_, state_, desktop_};
}

// Only frame-received messages with a ReceivedFrame payload are counted and dispatched.
void FrameSession::onMessage(const PostedMessage& message) {
    if (message.id != MSG_FRAME_RECEIVED) return;
    if (const auto* frame = message.payload<ReceivedFrame>()) {
        ++dispatched_;
        dispatcher_.dispatch(frame->packet);
    }
}

// ProgramReceive also queues the name for its text prompt ahead of the file answer. Idle and
// AwaitAnswer queue nothing.
void FrameSession::answerDialogs(int id, bool cancel) {
    const Start start = StartOf(id);
    // "Send NLEC" opens its dialog only when nothing runs.
    if (start == Start::Idle || start == Start::AwaitAnswer) return;
    if (start == Start::ProgramReceive) window_.textAnswers.push_back(std::string(kProgramName));
    if (cancel) {
        window_.fileAnswers.push_back(std::nullopt);
    } else {
        window_.fileAnswers.push_back(SessionFile(folder_, start, emptyFiles_));
    }
}

void FrameSession::press(int id, bool cancelDialog) {
    // Clears answers left from an earlier press, so they are not consumed by this one.
    window_.fileAnswers.clear();
    window_.textAnswers.clear();
    if (id == ID_SEND_CODE19) {
        // The code 19 button skips the service command and is given whether a transfer is active.
        SendCode19(link_, state_.context.active != 0);
    } else {
        answerDialogs(id, cancelDialog);
        service_.command(id);
    }
    window_.pump();
}

void FrameSession::startWith(Start start) {
    // ButtonOf gives 0 for Idle, so Idle presses nothing.
    if (start == Start::Idle) return;
    press(ButtonOf(start));
}

void FrameSession::unitSends(const uint8_t* bytes, size_t count) {
    // Completed frames are only posted here; they reach onMessage on the pump that follows.
    link_.receiver().receiveBytes(bytes, count);
    window_.pump();
}

void FrameSession::tick(uint32_t ms) {
    ++ticks_;
    // The clock moves before the window's tick, so the supervisor sees the new time.
    clock_.advance(ms);
    window_.tick();
}

}  // namespace orlant::fuzz
