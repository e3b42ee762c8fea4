#include "model/event_log.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <mutex>
#include <thread>

#include "platform/desktop.h"

namespace orlant {

void EventLog::mirrorTo(std::FILE* file, std::function<void()> failed) {
    std::lock_guard<std::mutex> hold(mirrorLock_);
    mirrorFile_.reset(file);
    mirroring_ = file != nullptr;
    mirrorFailed_ = file != nullptr ? std::move(failed) : nullptr;
}

void EventLog::writeMirror(const std::string& text) {
    std::unique_lock<std::mutex> hold(mirrorLock_);
    if (!mirroring_) return;
    // Each step only after the one before it worked, so the error at hand
    // is the first one.
    std::FILE* file = mirrorFile_.get();
    const bool endsLine = !text.empty() && text.back() == '\n';
    const bool written = std::fputs(text.c_str(), file) >= 0 &&
                         (endsLine || std::fputc('\n', file) != EOF) && std::fflush(file) == 0;
    if (written) return;
    // Told once; the lines go on in the window, where they can still be saved.
    mirroring_ = false;
    std::function<void()> failed = std::move(mirrorFailed_);
    mirrorFailed_ = nullptr;
    hold.unlock();
    if (failed) failed();
}

void EventLog::add(const std::string& text, bool batched) {
    lines_.push_back(text);
    ++added_;
    int index = batched ? window_.logAddBatched(text) : window_.logAdd(text);
    if (lines_.size() > static_cast<size_t>(LOG_LIST_MAX_LINES)) {
        lines_.erase(lines_.begin(), lines_.begin() + LOG_LIST_DROP_LINES);
        window_.logRemoveOldest(LOG_LIST_DROP_LINES);
        index -= LOG_LIST_DROP_LINES;
    }
    window_.logSetTop(index);
    writeMirror(text);
}

void EventLog::clear() {
    lines_.clear();
    window_.logReset();
}

void AppendLogLine(EventLog& log, const std::string& text) {
    const std::thread::id caller = std::this_thread::get_id();
    log.window().send([&] {
        // A line sent from another thread may be one of a flood of trace
        // lines, which the window shows in batches; one from the window
        // thread itself shows at once.
        log.add(text, std::this_thread::get_id() != caller);
    });
}

void LogMessage(EventLog& log, const SysError& error, const char* format, ...) {
    char line[LOG_LINE_MAX + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    AppendLogLine(log, line);
    if (!error.isError()) return;
    const std::string& text = error.text();
    if (!text.empty()) AppendLogLine(log, text);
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

void SaveLog(EventLog& log, Desktop& desktop, bool selectedOnly) {
    Window& window = log.window();
    auto temp = desktop.makeTempFile("dvl");
    if (!temp) {
        window.beep();
        return;
    }
    const auto& lines = log.lines();
    auto put = [&](const std::string& line) {
        std::fputs(line.c_str(), temp->file);
        std::fputc('\n', temp->file);
    };
    if (selectedOnly) {
        // The list shows the lines the core keeps, in the same order.
        std::vector<int> chosen = window.logSelection();
        std::sort(chosen.begin(), chosen.end());
        for (int i : chosen) {
            if (i >= 0 && static_cast<size_t>(i) < lines.size()) put(lines[static_cast<size_t>(i)]);
        }
    } else {
        for (const std::string& line : lines) put(line);
    }
    bool written = std::fclose(temp->file) == 0;
    if (!written) window.beep();
    if (desktop.openInTextViewer(temp->path)) return;
    // Without a viewer the operator would see nothing at all: say where the
    // file is, so it can be opened by hand or sent on.
    LogMessage(log, {}, "The log was saved to %s, but no text viewer could be started to show it.",
               temp->path.c_str());
    window.beep();
}

}  // namespace orlant
