/*
 * Works an operator script on a Qt timer: begin() builds the actions and polls every POLL_MS, and
 * poll() takes them strictly in order, acting only once an action's ready() test has held unbroken
 * for SETTLE_MS. Each wait is timed from the previous action, and a wait longer than
 * actionTimeoutMs_ fails the run. fail() and finish() both stop the timer and end the window's
 * event loop, which is how Program::run() returns. Next to it sit the tools' command-line reader,
 * a scratch directory removed with its contents, and Program, which puts the real window and shell
 * over the simulated ports.
 */
#include "operator_script.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/clock.h"
#include "platform/resources.h"

namespace orlant::shots {

OperatorScript::OperatorScript(std::string tool, qt::QtWindow& window, fs::path out,
                               int actionTimeoutMs)
    : window_(window),
      out_(std::move(out)),
      tool_(std::move(tool)),
      actionTimeoutMs_(actionTimeoutMs) {}

OperatorScript::~OperatorScript() = default;

void OperatorScript::begin() {
    // script() is pure virtual, so it is called here rather than in the constructor, where the
    // derived tool's members would not exist yet.
    script_ = script();
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    // The first action's timeout counts from here.
    sinceAction_.start();
    timer_.start(POLL_MS);
}

void OperatorScript::poll() {
    // After finish() next_ equals the size, so timer ticks still queued do nothing.
    if (next_ >= script_.size()) return;
    const Action& action = script_[next_];
    // One failing look resets holding_, so the settle time starts over: at POLL_MS 20 and
    // SETTLE_MS 200 the test must pass about ten looks in a row.
    if (!action.ready()) {
        holding_ = false;
        // The timeout counts from the previous action, settle time included, not from the last
        // break in holding.
        if (sinceAction_.elapsed() > actionTimeoutMs_) {
            fail("timed out waiting for " + action.awaiting);
        }
        return;
    }
    if (!holding_) {
        holding_ = true;
        held_.start();
    }
    if (held_.elapsed() < SETTLE_MS) return;
    holding_ = false;
    // next_ moves on before act(): an act that calls fail() leaves next_ at the size, and failed_
    // then keeps the line below from finishing a second time with 0.
    ++next_;
    sinceAction_.restart();
    action.act();
    if (next_ == script_.size() && !failed_) finish(0);
}

void OperatorScript::fail(const std::string& why) {
    failed_ = true;
    std::fprintf(stderr, "%s: %s (%s)\n", tool_.c_str(), why.c_str(), situation().c_str());
    // Called before finish() so a tool can still look at the window while it is up.
    onFailure();
    finish(1);
}

void OperatorScript::finish(int code) {
    timer_.stop();
    next_ = script_.size();
    window_.endProgram(code);
}

std::string OperatorScript::text(int id) const {
    QWidget* widget = window_.control(id);
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
    return {};
}

bool OperatorScript::save(const QPixmap& picture, const std::string& name) {
    const fs::path file = out_ / name;
    // A null pixmap counts as a failed write, and either failure ends the run through fail().
    if (picture.isNull() || !picture.save(QString::fromStdString(file.string()), "PNG")) {
        fail("cannot write " + file.string());
        return false;
    }
    std::printf("%s: wrote %s\n", tool_.c_str(), file.c_str());
    return true;
}

bool OperatorScript::shoot(QWidget& widget, const std::string& name) {
    return save(widget.grab(), name);
}

int readCommandLine(int argc, char** argv, const std::string& tool, double defaultScale,
                    const std::function<bool(double)>& allowed, const char* rule,
                    CommandLine& into) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [TIME_SCALE]\n", argv[0]);
        return 2;
    }
    into.out = argv[1];
    // An unreadable TIME_SCALE reads as 0, which `allowed` then judges.
    into.timeScale = argc > 2 ? std::strtod(argv[2], nullptr) : defaultScale;
    if (!allowed(into.timeScale)) {
        std::fprintf(stderr, "%s: TIME_SCALE must be %s\n", tool.c_str(), rule);
        return 2;
    }
    std::error_code made;
    fs::create_directories(into.out, made);
    if (made) {
        std::fprintf(stderr, "%s: %s: %s\n", tool.c_str(), into.out.c_str(),
                     made.message().c_str());
        return 1;
    }
    return 0;
}

ScratchDir::ScratchDir(const std::string& tool, const std::string& stem) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        (fs::path(base != nullptr && *base != '\0' ? base : "/tmp") / (stem + ".XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable string that
    // path_ is taken from afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror((tool + ": temporary directory").c_str());
        std::exit(1);
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code removed;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, removed);
}

Program::Program(std::shared_ptr<sim::SimulatedReadout> unit, const fs::path& dir)
    : settings_((dir / "settings.ini").string()),
      ports_(std::move(unit)),
      shell_(Services{window_, systemClock(), desktop_, ports_, settings_, linkedResources()}) {}

void Program::start() {
    window_.attach(&shell_, [this] { shell_.teardown(); });
    shell_.start();
    window_.show();
}

int Program::run(OperatorScript& script) {
    script.begin();
    int exitCode = window_.run();
    window_.attach(nullptr, {});
    // A failed script makes the exit code 1 whatever the window returned.
    if (script.failed()) exitCode = 1;
    return exitCode;
}

}  // namespace orlant::shots
