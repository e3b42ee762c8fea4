// The Windows program's entry: the dialog window and the start-up every
// window program shares (services/window_program.h). What the program does
// is the shell's business.
//
// A window program has no console of its own: --help, --version and a
// mistaken command line are written to the console it was started from,
// or shown in a box when there is none.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "platform/console.h"
#include "platform/ids.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_window.h"
#include "services/window_program.h"

#include <windows.h>

namespace {

// Points stdout and stderr at the console of the process that started this
// one, unless they already lead somewhere (a file, a pipe). False when
// there is neither.
bool ReachConsole() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const bool outUsable = out != nullptr && out != INVALID_HANDLE_VALUE;
    const bool errUsable = err != nullptr && err != INVALID_HANDLE_VALUE;
    if (outUsable && errUsable) return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return outUsable || errUsable;
    if (!outUsable) std::freopen("CONOUT$", "w", stdout);
    if (!errUsable) std::freopen("CONOUT$", "w", stderr);
    return true;
}

// Says `text` where the operator will read it: the console, else a box.
void Tell(const std::string& text, bool problem) {
    if (ReachConsole()) {
        orlant::WriteText(problem ? stderr : stdout, text);
        return;
    }
    MessageBoxW(nullptr, orlant::win32::Widen(text).c_str(),
                orlant::win32::Widen(orlant::ProgramName).c_str(),
                MB_OK | (problem ? MB_ICONERROR : MB_ICONINFORMATION));
}

using namespace orlant;

class Win32Program : public WindowProgram {
public:
    void tell(const std::string& text, bool problem) override { Tell(text, problem); }
    void note(const std::string& line) override {
        if (ReachConsole()) WriteText(stderr, line);
    }

    Window* makeWindow() override {
        win32::Win32Window& window = window_.emplace(GetModuleHandleW(nullptr));
        if (window.created()) return &window;
        // The program ends without a window: say why, not only with its code.
        Tell(std::string(ProgramName) + ": cannot make the program's window: " +
                 window.creationProblem() + "\n",
             true);
        return nullptr;
    }
    void attach(WindowProcedure* procedure, std::function<void()> teardown) override {
        window_->attach(procedure, std::move(teardown));
    }
    void show(FrontEndServices&) override { window_->show(); }
    void tellOnceUp(const std::string& problem) override {
        window_->messageBox(problem, WindowTitle, BoxButtons::Ok, BoxIcon::Error, true);
    }
    int run() override { return window_->run(); }

private:
    std::optional<win32::Win32Window> window_;
};

}  // namespace

int main(int argc, char** argv) {
    Win32Program program;
    return orlant::RunWindowProgram(ProgramArguments(argc, argv), program);
}
