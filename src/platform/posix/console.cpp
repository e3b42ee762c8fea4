// The console on a POSIX system: signals, isatty() and a poll() of stdin.
#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace orlant {

namespace {

volatile std::sig_atomic_t interruptedFlag = 0;

void onInterrupt(int) { interruptedFlag = 1; }

}  // namespace

void WatchInterrupts() {
    // No SA_RESTART, so a read of the terminal's answer ends too.
    struct sigaction action{};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested() { return interruptedFlag != 0; }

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

}  // namespace orlant
