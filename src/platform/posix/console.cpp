// The console on a POSIX system: signals, isatty() and a poll() of stdin.
#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace orlant {

namespace {

// The first signal that asked for the stop; 0 while none has. A dropped SSH
// session may bring SIGHUP twice (the kernel's, then the shell's): the
// first one counts, and neither ends the program before its stop is done.
volatile std::sig_atomic_t firstSignal = 0;

void onInterrupt(int signal) {
    if (firstSignal == 0) firstSignal = signal;
}

}  // namespace

void WatchInterrupts() {
    // No SA_RESTART, so a read of the terminal's answer ends too.
    struct sigaction action{};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal, &action, nullptr);
    // Once the terminal or a pipe reader is gone, the last lines and the
    // record find no reader; that must not end the program mid-stop.
    std::signal(SIGPIPE, SIG_IGN);
}

Interrupt InterruptRequested() {
    switch (firstSignal) {
    case 0: return Interrupt::None;
    case SIGHUP: return Interrupt::HangUp;
    case SIGTERM: return Interrupt::Terminate;
    default: return Interrupt::CtrlC;
    }
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

TypedInput TakeTypedInput(std::string& text) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) return TypedInput::Nothing;
    char buffer[128];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return TypedInput::Ended;
    text.append(buffer, static_cast<size_t>(n));
    return TypedInput::Some;
}

// The bytes the system passed are the names as they are.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void WriteText(std::FILE* to, const std::string& text) {
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

}  // namespace orlant
