// The console orlant-cli runs in: whether the operator is at a terminal,
// what the operator types while the program runs on, and Ctrl-C.
//
// Each back end folder defines these once (src/platform/posix/console.cpp,
// .../win32/console.cpp); the command-line front end names no system call.
#pragma once

#include <string>

namespace orlant {

// From now on Ctrl-C (and the system's request to end the program) asks
// for a clean stop: InterruptRequested() says so from then on. Reads of the
// terminal are not restarted, so a wait for the operator's answer ends too.
void WatchInterrupts();
bool InterruptRequested();

// Whether standard input comes from, and standard error goes to, a terminal
// the operator sits at (not a file or a pipe).
bool StdinIsTerminal();
bool StderrIsTerminal();

enum class TypedInput {
    Nothing,  // nothing new has been typed
    Some,     // `text` got more; a line ends with '\n'
    Ended,    // the input is closed: there will be no more
};

// Takes what the operator has typed so far onto `text`, without waiting.
TypedInput TakeTypedInput(std::string& text);

}  // namespace orlant
