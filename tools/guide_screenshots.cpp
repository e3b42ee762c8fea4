// Takes pictures of the download guide's eight pages for docs/guide, the way
// an operator meets them: the real main window and shell, put together as
// the program does, over the simulated readout, with the linked images.
//
// Principles of operation: an operator script (operator_script.h), one
// action at a time. Each action waits until the window and the unit show
// what the operator waits for, and then acts: takes a picture, clicks a
// guide button, or works the unit's power switch and keys. The waits check
// the page's heading, texts and button states, so a page that does not look
// as it should stops the run with a message instead of making a wrong picture.
//
// The unit's time runs TIME_SCALE times faster than real time, so the
// software image (two megabytes, minutes at 115 200 baud) goes in seconds.
// The settings file lives in a temporary directory.
//
//   orlant-guide-screenshots OUTPUT_DIR [TIME_SCALE]
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "operator_script.h"
#include "platform/clock.h"
#include "platform/ids.h"
#include "platform/qt/qt_window.h"
#include "qt_program/readout_window.h"
#include "sim/sim_serial.h"

namespace {

using namespace orlant;
using shots::Action;
namespace fs = std::filesystem;

constexpr const char* TOOL = "guide_screenshots";
constexpr int ACTION_TIMEOUT_MS = 60000;
constexpr double DEFAULT_TIME_SCALE = 100;
// A download page is taken once this share of the image has gone out.
constexpr double SHOT_PROGRESS = 0.4;

class Operator : public shots::OperatorScript {
public:
    Operator(qt::QtWindow& window, qt::ReadoutWindow& unitWindow, Shell& shell,
             sim::SimulatedReadout& unit, fs::path out)
        : OperatorScript(TOOL, window, std::move(out), ACTION_TIMEOUT_MS),
          unitWindow_(unitWindow),
          shell_(shell),
          unit_(unit) {}

private:
    std::vector<Action> script() override;

    std::string situation() const override {
        return "guide at step " + std::to_string(shell_.download().guide.step) + ", heading \"" +
               text(ID_HEADING) + "\"";
    }

    DownloadState& download() { return shell_.download(); }
    const LineMonitor& line() const { return shell_.line(); }
    bool at(int32_t step) { return download().guide.step == step; }
    bool enabled(int id) const { return window_.isEnabled(id); }
    bool visible(int id) const {
        QWidget* widget = window_.control(id);
        return widget != nullptr && widget->isVisible();
    }
    bool unitIn(sim::UnitState s) { return unit_.view().state == s; }
    bool streamedShare(double share) {
        return download().rawBusy != 0 &&
               window_.stripPos() >=
                   static_cast<uint32_t>(share * download().reportedImageSize / 1000);
    }

    // Page 8 asks the operator to compare two numbers: they must agree.
    bool checkCount() {
        const sim::ReadoutView view = unit_.view();
        const std::string number = std::to_string(download().reportedImageSize);
        const std::string shown = view.display.empty() ? "" : view.display.back();
        const bool pageSays = text(ID_TEXT1).find("(" + number + ")") != std::string::npos;
        const bool unitSays = shown == "Received (" + number + ")";
        const bool clean = view.counts.good == static_cast<uint64_t>(download().reportedImageSize) &&
                           view.counts.garbage == 0;
        if (!pageSays || !unitSays || !clean) {
            fail("page 8 reports " + number + " bytes, the unit shows \"" + shown + "\" (" +
                 std::to_string(view.counts.garbage) + " garbled)");
            return false;
        }
        std::printf("guide_screenshots: page 8 reports %s bytes, the unit shows \"%s\"\n",
                    number.c_str(), shown.c_str());
        return true;
    }

