#include "model/event_log.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <mutex>
#include <thread>

#include "platform/desktop.h"

namespace orlant {

namespace {
std::mutex mirrorLock;
std::FILE* mirror = nullptr;
std::function<void()> mirrorFailed;

void writeMirror(const std::string& text) {
    std::unique_lock<std::mutex> hold(mirrorLock);
    if (mirror == nullptr) return;
    // Each step only after the one before it worked, so the error at hand
    // is the first one.
    const bool endsLine = !text.empty() && text.back() == '\n';
    const bool written = std::fputs(text.c_str(), mirror) >= 0 &&
                         (endsLine || std::fputc('\n', mirror) != EOF) &&
                         std::fflush(mirror) == 0;
    if (written) return;
    // Told once; the lines go on in the window, where they can still be saved.
    mirror = nullptr;
    std::function<void()> failed = std::move(mirrorFailed);
    mirrorFailed = nullptr;
    hold.unlock();
    if (failed) failed();
}
}  // namespace

void SetLogMirror(std::FILE* file, std::function<void()> failed) {
    std::lock_guard<std::mutex> hold(mirrorLock);
    mirror = file;
    mirrorFailed = file != nullptr ? std::move(failed) : nullptr;
}

void AppendLogLine(Window& window, const std::string& text) {
    const std::thread::id caller = std::this_thread::get_id();
    window.send([&] {
        // A line sent from another thread may be one of a flood of trace
        // lines, which the window shows in batches; one from the window
        // thread itself shows at once.
        const bool fromOtherThread = std::this_thread::get_id() != caller;
        int index = fromOtherThread ? window.logAddBatched(text) : window.logAdd(text);
        if (index >= LOG_LIST_MAX_LINES) {
            window.logRemoveOldest(LOG_LIST_DROP_LINES);
            index -= LOG_LIST_DROP_LINES;
        }
        window.logSetTop(index);
        writeMirror(text);
    });
}

void LogMessage(Window& window, const SysError& error, const char* format, ...) {
    char line[LOG_LINE_MAX + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    AppendLogLine(window, line);
    if (!error.isError()) return;
    std::string text = error.text();
    if (!text.empty()) AppendLogLine(window, text);
}

std::string RenderRawTrace(const uint8_t* bytes, size_t count) {
    static constexpr char HEAD[] = "RAW_DATA: ";
    constexpr size_t HEAD_SIZE = sizeof HEAD - 1;
    constexpr size_t WIDEST = 6;  // "[-128]"
    // Written in place: the receive thread formats one of these for every
    // chunk it drains while the trace is on.
    std::string line(HEAD_SIZE + count * WIDEST, '\0');
    char* out = std::copy_n(HEAD, HEAD_SIZE, line.data());
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 32 && b <= 126) {
            *out++ = static_cast<char>(b);
            continue;
        }
        *out++ = '[';
        out = std::to_chars(out, out + 4, static_cast<int>(static_cast<int8_t>(b))).ptr;
        *out++ = ']';
    }
    line.resize(static_cast<size_t>(out - line.data()));
    return line;
}

std::string RenderEventMask(uint32_t mask) {
    return "WaitCommEvent dwEvtMask: " + std::to_string(static_cast<int32_t>(mask));
}

void SaveLog(Window& window, Desktop& desktop, bool selectedOnly) {
    auto temp = desktop.makeTempFile("dvl");
    if (!temp) {
        window.beep();
        return;
    }
    int count = window.logCount();
    for (int i = 0; i < count; ++i) {
        if (selectedOnly && !window.logIsSelected(i)) continue;
        auto line = window.logLine(i);
        if (!line) continue;
        std::fputs(line->c_str(), temp->file);
        std::fputc('\n', temp->file);
    }
    bool written = std::fclose(temp->file) == 0;
    if (!written) window.beep();
    if (desktop.openInTextViewer(temp->path)) return;
    // Without a viewer the operator would see nothing at all: say where the
    // file is, so it can be opened by hand or sent on.
    LogMessage(window, {}, "The log was saved to %s, but no text viewer could be started to show it.",
               temp->path.c_str());
    window.beep();
}

}  // namespace orlant
