// Takes pictures of the service panel at work for docs/service: a settings
// file going to the unit, the box that reports its end, and the log after
// the NLEC table has been fetched. The real main window and shell, put
// together as the program does, over the simulated readout, switched on in
// normal operation before the program starts.
//
// Principles of operation: an operator script (operator_script.h), as in
// guide_screenshots.cpp. One action at a time; each waits until the window
// shows what the operator waits for, and then acts. A service
// button is clicked from a queued call, never from inside the script's own
// timer: the file dialog it opens runs a nested event loop, and the script
// has to keep running in it to answer the dialog. The dialogs and boxes are
// Qt's own widgets (no native dialogs), found as the active modal widget and
// answered the way an operator would: a file chosen, OK pressed.
//
// The unit runs at real time by default (TIME_SCALE 1): the 64 KiB settings
// file takes about twenty seconds at 38 400 baud, long enough for a picture
// part way with the elapsed time counting. The files live in a temporary
// directory, with the program's settings file.
//
//   orlant-service-screenshots OUTPUT_DIR [TIME_SCALE]
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "operator_script.h"
#include "platform/clock.h"
#include "platform/ids.h"
#include "platform/qt/qt_window.h"
#include "sim/sim_serial.h"

namespace {

using namespace orlant;
using shots::Action;
namespace fs = std::filesystem;

constexpr const char* TOOL = "service_screenshots";
constexpr int ACTION_TIMEOUT_MS = 120000;
constexpr double DEFAULT_TIME_SCALE = 1;
constexpr size_t SETTINGS_BYTES = 64 * 1024;
// The sending picture is taken once this share of the file has gone out.
constexpr double SHOT_PROGRESS = 0.45;

constexpr const char* SETTINGS_DONE = "Transfer of settings sucessfully completed.";
constexpr const char* NLEC_DONE = "NLEC Transfer completed in ";

fs::path SettingsPath(const fs::path& dir) { return dir / "SETTINGS.TXT"; }

// A believable settings text of the unit's kind, exactly SETTINGS_BYTES
// long, written where the file dialog will find it. Empty when it cannot be
// written.
sim::FileBytes MakeSettingsFile(const fs::path& dir) {
    std::string text = "UNITS=MM\r\nRESOLUTION=0.001\r\nBACKLIGHT=3\r\nBEEP=ON\r\n";
    for (int channel = 1; text.size() < SETTINGS_BYTES; ++channel) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "CHANNEL%04d.GAIN=1.%03d\r\nCHANNEL%04d.OFFSET=%d\r\n"
                      "CHANNEL%04d.LIMITS=-0.250,0.250\r\n",
                      channel, (channel * 37) % 1000, channel, (channel * 13) % 200 - 100, channel);
        text += line;
    }
    text.resize(SETTINGS_BYTES - 2, ';');
    text += "\r\n";
    const fs::path file = SettingsPath(dir);
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "service_screenshots: cannot write %s\n", file.c_str());
        return {};
    }
    return sim::FileBytes(text.begin(), text.end());
}

class Operator : public shots::OperatorScript {
public:
    Operator(qt::QtWindow& window, Shell& shell, sim::SimulatedReadout& unit, fs::path out,
             fs::path files, sim::FileBytes settings)
        : OperatorScript(TOOL, window, std::move(out), ACTION_TIMEOUT_MS),
          shell_(shell),
          unit_(unit),
          files_(std::move(files)),
          settings_(std::move(settings)) {}

private:
    std::vector<Action> script() override;

