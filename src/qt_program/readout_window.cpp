/*
 * Builds a Qt window over a sim::SimulatedReadout. Each button or checkbox handler calls one
 * readout setter and then refresh(). A timer calls refresh() as well, so the widgets are rewritten
 * from readout_.view() after every action and on every tick. Fault toggles copy the current fault
 * set from the view, change one field and write the whole set back. The three "send now" buttons
 * go through sendOwn(), which keeps the outcome text that the fault status line then shows.
 */
#include "qt_program/readout_window.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace orlant::qt {

namespace {
// The unit's display has four lines; a dark one stays four lines high.
constexpr int DISPLAY_LINES = 4;

// Gives the status-line text for each unit state; the caller passes it through tr().
const char* stateName(sim::UnitState state) {
    switch (state) {
    case sim::UnitState::Off: return "off";
    case sim::UnitState::Booting: return "starting";
    case sim::UnitState::Normal: return "normal operation";
    case sim::UnitState::Menu: return "bootloader menu";
    case sim::UnitState::Receiving: return "receiving";
    case sim::UnitState::Erasing: return "erasing";
    case sim::UnitState::Finished: return "finished";
    }
    // Reached only for a value that no case matches; the status line then shows an empty state.
    return "";
}
}  // namespace

// Every widget is created with this window as its parent, so Qt deletes them with it. Qt::Window
// makes the widget a top-level window even when it has a parent. The readout is held by reference
// and must outlive the window.
ReadoutWindow::ReadoutWindow(sim::SimulatedReadout& readout, QWidget* parent)
    : QWidget(parent, Qt::Window),
      readout_(readout),
      display_(new QLabel(this)),
      status_(new QLabel(this)),
      power_(new QPushButton(tr("Power"), this)),
      holdC_(new QPushButton(tr("C"), this)),
      key1_(new QPushButton(tr("1  (115 200)"), this)),
      key2_(new QPushButton(tr("2  (57 600)"), this)),
      enter_(new QPushButton(tr("ENTER"), this)),
      autoActs_(new QCheckBox(tr("acts by itself"), this)),
      silent_(new QCheckBox(tr("silent"), this)),
      late_(new QCheckBox(tr("answers 1 s late"), this)),
      refuseFiles_(new QCheckBox(tr("refuses files"), this)),
      corrupt_(new QPushButton(tr("Alter next answer"), this)),
      drop_(new QPushButton(tr("Lose a byte of next answer"), this)),
      complain1_(new QPushButton(tr("Complain: checksum (1)"), this)),
      complain2_(new QPushButton(tr("Complain: waited (2)"), this)),
      ownText_(new QLineEdit(tr("Battery low"), this)),
      sendLog_(new QPushButton(tr("Send log text"), this)),
      eraseDone_(new QPushButton(tr("Send erase done"), this)),
      eraseFailed_(new QPushButton(tr("Send erase failed"), this)),
      faultStatus_(new QLabel(this)),
      storage_(new QLabel(this)),
      timer_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Simulated readout"));

    display_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    display_->setAutoFillBackground(true);
    display_->setStyleSheet(QStringLiteral(
        "QLabel { background: #1d2b1d; color: #b8f0b0; padding: 6px; border: 2px solid #555; }"));
    // The display is at least as wide as 28 'M's in the fixed font, so a line of that length fits
    // without the label narrowing.
    display_->setMinimumWidth(display_->fontMetrics().horizontalAdvance(QString(28, QChar('M'))));

    // Power and C are checkable, so they stay in until clicked again, and their toggled signal
    // carries the new position.
    power_->setCheckable(true);
    power_->setToolTip(tr("The power switch: ON while pressed in"));
    holdC_->setCheckable(true);
    holdC_->setToolTip(tr("Hold \"C\" down; click again to let go"));

    auto* keys = new QGridLayout;
    keys->addWidget(power_, 0, 0);
    keys->addWidget(holdC_, 0, 1);
    keys->addWidget(key1_, 1, 0);
    keys->addWidget(key2_, 1, 1);
    keys->addWidget(enter_, 2, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(display_);
    layout->addWidget(status_);
    layout->addLayout(keys);
    layout->addWidget(autoActs_);
    // makeFaults() lays out member widgets that the initializer list has already created, so it
    // must not run earlier than this.
    layout->addWidget(makeFaults());
    layout->addWidget(storage_);

    connect(power_, &QPushButton::toggled, this, [this](bool on) {
        readout_.setPower(on);
        refresh();
    });
    connect(holdC_, &QPushButton::toggled, this, [this](bool held) {
        readout_.setHoldC(held);
        refresh();
    });
    connect(key1_, &QPushButton::clicked, this, [this] {
        readout_.pressKey('1');
        refresh();
    });
    connect(key2_, &QPushButton::clicked, this, [this] {
        readout_.pressKey('2');
        refresh();
    });
    connect(enter_, &QPushButton::clicked, this, [this] {
        readout_.pressEnter();
        refresh();
    });
    connect(autoActs_, &QCheckBox::toggled, this, [this](bool on) {
        readout_.setAutoActs(on);
        refresh();
    });
    connect(silent_, &QCheckBox::toggled, this, [this](bool on) {
        // The whole fault set is taken from the current view and written back with one field
        // changed, so the other fault settings keep their values.
        sim::FaultSettings faults = readout_.view().faults;
        faults.silent = on;
        readout_.setFaults(faults);
        refresh();
    });
    connect(late_, &QCheckBox::toggled, this, [this](bool on) {
        sim::FaultSettings faults = readout_.view().faults;
        // Lateness is stored as a delay; unticking sets 0, which refresh() reads as "not late".
        faults.answerDelayUs = on ? LATE_ANSWER_US : 0;
        readout_.setFaults(faults);
        refresh();
    });
    connect(refuseFiles_, &QCheckBox::toggled, this, [this](bool on) {
        sim::PeerFaults faults = readout_.view().peerFaults;
        // Refusal is stored as its text; an empty string means files are taken, which is what
        // refresh() tests with empty().
        faults.refuseFiles = on ? REFUSAL : "";
        readout_.setPeerFaults(faults);
        refresh();
    });
    connect(corrupt_, &QPushButton::clicked, this, [this] {
        readout_.faultNextAnswer(sim::AnswerFault::CorruptByte);
        refresh();
    });
    connect(drop_, &QPushButton::clicked, this, [this] {
        readout_.faultNextAnswer(sim::AnswerFault::DropByte);
        refresh();
    });
    connect(complain1_, &QPushButton::clicked, this, [this] {
        readout_.complainNext(RS232_CMD_BAD_CHECKSUM);
        refresh();
    });
    connect(complain2_, &QPushButton::clicked, this, [this] {
        readout_.complainNext(RS232_RESEND_REMOTE_TIMEOUT);
        refresh();
    });
    connect(sendLog_, &QPushButton::clicked, this, [this] {
        // sendLog() returns whether the frame went out; sendOwn() records that outcome and
        // redraws.
        sendOwn(readout_.sendLog(ownText_->text().toStdString()), tr("log text"));
    });
    connect(eraseDone_, &QPushButton::clicked, this, [this] {
        // "Erase done" sends the fixed result "0", while "erase failed" sends whatever the text
        // field holds.
        sendOwn(readout_.sendEraseResult("0"), tr("erase done"));
    });
    connect(eraseFailed_, &QPushButton::clicked, this, [this] {
        sendOwn(readout_.sendEraseResult(ownText_->text().toStdString()), tr("erase failed"));
    });
    connect(timer_, &QTimer::timeout, this, &ReadoutWindow::refresh);
    // From here the window polls the unit every REFRESH_MS; each view() read also moves the
    // simulated unit's time on.
    timer_->start(REFRESH_MS);
    // Shows the unit's state at once rather than after the first tick.
    refresh();
}

