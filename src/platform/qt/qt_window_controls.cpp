// The Qt window's controls as the core names them: texts, states, the log
// list, the status line, the progress strip, message boxes and file
// dialogs. The window's life (events, painting, threads, the end) is in
// qt_window.cpp.
#include <QApplication>
#include <QLabel>
#include <QFont>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/ids.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/service_panel.h"

namespace orlant::qt {

namespace {

// The strip shows its position in steps of this many parts of the whole, so
// a range beyond what a QProgressBar holds (an int) still shows right.
constexpr int kStripSteps = 10000;

Rect toRect(const QRect& r) {
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

// --- controls ----------------------------------------------------------------

void QtWindow::setTitle(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void QtWindow::setText(int id, const std::string& text) {
    QWidget* widget = control(id);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(QString::fromStdString(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(QString::fromStdString(text));
    }
}

void QtWindow::setEnabled(int id, bool enabled) {
    if (QWidget* widget = control(id)) widget->setEnabled(enabled);
}

bool QtWindow::isEnabled(int id) const {
    QWidget* widget = control(id);
    return widget != nullptr && widget->isEnabled();
}

void QtWindow::setShown(int id, bool shown) {
    if (QWidget* widget = control(id)) widget->setVisible(shown);
}

void QtWindow::checkRadio(int id) {
    if (auto* radio = qobject_cast<QRadioButton*>(control(id))) radio->setChecked(true);
}

void QtWindow::setToolTip(int id, const std::string& text) {
    if (QWidget* widget = control(id)) widget->setToolTip(QString::fromStdString(text));
}

Rect QtWindow::clientRect() const { return Rect{0, 0, width(), height() - panelHeight()}; }

void QtWindow::resizeControl(int id, int width, int height) {
    if (QWidget* widget = control(id)) widget->resize(std::max(0, width), std::max(0, height));
}

Rect QtWindow::controlRect(int id) const {
    QWidget* widget = control(id);
    if (widget == nullptr) return Rect{};
    return toRect(QRect(widget->mapTo(this, QPoint(0, 0)), widget->size()));
}

// --- the log list and the status line -------------------------------------

// Every line added to a list view lays the whole list out again and
// repaints it at the next turn of the event loop: a few hundred microseconds
// with thousands of lines. Lines from the window thread go in at once. Lines
// from other threads come one per turn of the loop (each sender waits for
// its line), up to a thousand a second from the raw trace, so they wait in
// logBatch_ and go in together at most this often: one layout, one scroll
// and one paint per batch, and the newest line still shows within a blink.
constexpr int kLogBatchMs = 50;

int QtWindow::logAdd(const std::string& line) {
    logShowBatch();  // lines keep their order
    QListWidget* list = panel_->list();
    list->addItem(QString::fromStdString(line));
    return list->count() - 1;
}

int QtWindow::logAddBatched(const std::string& line) {
    if (logBatchTimer_ == nullptr) {
        logBatchTimer_ = new QTimer(this);
        logBatchTimer_->setSingleShot(true);
        logBatchTimer_->setInterval(kLogBatchMs);
        connect(logBatchTimer_, &QTimer::timeout, this, [this] { logShowBatch(); });
    }
    logBatch_.append(QString::fromStdString(line));
    if (!logBatchTimer_->isActive()) logBatchTimer_->start();
    return logCount() - 1;
}

void QtWindow::logShowBatch() {
    QListWidget* list = panel_->list();
    if (!logBatch_.isEmpty()) {
        list->addItems(logBatch_);
        logBatch_.clear();
    }
    if (logBatchTimer_ != nullptr) logBatchTimer_->stop();
    const int top = std::exchange(logBatchTop_, -1);
    if (QListWidgetItem* item = top >= 0 ? list->item(top) : nullptr) {
        list->scrollToItem(item, QAbstractItemView::PositionAtTop);
    }
}

void QtWindow::logSetTop(int index) {
    QListWidget* list = panel_->list();
    if (index >= list->count() && index < logCount()) {
        logBatchTop_ = index;  // a batched line: scrolled to when it shows
        return;
    }
    logBatchTop_ = -1;
    if (QListWidgetItem* item = list->item(index)) {
        list->scrollToItem(item, QAbstractItemView::PositionAtTop);
    }
}

void QtWindow::logRemoveOldest(int count) {
    QListWidget* list = panel_->list();
    const int shown = list->count();
    const int fromList = std::clamp(count, 0, shown);
    // One removal of the whole block: the selection model moves the
    // selected lines that stay up with them.
    if (fromList > 0) list->model()->removeRows(0, fromList);
    const int fromBatch = std::min(count - fromList, static_cast<int>(logBatch_.size()));
    if (fromBatch > 0) logBatch_.remove(0, fromBatch);
    if (logBatchTop_ >= 0) logBatchTop_ = std::max(0, logBatchTop_ - fromList - fromBatch);
}

void QtWindow::logReset() {
    logBatch_.clear();
    logBatchTop_ = -1;
    if (logBatchTimer_ != nullptr) logBatchTimer_->stop();
    panel_->list()->clear();
#ifdef __GLIBC__
    // A long trace leaves tens of megabytes of freed lines in the C
    // library's heap; hand them back to the system, as the operator who
    // clears the log expects.
    malloc_trim(0);
#endif
}

std::vector<int> QtWindow::logSelection() const {
    std::vector<int> rows;
    QListWidget* list = panel_->list();
    for (QListWidgetItem* item : list->selectedItems()) rows.push_back(list->row(item));
    return rows;
}

int QtWindow::logCount() const {
    return panel_->list()->count() + static_cast<int>(logBatch_.size());
}

bool QtWindow::logIsSelected(int index) const {
    // A batched line is not in the list yet, so nobody can have selected it.
    QListWidgetItem* item = panel_->list()->item(index);
    return item != nullptr && item->isSelected();
}

std::optional<std::string> QtWindow::logLine(int index) const {
    QListWidget* list = panel_->list();
    if (QListWidgetItem* item = list->item(index)) return item->text().toStdString();
    const int batched = index - list->count();
    if (batched < 0 || batched >= static_cast<int>(logBatch_.size())) return std::nullopt;
    return logBatch_.at(batched).toStdString();
}

void QtWindow::setStatus(const std::string& text) { setText(ID_STATUS_LINE, text); }

// --- the progress strip ----------------------------------------------------------

void QtWindow::stripCreate(const Rect& rect) {
    stripDestroy();
    strip_ = new QProgressBar(this);
    strip_->setTextVisible(false);
    // The strip is a few pixels high: its words in a font that fits it.
    QFont small = strip_->font();
    small.setPixelSize(std::max(6, rect.height() - 1));
    strip_->setFont(small);
    strip_->setAlignment(Qt::AlignCenter);
    strip_->setRange(0, kStripSteps);
    stripUpper_ = 100;  // a new strip's range, as a common control's
    strip_->setGeometry(rect.left, rect.top, rect.width(), rect.height());
    stripPosition_ = 0;
    strip_->setValue(0);
    strip_->show();
    strip_->raise();
}

void QtWindow::stripDestroy() {
    delete strip_;
    strip_ = nullptr;
    stripPosition_ = 0;
}

void QtWindow::stripSetRange(uint32_t upper) {
    if (strip_ == nullptr) return;
    stripUpper_ = upper;
    stripSetPos(stripPosition_);
}

void QtWindow::stripSetPos(uint32_t pos) {
    if (strip_ == nullptr) return;
    // A progress bar keeps its position inside its range.
    stripPosition_ = std::min(pos, stripUpper_);
    uint64_t steps = stripUpper_ == 0 ? 0 : uint64_t{stripPosition_} * kStripSteps / stripUpper_;
    strip_->setValue(static_cast<int>(steps));
}

void QtWindow::stripSetText(const std::string& text) {
    if (strip_ == nullptr) return;
    // The bar's format reads %p, %v and %m as its own numbers.
    strip_->setFormat(QString::fromStdString(text).replace('%', QStringLiteral("%%")));
    strip_->setTextVisible(!text.empty());
}

uint32_t QtWindow::stripPos() const { return stripPosition_; }

// --- dialogs ---------------------------------------------------------------------

BoxAnswer QtWindow::messageBox(const std::string& text, const std::string& caption,
                               BoxButtons buttons, BoxIcon icon, bool owned) {
    if (ending_) return EscapeAnswer(buttons);
    return RunMessageBox(owned ? this : nullptr, text, caption, buttons, icon);
}

void QtWindow::beep() { QApplication::beep(); }

std::optional<std::string> QtWindow::openFileDialog(const std::string& title,
                                                    const std::string& filter) {
    return AskFileName(this, FileDialogKind::Open, title, filter);
}

std::optional<std::string> QtWindow::textPrompt(const std::string& title,
                                                const std::string& label) {
    if (ending_) return std::nullopt;
    bool ok = false;
    const QString text = QInputDialog::getText(this, QString::fromStdString(title),
                                               QString::fromStdString(label), QLineEdit::Normal,
                                               QString(), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

std::optional<std::string> QtWindow::saveFileDialog(const std::string& title,
                                                    const std::string& filter) {
    return AskFileName(this, FileDialogKind::Save, title, filter);
}

}  // namespace orlant::qt