    std::string situation() const override {
        return "status line \"" + text(ID_STATUS_LINE) + "\"";
    }
    void onFailure() override {
        for (int i = 0; i < window_.logCount(); ++i) {
            std::fprintf(stderr, "service_screenshots: log: %s\n",
                         window_.logLine(i).value_or("").c_str());
        }
        // A box or dialog left open would hold the program's end up.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            std::fprintf(stderr, "service_screenshots: open: %s \"%s\"\n",
                         modal->metaObject()->className(),
                         modal->windowTitle().toStdString().c_str());
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        }
    }

    bool running() const { return shell_.transfers().context.active != 0; }
    bool logHas(const std::string& start) const {
        for (int i = window_.logCount() - 1; i >= 0; --i) {
            if (window_.logLine(i).value_or("").starts_with(start)) return true;
        }
        return false;
    }

    // The operator presses a service button. Queued: the dialog it opens
    // must not run inside this script's timer, which answers the dialog.
    void press(int id) {
        auto* button = qobject_cast<QAbstractButton*>(window_.control(id));
        if (button == nullptr || !button->isVisible() || !button->isEnabled()) {
            fail("no button " + std::to_string(id) + " to press");
            return;
        }
        QTimer::singleShot(0, button, [button] { button->click(); });
    }

    // The file dialog the program has open, in the mode given.
    static QFileDialog* fileDialog(QFileDialog::AcceptMode mode) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || dialog->acceptMode() != mode)
            return nullptr;
        return dialog;
    }
    void chooseFile(QFileDialog::AcceptMode mode, const fs::path& file) {
        QFileDialog* dialog = fileDialog(mode);
        if (dialog == nullptr) {
            fail("the file dialog went away");
            return;
        }
        // Typed into the name field, as the operator would: selectFile()
        // leaves the field alone while it has the focus.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) {
            fail("the file dialog has no name field");
            return;
        }
        dialog->setDirectory(QString::fromStdString(file.parent_path().string()));
        name->setText(QString::fromStdString(file.string()));
        // Through QDialog: QFileDialog keeps its override protected.
        static_cast<QDialog*>(dialog)->accept();
    }

    // The box the program shows, when its text starts with `start`.
    static QMessageBox* box(const std::string& start) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return nullptr;
        if (!box->text().toStdString().starts_with(start)) return nullptr;
        return box;
    }
    void pressOk(const std::string& start) {
        QMessageBox* shown = box(start);
        if (shown == nullptr) {
            fail("the box went away");
            return;
        }
        QAbstractButton* ok = shown->button(QMessageBox::Ok);
        if (ok == nullptr) {
            fail("the box has no OK");
            return;
        }
        ok->click();
    }

    void shoot(const std::string& name) { OperatorScript::shoot(window_, name); }

    // The window with the box over it where Qt placed it, as a screen shows
    // them. The offscreen platform draws no window frames, so the box gets a
    // plain one here: a border and a title strip with the caption the
    // program gave it.
    void shootWithBox(QWidget& over, const std::string& name) {
        const QPixmap under = window_.grab();
        const QPixmap content = over.grab();
        const QFontMetrics metrics(over.font());
        const int titleHeight = metrics.height() + 8;
        // The frame: the title strip above the box's own area, a pixel of
        // border all round.
        QRect frame(
            over.geometry().topLeft() - window_.geometry().topLeft() - QPoint(1, titleHeight + 1),
            content.size() + QSize(2, titleHeight + 2));
        // Wholly inside the picture, however the platform placed it.
        frame.moveLeft(std::clamp(frame.left(), 0, std::max(0, under.width() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), 0, std::max(0, under.height() - frame.height())));
        const QRect title(frame.left() + 1, frame.top() + 1, frame.width() - 2, titleHeight);
        const QPoint contentAt(frame.left() + 1, title.bottom() + 1);

        QPixmap picture = under;
        {
            QPainter painter(&picture);
            painter.fillRect(frame.translated(3, 3), QColor(0, 0, 0, 50));
            painter.fillRect(frame, QColor(0x70, 0x70, 0x70));
            painter.fillRect(title, QColor(0xdd, 0xe3, 0xea));
            painter.setFont(over.font());
            painter.setPen(Qt::black);
            const QRect words = title.adjusted(8, 0, -8, 0);
            painter.drawText(words, Qt::AlignVCenter | Qt::AlignLeft,
                             metrics.elidedText(over.windowTitle(), Qt::ElideRight, words.width()));
            painter.drawPixmap(contentAt, content);
        }
        save(picture, name);
    }

    bool settingsKept() {
        const sim::UnitFiles kept = unit_.files();
        if (kept.settings != settings_) {
            fail("the unit keeps " + std::to_string(kept.settings.size()) +
                 " bytes of settings, not the file sent");
            return false;
        }
        return true;
    }
    bool nlecFetched() {
        std::ifstream in(nlecFile(), std::ios::binary);
        const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The program writes the table as a DOS text: CR LF line ends.
        std::string table;
        for (char c : unit_.files().nlec) {
            if (c == '\n') table += '\r';
            table += c;
        }
        if (got != table) {
            fail("the fetched NLEC file differs from the unit's table");
            return false;
        }
        return true;
    }

    fs::path settingsFile() const { return SettingsPath(files_); }
    fs::path nlecFile() const { return files_ / "NLEC.TXT"; }

    Shell& shell_;
    sim::SimulatedReadout& unit_;
    const fs::path files_;
    const sim::FileBytes settings_;
};

