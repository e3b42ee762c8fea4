// "Simulated readout": a small window beside the main window that stands in
// for the unit on the desk when the program runs with --simulate.
//
// It shows the unit's display (the bootloader menu, the count of a
// download), its CTS line and state, and offers the unit's controls: the
// power switch, "C" (held down until clicked again, since a mouse cannot
// hold one key while switching power), the menu's speed keys "1" (115 200)
// and "2" (57 600), ENTER, and "acts by itself". It reads the unit on a
// timer; the simulated unit's time moves on each read.
//
// Its "Faults" area makes the unit misbehave on the packet link on demand:
// stay silent, answer late, refuse files (held until unticked); alter or
// lose a byte of the next answer, or answer the next frame with a
// complaint (code 1 or 2), once each; and send a log text or an erase
// result of the unit's own accord now. Below it, what the unit stores.
#pragma once

#include <QWidget>

#include "sim/sim_readout.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace orlant::qt {

class ReadoutWindow : public QWidget {
public:
    static constexpr int REFRESH_MS = 100;
    // "answers late": past the program's wait for an answer, so it resends.
    static constexpr uint64_t LATE_ANSWER_US = 1'000'000;
    static constexpr const char* REFUSAL = "Storage full";

    explicit ReadoutWindow(sim::SimulatedReadout& readout, QWidget* parent = nullptr);

    // Reads the unit and shows what it shows now.
    void refresh();

    QLabel* display() const { return display_; }
    QPushButton* powerButton() const { return power_; }
    QPushButton* cButton() const { return holdC_; }
    QPushButton* key1Button() const { return key1_; }
    QPushButton* key2Button() const { return key2_; }
    QPushButton* enterButton() const { return enter_; }
    QCheckBox* autoBox() const { return autoActs_; }

    QCheckBox* silentBox() const { return silent_; }
    QCheckBox* lateBox() const { return late_; }
    QCheckBox* refuseFilesBox() const { return refuseFiles_; }
    QPushButton* corruptButton() const { return corrupt_; }
    QPushButton* dropButton() const { return drop_; }
    QPushButton* complainChecksumButton() const { return complain1_; }
    QPushButton* complainTimeoutButton() const { return complain2_; }
    QLineEdit* ownText() const { return ownText_; }
    QPushButton* sendLogButton() const { return sendLog_; }
    QPushButton* eraseDoneButton() const { return eraseDone_; }
    QPushButton* eraseFailedButton() const { return eraseFailed_; }
    QLabel* faultStatus() const { return faultStatus_; }
    QLabel* storage() const { return storage_; }

private:
    sim::SimulatedReadout& readout_;
    QLabel* display_;
    QLabel* status_;
    QPushButton* power_;
    QPushButton* holdC_;
    QPushButton* key1_;
    QPushButton* key2_;
    QPushButton* enter_;
    QCheckBox* autoActs_;
    QCheckBox* silent_;
    QCheckBox* late_;
    QCheckBox* refuseFiles_;
    QPushButton* corrupt_;
    QPushButton* drop_;
    QPushButton* complain1_;
    QPushButton* complain2_;
    QLineEdit* ownText_;
    QPushButton* sendLog_;
    QPushButton* eraseDone_;
    QPushButton* eraseFailed_;
    QLabel* faultStatus_;
    QLabel* storage_;
    QTimer* timer_;
    QString lastSend_;  // what the last "send now" came to

    QWidget* makeFaults();
    void sendOwn(bool sent, const QString& what);
};

}  // namespace orlant::qt
