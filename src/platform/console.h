// The console orlant-cli runs in: whether the operator is at a terminal,
// what the operator types while the program runs on, and the requests to
// end the program (Ctrl-C, the terminal going away, the system's request).
//
// Each back end folder defines these once (src/platform/posix/console.cpp,
// .../win32/console.cpp); the command-line front end names no system call.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orlant {

// What asked the program to end.
enum class Interrupt {
    None,
    CtrlC,      // the operator: SIGINT, or Ctrl-C / Ctrl-Break on Windows
    HangUp,     // the terminal went away: SIGHUP (an SSH session dropped), or
                // the console window closed on Windows
    Terminate,  // the system or another program: SIGTERM, or logoff or
                // shutdown on Windows
};

// From now on each of those asks for a clean stop instead of ending the
// program at once: InterruptRequested() says which came first. Reads of the
// terminal are not restarted, so a wait for the operator's answer ends too.
// Output that has nowhere to go any more (a pipe whose reader is gone)
// fails as a write instead of ending the program, so the stop can finish.
void WatchInterrupts();
Interrupt InterruptRequested();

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

// The program's arguments after its own name, in UTF-8 as every text inside
// the program. On Windows they are taken from the system's own (UTF-16)
// command line, so a file name outside the ANSI code page arrives whole;
// `argv` is what main() got, used where the system's are those.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes `text` (UTF-8) to `to` (stdout or stderr), flushed. A Windows
// console is handed the characters (its code page holds few of them); a
// file, a pipe or a terminal elsewhere gets the UTF-8 bytes as they are.
void WriteText(std::FILE* to, const std::string& text);

}  // namespace orlant
