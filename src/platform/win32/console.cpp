// The console on Windows: the console control handler for Ctrl-C and the
// console's other end events, the console modes for "is it a terminal",
// and the console's input records for what the operator types while the
// program runs on.
#include "platform/console.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/win32/wide_text.h"

namespace orlant {

namespace {

// The first event that asked for the stop; None while none has.
std::atomic<Interrupt> firstEvent{Interrupt::None};

// The system ends the program as soon as the handler of a closed console,
// a logoff or a shutdown returns (and after about 5 s in any case). The
// handler waits here so that the main thread can stop the operation and
// write its last lines and record first; the program's own end ends the
// wait.
constexpr DWORD END_EVENT_GRACE_MS = 10000;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    Interrupt kind = Interrupt::None;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: kind = Interrupt::CtrlC; break;
    case CTRL_CLOSE_EVENT: kind = Interrupt::HangUp; break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: kind = Interrupt::Terminate; break;
    default: return FALSE;
    }
    Interrupt none = Interrupt::None;
    firstEvent.compare_exchange_strong(none, kind);
    if (kind != Interrupt::CtrlC) Sleep(END_EVENT_GRACE_MS);
    return TRUE;
}

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// A pipe or a file in place of the console: whatever is there now.
TypedInput takeFromStream(HANDLE in, std::string& text) {
    DWORD available = 0;
    if (PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) {
        if (available == 0) return TypedInput::Nothing;
    } else if (GetLastError() == ERROR_BROKEN_PIPE) {
        return TypedInput::Ended;
    }
    char buffer[128];
    DWORD got = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr) || got == 0) return TypedInput::Ended;
    text.append(buffer, got);
    return TypedInput::Some;
}

}  // namespace

void WatchInterrupts() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

Interrupt InterruptRequested() { return firstEvent; }

bool StdinIsTerminal() { return isConsole(STD_INPUT_HANDLE); }

bool StderrIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

// The console's line editing would hold the program in ReadConsole until
// Enter; the key presses are taken one by one instead, and echoed here.
TypedInput TakeTypedInput(std::string& text) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!isConsole(STD_INPUT_HANDLE)) return takeFromStream(in, text);
    TypedInput result = TypedInput::Nothing;
    for (;;) {
        DWORD pending = 0;
        if (!GetNumberOfConsoleInputEvents(in, &pending)) return TypedInput::Ended;
        if (pending == 0) return result;
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &record, 1, &got)) return TypedInput::Ended;
        if (got == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
        if (c == L'\r' || c == L'\n') {
            text += '\n';
            std::fputs("\r\n", stderr);
        } else if (c == L'\b') {
            if (text.empty() || text.back() == '\n') continue;
            // The whole of the last character, however many bytes it took.
            do {
                text.pop_back();
            } while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80);
            std::fputs("\b \b", stderr);
        } else if (c >= L' ' && (c < 0xD800 || c > 0xDFFF)) {
            // What the program reads is the answer to a question (y or n),
            // so a character beyond the first plane (two records) is left out.
            const std::string typed = win32::Narrow(std::wstring(1, c));
            text += typed;
            std::fputs(typed.c_str(), stderr);
        } else {
            continue;
        }
        std::fflush(stderr);
        result = TypedInput::Some;
    }
}

// The command line as the system holds it (UTF-16), split by
// CommandLineToArgvW, whose rules for quotes and backslashes are the C
// runtime's; `argv` (the ANSI code page's rendering, a character outside it
// turned into '?') only when the system cannot split it.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                        : std::vector<std::string>();
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(win32::Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

void WriteText(std::FILE* to, const std::string& text) {
    const DWORD which = to == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    if ((to != stdout && to != stderr) || !isConsole(which)) {
        std::fputs(text.c_str(), to);
        std::fflush(to);
        return;
    }
    // What the stream holds goes first, so that the order stays.
    std::fflush(to);
    const std::wstring wide = win32::Widen(text);
    HANDLE console = GetStdHandle(which);
    size_t done = 0;
    while (done < wide.size()) {
        DWORD put = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
        if (!WriteConsoleW(console, wide.data() + done, ask, &put, nullptr) || put == 0) break;
        done += put;
    }
}

}  // namespace orlant
