// The start-up every window program goes through, whichever back end draws
// its window: read the command line, open the log file, put the window, the
// services and the core's shell together, run until the shell ends the
// program, and take it apart again. What differs between the back ends
// (where a text is said, how the window is made and shown) is theirs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace orlant {

class FrontEndServices;

// A window program's back end, as the start-up uses it.
class WindowProgram {
public:
    virtual ~WindowProgram() = default;

    // Says `text` (the help, the version, a mistaken command line) where
    // the operator will read it; `problem` when it is a complaint.
    virtual void tell(const std::string& text, bool problem) = 0;
    // Writes a line about the log file to the console, if there is one.
    virtual void note(const std::string& line) = 0;
    // Makes the program's window; null when it cannot be made.
    virtual Window* makeWindow() = 0;
    // Hands the window's events to `procedure` (null: to none); `teardown`
    // runs when the window is going away.
    virtual void attach(WindowProcedure* procedure, std::function<void()> teardown) = 0;
    // Shows the window, and whatever the back end shows beside it for the
    // program's `services`.
    virtual void show(FrontEndServices& services) = 0;
    // Says `problem` in a box once the window is up, as the program runs on.
    virtual void tellOnceUp(const std::string& problem) = 0;
    // Runs the loop until the shell ends the program; returns the exit code.
    virtual int run() = 0;
};

// Runs a window program over `program` with the command line `args`
// (without the program's name). Returns the program's exit code.
int RunWindowProgram(const std::vector<std::string>& args, WindowProgram& program);

}  // namespace orlant
