// The program's entry on Qt: the Qt window, the simulated unit's window
// beside it with --simulate, and the start-up every window program shares
// (services/window_program.h). What the program does is the shell's
// business.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ids.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/signal_watch.h"
#include "platform/qt/startup_probe.h"
#include "qt_program/readout_window.h"
#include "services/front_end_services.h"
#include "services/window_program.h"

namespace {

using namespace orlant;

class QtProgram : public WindowProgram {
public:
    QtProgram(int& argc, char** argv) : argc_(argc), argv_(argv) {}

    void tell(const std::string& text, bool problem) override {
        std::fputs(text.c_str(), problem ? stderr : stdout);
    }
    void note(const std::string& line) override { std::fputs(line.c_str(), stderr); }

    Window* makeWindow() override {
        app_.emplace(argc_, argv_);
        // The program ends when the shell says so, not when a window closes.
        QApplication::setQuitOnLastWindowClosed(false);
        qt::QtWindow& window = window_.emplace();
        if (qt::StartupProbeRequested()) {
            // bench/startup.sh: the time to the first page and the memory once idle.
            window.onFirstPaint([&window] {
                std::fprintf(stderr, "first-paint-ms %ld\n",
                             qt::MillisecondsSinceProcessStart().value_or(-1));
                std::fflush(stderr);
                QTimer::singleShot(1000, &window, [&window] {
                    std::fprintf(stderr, "idle-rss-kb %ld\n", qt::ResidentKilobytes().value_or(-1));
                    std::fflush(stderr);
                    window.endProgram(0);
                });
            });
        }
        return &window;
    }

    void attach(WindowProcedure* procedure, std::function<void()> teardown) override {
        window_->attach(procedure, std::move(teardown));
    }

    void show(FrontEndServices& services) override {
        window_->show();
        readout_ = services.readout();
        if (!readout_) return;
        // Beside the main window, as the unit stands beside the PC.
        readoutWindow_.emplace(*readout_);
        readoutWindow_->move(window_->frameGeometry().right() + 16, window_->frameGeometry().top());
        readoutWindow_->show();
    }

    void tellOnceUp(const std::string& problem) override {
        qt::QtWindow& window = *window_;
        QTimer::singleShot(0, &window, [&window, problem] {
            window.messageBox(problem, WindowTitle, BoxButtons::Ok, BoxIcon::Error, true);
        });
    }

    int run() override {
        // Watched only from here on: during start-up (which may wait in a
        // box) a signal keeps its default action and ends the program at
        // once, as there is no loop yet to end it in order.
        qt::QtWindow& window = *window_;
        qt::SignalWatch signalWatch([&window](int) { window.endProgram(0); });
        return window.run();
    }

private:
    int& argc_;
    char** argv_;
    // Made in this order, taken apart in the reverse: the windows before
    // the application and the simulated unit they show.
    std::optional<QApplication> app_;
    std::optional<qt::QtWindow> window_;
    std::shared_ptr<sim::SimulatedReadout> readout_;
    std::optional<qt::ReadoutWindow> readoutWindow_;
};

}  // namespace

int main(int argc, char** argv) {
    QtProgram program(argc, argv);
    return orlant::RunWindowProgram(std::vector<std::string>(argv + 1, argv + argc), program);
}