// The group box is parented to this window, and the grid layout reparents the fault widgets into
// the box.
QWidget* ReadoutWindow::makeFaults() {
    auto* box = new QGroupBox(tr("Faults"), this);
    silent_->setToolTip(tr("The unit takes frames in but never answers"));
    late_->setToolTip(tr("Every answer comes 1 s late: the program resends meanwhile"));
    refuseFiles_->setToolTip(tr("Files sent to the unit are refused with \"%1\"").arg(REFUSAL));
    corrupt_->setToolTip(tr("The last byte of the next answer arrives altered"));
    drop_->setToolTip(tr("The last byte of the next answer is lost on the wire"));
    complain1_->setToolTip(tr("The next frame is answered with code 1 and ignored"));
    complain2_->setToolTip(tr("The next frame is answered with code 2 and ignored"));
    ownText_->setToolTip(tr("The text of a log frame or of a failed erase"));
    auto* grid = new QGridLayout(box);
    grid->addWidget(silent_, 0, 0);
    grid->addWidget(late_, 0, 1);
    grid->addWidget(refuseFiles_, 1, 0);
    grid->addWidget(corrupt_, 2, 0);
    grid->addWidget(drop_, 2, 1);
    grid->addWidget(complain1_, 3, 0);
    grid->addWidget(complain2_, 3, 1);
    grid->addWidget(ownText_, 4, 0, 1, 2);
    grid->addWidget(sendLog_, 5, 0, 1, 2);
    grid->addWidget(eraseDone_, 6, 0);
    grid->addWidget(eraseFailed_, 6, 1);
    grid->addWidget(faultStatus_, 7, 0, 1, 2);
    return box;
}

