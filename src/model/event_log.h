// The event log: plain text lines in the order the window thread takes
// them, added from any thread. The core keeps the lines (the newest
// LOG_LIST_MAX_LINES); the window shows them. Lines can be mirrored to a
// file as they are added, so a technician can send a session's log to
// support; the file gets every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/timing.h"
#include "platform/window.h"

namespace orlant {

class Desktop;

class EventLog {
public:
    explicit EventLog(Window& window) : window_(window) {}
    Window& window() { return window_; }

    // Mirrors every line added from now on to `file`, which the log keeps
    // and closes when it ends (null stops the mirror). The first line the
    // file does not take (a full disk) stops the mirror, and `failed` runs
    // once, straight after the failed write, so the system's error is still
    // at hand for the back end to read. It runs on the thread that wrote the
    // line (the window thread) with the mirror released, so it may add a
    // line of its own to the log.
    void mirrorTo(std::FILE* file, std::function<void()> failed = {});

    // Window thread. Adds the line to the lines and the list, dropping the
    // oldest LOG_LIST_DROP_LINES once there are too many, and mirrors it.
    // `batched`: the list may show it a moment later (a line from another
    // thread, possibly one of a flood of trace lines).
    void add(const std::string& text, bool batched);
    // Window thread.
    void clear();
    const std::deque<std::string>& lines() const { return lines_; }
    // How many lines were ever added, the dropped and cleared ones too.
    uint64_t added() const { return added_; }

private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    void writeMirror(const std::string& text);

    Window& window_;
    std::deque<std::string> lines_;
    uint64_t added_ = 0;
    std::mutex mirrorLock_;
    std::unique_ptr<std::FILE, CloseFile> mirrorFile_;
    bool mirroring_ = false;  // a file that has taken every line so far
    std::function<void()> mirrorFailed_;
};

// Adds `text` as a new line and scrolls the list to it. Any thread.
void AppendLogLine(EventLog& log, const std::string& text);

// Formats a line printf-style and adds it; a failure adds its text (the
// system's words, or the program's reason) as a second line. Any thread.
// The formats are the C library's of C99 (%zu, %lld), which the standard
// library's vsnprintf takes on every platform; "gnu_printf" checks them so,
// where plain "printf" would check a Windows build against the older
// Microsoft formats. clang knows no "gnu_printf" and checks C99 formats
// under "printf".
#if defined(__clang__)
#define ORLANT_LOG_FORMAT printf
#else
#define ORLANT_LOG_FORMAT gnu_printf
#endif
void LogMessage(EventLog& log, const SysError& error, const char* format, ...)
    __attribute__((format(ORLANT_LOG_FORMAT, 3, 4)));

// "RAW_DATA: " and the bytes: printable ones as themselves, the others as
// [n] with n taken as a signed byte.
std::string RenderRawTrace(const uint8_t* bytes, size_t count);
// "WaitCommEvent dwEvtMask: n".
std::string RenderEventMask(uint32_t mask);

// Writes every line (or only those the operator selected in the list) to a
// new private temporary file and opens it in the text viewer. Beeps when no
// file can be made; when no viewer starts, logs where the file is. Window
// thread.
void SaveLog(EventLog& log, Desktop& desktop, bool selectedOnly);

}  // namespace orlant