std::vector<Action> Operator::script() {
    return {
        {"the window with the service panel and the port open",
         [this] {
             return window_.servicePanelShown() && !running() &&
                    logHas("Device Com1 opened successfully.") &&
                    text(ID_SEND_SETTINGS) == "Send Settings";
         },
         [this] { press(ID_SEND_SETTINGS); }},
        {"the file dialog of \"Send Settings\"",
         [] { return fileDialog(QFileDialog::AcceptOpen) != nullptr; },
         [this] { chooseFile(QFileDialog::AcceptOpen, settingsFile()); }},
        {"the settings part way, the elapsed time counting",
         [this] {
             const uint32_t part = static_cast<uint32_t>(SHOT_PROGRESS * SETTINGS_BYTES);
             return running() && text(ID_SEND_SETTINGS) == "Stop Transfer" &&
                    shell_.strip().exists() && window_.stripPos() >= part &&
                    text(ID_STATUS_LINE).starts_with("Elapsed Time: ") &&
                    !text(ID_STATUS_LINE).starts_with("Elapsed Time: 0 ");
         },
         [this] { shoot("service-sending.png"); }},
        {"the box saying the settings went", [] { return box(SETTINGS_DONE) != nullptr; },
         [this] {
             if (!settingsKept()) return;
             shootWithBox(*box(SETTINGS_DONE), "service-done.png");
             pressOk(SETTINGS_DONE);
         }},
        {"the settings transfer ended",
         [this] {
             return QApplication::activeModalWidget() == nullptr && !running() &&
                    text(ID_SEND_SETTINGS) == "Send Settings";
         },
         [this] { press(ID_NLEC_RECEIVE); }},
        {"the file dialog of \"Get NLEC\"",
         [] { return fileDialog(QFileDialog::AcceptSave) != nullptr; },
         [this] { chooseFile(QFileDialog::AcceptSave, nlecFile()); }},
        {"the box saying the NLEC table came", [] { return box(NLEC_DONE) != nullptr; },
         [this] {
             if (nlecFetched()) pressOk(NLEC_DONE);
         }},
        {"the log after \"Get NLEC\"",
         [this] {
             return QApplication::activeModalWidget() == nullptr && !running() &&
                    text(ID_NLEC_RECEIVE) == "Get NLEC" && logHas(NLEC_DONE);
         },
         [this] { shoot("service-log.png"); }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    shots::CommandLine line;
    if (const int code = shots::readCommandLine(
            argc, argv, TOOL, DEFAULT_TIME_SCALE, [](double scale) { return scale > 0; },
            "a number above 0", line)) {
        return code;
    }
    // The settings file of the program and the files the dialogs choose.
    const shots::ScratchDir temp(TOOL, "orlant-service-shots");
    sim::FileBytes settingsText = MakeSettingsFile(temp.path());
    if (settingsText.empty()) return 1;

    // Qt's own dialogs, which the script can answer, on any platform.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    auto unit = std::make_shared<sim::SimulatedReadout>(systemClock(), line.timeScale);
    unit->powerOnBooted();
    shots::Program program(unit, temp.path());

    program.start();
    program.window().setServicePanelShown(true);

    Operator op(program.window(), program.shell(), *unit, line.out, temp.path(),
                std::move(settingsText));
    return program.run(op);
}