// The text stays in lastSend_ until the next send, and every refresh() appends it to the fault
// status, so it remains visible between ticks.
void ReadoutWindow::sendOwn(bool sent, const QString& what) {
    lastSend_ = sent ? tr("%1 sent").arg(what)
                     : tr("%1 not sent: frames only in normal operation").arg(what);
    refresh();
}

// Takes one view snapshot and sets every widget from it, so all the widgets agree with a single
// moment of the unit.
void ReadoutWindow::refresh() {
    const sim::ReadoutView v = readout_.view();
    QStringList lines;
    // Short display output is padded to four lines so the label keeps its height, for example when
    // the unit is dark; longer output is shown as it is.
    for (const std::string& line : v.display) lines << QString::fromStdString(line);
    while (lines.size() < DISPLAY_LINES) lines << QString();
    display_->setText(lines.join(QChar('\n')));

    // Reads, for example, "CTS on · normal operation".
    status_->setText(tr("CTS %1 · %2").arg(v.cts ? tr("on") : tr("off"), tr(stateName(v.state))));

    // The unit acting by itself moves its own switch and key: follow it
    // without sending the change back.
    const QSignalBlocker blockPower(power_), blockC(holdC_), blockAuto(autoActs_);
    // The blockers hold until refresh() returns. If the unit switches itself off, the button pops
    // out without toggled calling setPower(false) back.
    power_->setChecked(v.powered);
    power_->setText(v.powered ? tr("Power: ON") : tr("Power: OFF"));
    holdC_->setChecked(v.holdingC);
    holdC_->setText(v.holdingC ? tr("C (held)") : tr("C"));
    autoActs_->setChecked(v.autoActs);
    // Keys 1 and 2 only work in the bootloader menu; ENTER works whenever the unit is powered.
    const bool inMenu = v.state == sim::UnitState::Menu;
    key1_->setEnabled(inMenu);
    key2_->setEnabled(inMenu);
    enter_->setEnabled(v.powered);

    // Fault changes made elsewhere through setFaults() show here without being written back again.
    const QSignalBlocker blockSilent(silent_), blockLate(late_), blockRefuse(refuseFiles_);
    silent_->setChecked(v.faults.silent);
    // Any nonzero delay shows as ticked, not only LATE_ANSWER_US.
    late_->setChecked(v.faults.answerDelayUs != 0);
    refuseFiles_->setChecked(!v.peerFaults.refuseFiles.empty());
    QStringList pending;
    if (v.nextAnswerFault == sim::AnswerFault::CorruptByte) pending << tr("next answer altered");
    if (v.nextAnswerFault == sim::AnswerFault::DropByte) pending << tr("next answer loses a byte");
    // A complaint code of 0 means no complaint is pending.
    if (v.complaintNext != 0) {
        pending << tr("next frame: complaint %1").arg(v.complaintNext);
    }
    if (!lastSend_.isEmpty()) pending << lastSend_;
    faultStatus_->setText(pending.join(QStringLiteral(" · ")));

    QStringList programs;
    for (const std::string& name : v.programs) programs << QString::fromStdString(name);
    // Reads, for example, "Stores: NLEC 12 lines · settings 256 bytes · programs none".
    storage_->setText(tr("Stores: NLEC %1 lines · settings %2 bytes · programs %3")
                          .arg(v.nlecLines)
                          .arg(v.settingsBytes)
                          .arg(programs.isEmpty() ? tr("none") : programs.join(QStringLiteral(", "))));
}

}  // namespace orlant::qt
