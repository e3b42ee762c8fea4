// What the picture-taking tools share (guide_screenshots.cpp and
// service_screenshots.cpp): the real main window and shell, put together as
// the program does, over the simulated readout, worked by an operator script.
//
// Principles of operation: one action at a time. Each action waits (on a
// timer, never blocking the event loop) until the window and the unit show
// what the operator waits for, lets that hold for a moment so the queued
// repaint has run, and then acts: takes a picture, clicks a button, answers
// a dialog or works the unit. A wait that lasts too long stops the run with
// a message instead of making a wrong picture. Each tool writes only its
// own script and says what helps explain a failure.
#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "platform/posix/posix_desktop.h"
#include "platform/posix/settings_file.h"
#include "platform/qt/qt_window.h"
#include "sim/sim_serial.h"

class QWidget;

namespace orlant::shots {

namespace fs = std::filesystem;

// How often the script looks at the window.
constexpr int POLL_MS = 20;
// How long what the operator waits for must hold before the action: the
// window applies a change from a queued repaint, the bar follows the next
// tick.
constexpr int SETTLE_MS = 200;

struct Action {
    std::string awaiting;  // what the operator waits for, in words
    std::function<bool()> ready;
    std::function<void()> act;
};

class OperatorScript {
public:
    // `tool` starts each line the script prints; the pictures go to `out`;
    // an action whose wait lasts longer than `actionTimeoutMs` stops the run.
    OperatorScript(std::string tool, qt::QtWindow& window, fs::path out, int actionTimeoutMs);
    virtual ~OperatorScript();
    OperatorScript(const OperatorScript&) = delete;
    OperatorScript& operator=(const OperatorScript&) = delete;

    // Makes the script and starts working through it; at its end (or a
    // failure) the program ends.
    void begin();
    bool failed() const { return failed_; }

protected:
    virtual std::vector<Action> script() = 0;
    // What the window shows that helps explain a failure, printed in
    // brackets after the reason.
    virtual std::string situation() const = 0;
    // More to say or do when the run fails, before the program ends.
    virtual void onFailure() {}

    // Stops the run: says why, and ends the program with exit code 1.
    void fail(const std::string& why);
    // The text of a label or button of the window; empty for other controls.
    std::string text(int id) const;
    // Writes `picture` as OUTPUT_DIR/name; false (the run failed) when it
    // cannot.
    bool save(const QPixmap& picture, const std::string& name);
    bool shoot(QWidget& widget, const std::string& name);
    const std::string& tool() const { return tool_; }

    qt::QtWindow& window_;
    const fs::path out_;

private:
    void poll();
    void finish(int code);

    const std::string tool_;
    const int actionTimeoutMs_;
    std::vector<Action> script_;
    size_t next_ = 0;
    QTimer timer_;
    QElapsedTimer sinceAction_, held_;
    bool holding_ = false;
    bool failed_ = false;
};

// The command line every tool takes: OUTPUT_DIR [TIME_SCALE].
struct CommandLine {
    fs::path out;
    double timeScale = 1;
};

// Reads the command line and makes OUTPUT_DIR. TIME_SCALE, when given, must
// pass `allowed`, which `rule` puts in words ("a number above 0"). Returns 0,
// or the exit code after saying what is wrong: 2 for a usage error, 1 when
// the directory cannot be made.
int readCommandLine(int argc, char** argv, const std::string& tool, double defaultScale,
                    const std::function<bool(double)>& allowed, const char* rule,
                    CommandLine& into);

// A temporary directory of the tool's own, named after `stem`, removed with
// everything in it when this goes. The program's settings file lives there,
// so the user's remembered port stays untouched. Ends the tool (exit 1) when
// it cannot be made.
class ScratchDir {
public:
    ScratchDir(const std::string& tool, const std::string& stem);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The program as it starts: its main window and shell over the simulated
// unit's ports, with its settings file in `dir`. Made once the
// QApplication is.
class Program {
public:
    Program(std::shared_ptr<sim::SimulatedReadout> unit, const fs::path& dir);

    // Hands the window to the shell, starts it and shows the window.
    void start();
    // Runs the program with `script` at work until it ends; the exit code,
    // 1 when the script failed.
    int run(OperatorScript& script);

    qt::QtWindow& window() { return window_; }
    Shell& shell() { return shell_; }

private:
    qt::QtWindow window_;
    PosixDesktop desktop_;
    SettingsFile settings_;
    sim::SimSerialPorts ports_;
    Shell shell_;
};

}  // namespace orlant::shots