    qt::ReadoutWindow& unitWindow_;
    Shell& shell_;
    sim::SimulatedReadout& unit_;
};

std::vector<Action> Operator::script() {
    const auto next = [this] { shell_.onCommand(ID_NEXT); };
    const auto back = [this] { shell_.onCommand(ID_BACK); };
    return {
        // The software image at 115 200: pages 1 to 8 in order.
        {"page 1 with the port open and the unit off",
         [this] {
             return at(STEP_CONNECT_CABLE) && line().state() == LINE_NO_UNIT &&
                    enabled(ID_NEXT) &&
                    text(ID_PROMPT) == "When the cable is connected, press NEXT" &&
                    visible(ID_COM1);
         },
         [=, this] {
             shoot(window_, "page-1.png");
             next();
         }},
        {"page 2",
         [this] {
             return at(STEP_READY_UNIT) && text(ID_HEADING) == "STEP 2 - Readying the Orlant" &&
                    enabled(ID_BACK) && !visible(ID_COM1);
         },
         [this] {
             shoot(window_, "page-2.png");
             unit_.setHoldC(true);
             unit_.setPower(true);
         }},
        {"the unit's bootloader menu", [this] { return unitIn(sim::UnitState::Menu); },
         [=, this] {
             unit_.setHoldC(false);
             next();
         }},
        {"page 3",
         [this] {
             return at(STEP_CHOOSE_IMAGE) && text(ID_BACK) == "Bootloader" &&
                    text(ID_TEXT1).starts_with("On the Orlant select 115 200");
         },
         [=, this] {
             shoot(window_, "page-3.png");
             unit_.pressKey('1');
             next();  // "Software"
         }},
        {"page 4 with the unit ready",
         [this] {
             return at(STEP_CHOOSE_SPEED) && line().state() == LINE_UNIT_READY &&
                    text(ID_HEADING) == "STEP 4 - Downloading the Software" && enabled(ID_NEXT) &&
                    text(ID_NEXT) == "115 200";
         },
         [=, this] {
             shoot(window_, "page-4.png");
             next();  // "115 200"
         }},
        {"page 6 part way through the download",
         [this] {
             return at(STEP_DOWNLOAD_115200) && !enabled(ID_NEXT) && streamedShare(SHOT_PROGRESS);
         },
         [this] { shoot(window_, "page-6.png"); }},
        {"page 7",
         [this] {
             return at(STEP_FINISHING) && !visible(ID_NEXT) &&
                    text(ID_TEXT1) == "Please wait while the readout finishes receiving the data.";
         },
         [this] { shoot(window_, "page-7.png"); }},
        {"page 8", [this] { return at(STEP_COMPLETE) && text(ID_HEADING) == "Download Complete"; },
         [=, this] {
             if (!checkCount()) return;
             shoot(window_, "page-8.png");
             unitWindow_.refresh();
             shoot(unitWindow_, "simulated-readout.png");
             back();
         }},
        // Again at the slower speed, as page 3 now advises: the unit still
        // shows its count, so page 4 waits until it is back in its menu.
        {"page 3 advising 57 600",
         [this] {
             return at(STEP_CHOOSE_IMAGE) &&
                    text(ID_TEXT1) ==
                        "If the download failed at 115 200, use the slower 57 600 "
                        "transfer speed.";
         },
         next},
        {"page 4 waiting for the unit",
         [this] {
             return at(STEP_CHOOSE_SPEED) && text(ID_TEXT1) == "Please wait ..." &&
                    !enabled(ID_BACK);
         },
         [this] {
             shoot(window_, "page-4-waiting.png");
             unit_.setHoldC(true);
             unit_.pressEnter();
         }},
        {"the unit's bootloader menu again", [this] { return unitIn(sim::UnitState::Menu); },
         [this] {
             unit_.setHoldC(false);
             unit_.pressKey('2');
         }},
        {"page 4 with the unit ready at 57 600",
         [this] { return at(STEP_CHOOSE_SPEED) && enabled(ID_BACK) && text(ID_BACK) == "57 600"; },
         back},
        {"page 5 part way through the download",
         [this] {
             return at(STEP_DOWNLOAD_57600) && !enabled(ID_BACK) && streamedShare(SHOT_PROGRESS);
         },
         [this] { shoot(window_, "page-5.png"); }},
        {"page 8 after the download at 57 600", [this] { return at(STEP_COMPLETE); },
         [this] { (void)checkCount(); }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    shots::CommandLine line;
    if (const int code = shots::readCommandLine(
            argc, argv, TOOL, DEFAULT_TIME_SCALE, [](double scale) { return scale >= 1; },
            "a number from 1 up", line)) {
        return code;
    }
    const shots::ScratchDir temp(TOOL, "orlant-guide-shots");

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    sim::ReadoutSettings unitSettings;
    // Sped up, a short pause in the writer's thread is seconds of the
    // unit's time: the unit must not take it for the end of the image.
    unitSettings.finishIdleUs = 100 * sim::US_PER_S;
    auto unit =
        std::make_shared<sim::SimulatedReadout>(systemClock(), line.timeScale, unitSettings);
    shots::Program program(unit, temp.path());
    qt::ReadoutWindow unitWindow(*unit);

    program.start();
    qt::QtWindow& window = program.window();
    unitWindow.move(window.frameGeometry().right() + 16, window.frameGeometry().top());
    unitWindow.show();

    Operator op(window, unitWindow, program.shell(), *unit, line.out);
    return program.run(op);
}
