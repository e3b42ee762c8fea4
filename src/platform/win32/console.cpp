// The console on Windows: the console control handler for Ctrl-C and the
// console's other end events, the console modes for "is it a terminal",
// and the console's input records for what the operator types while the
// program runs on.
#include "platform/console.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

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
        if (!ReadConsoleInputA(in, &record, 1, &got)) return TypedInput::Ended;
        if (got == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const char c = record.Event.KeyEvent.uChar.AsciiChar;
        if (c == '\r' || c == '\n') {
            text += '\n';
            std::fputs("\r\n", stderr);
        } else if (c == '\b') {
            if (text.empty() || text.back() == '\n') continue;
            text.pop_back();
            std::fputs("\b \b", stderr);
        } else if (static_cast<unsigned char>(c) >= ' ') {
            text += c;
            std::fputc(c, stderr);
        } else {
            continue;
        }
        std::fflush(stderr);
        result = TypedInput::Some;
    }
}

}  // namespace orlant
