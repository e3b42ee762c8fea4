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
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "common/menu_text.h"
#include "platform/ids.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/service_panel.h"

namespace orlant::qt {

namespace {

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
// with thousands of lines. That is why lines from other threads come in
// batches (common/batched_log_list.h).

BatchedLogList::ListControl QtWindow::logListControl(QtWindow* window) {
    ListControl control;
    control.append = [window](const std::vector<std::string>& lines) {
        QStringList items;
        items.reserve(static_cast<qsizetype>(lines.size()));
        for (const std::string& line : lines) items.append(QString::fromStdString(line));
        window->panel_->list()->addItems(items);
    };
    control.scrollTo = [window](int index) {
        QListWidget* list = window->panel_->list();
        if (QListWidgetItem* item = list->item(index)) {
            list->scrollToItem(item, QAbstractItemView::PositionAtTop);
        }
    };
    control.dropFront = [window](int count) {
        // One removal of the whole block: the selection model moves the
        // selected lines that stay up with them.
        window->panel_->list()->model()->removeRows(0, count);
    };
    control.clear = [window] {
        window->panel_->list()->clear();
#ifdef __GLIBC__
        // A long trace leaves tens of megabytes of freed lines in the C
        // library's heap; hand them back to the system, as the operator who
        // clears the log expects.
        malloc_trim(0);
#endif
    };
    control.batchTimer = [window](bool run) {
        QTimer*& timer = window->logBatchTimer_;
        if (!run) {
            if (timer != nullptr) timer->stop();
            return;
        }
        if (timer == nullptr) {
            timer = new QTimer(window);
            timer->setSingleShot(true);
            timer->setInterval(LOG_BATCH_MS);
            connect(timer, &QTimer::timeout, window, [window] { window->logShowBatch(); });
        }
        timer->start();
    };
    return control;
}

std::vector<int> QtWindow::logSelection() const {
    std::vector<int> rows;
    QListWidget* list = panel_->list();
    for (QListWidgetItem* item : list->selectedItems()) rows.push_back(list->row(item));
    return rows;
}

bool QtWindow::logIsSelected(int index) const {
    // A batched line is not in the list yet, so nobody can have selected it.
    QListWidgetItem* item = panel_->list()->item(index);
    return item != nullptr && item->isSelected();
}

std::optional<std::string> QtWindow::logLine(int index) const {
    if (QListWidgetItem* item = panel_->list()->item(index)) return item->text().toStdString();
    if (const std::string* waiting = pendingLog().waitingLine(index)) return *waiting;
    return std::nullopt;
}

void QtWindow::setStatus(const std::string& text) { setText(ID_STATUS_LINE, text); }

// --- the progress strip ----------------------------------------------------------

ScaledStrip::StripControl QtWindow::stripControl(QtWindow* window) {
    StripControl control;
    control.make = [window](const Rect& rect) {
        auto* strip = new QProgressBar(window);
        strip->setTextVisible(false);
        // The strip is a few pixels high: its words in a font that fits it.
        QFont small = strip->font();
        small.setPixelSize(std::max(6, rect.height() - 1));
        strip->setFont(small);
        strip->setAlignment(Qt::AlignCenter);
        strip->setRange(0, STRIP_STEPS);
        strip->setGeometry(rect.left, rect.top, rect.width(), rect.height());
        strip->setValue(0);
        strip->show();
        strip->raise();
        window->strip_ = strip;
        return true;
    };
    control.remove = [window] {
        delete window->strip_;
        window->strip_ = nullptr;
    };
    control.showStep = [window](int step) { window->strip_->setValue(step); };
    return control;
}

void QtWindow::stripSetText(const std::string& text) {
    if (strip_ == nullptr) return;
    // The bar's format reads %p, %v and %m as its own numbers.
    strip_->setFormat(QString::fromStdString(text).replace('%', QStringLiteral("%%")));
    strip_->setTextVisible(!text.empty());
}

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

std::optional<int> QtWindow::popupMenu(int anchorId, const std::vector<std::string>& items,
                                       int checked) {
    if (ending_ || items.empty()) return std::nullopt;
    QMenu menu(this);
    for (size_t i = 0; i < items.size(); ++i) {
        QAction* action = menu.addAction(QString::fromStdString(LiteralMenuText(items[i])));
        action->setData(static_cast<int>(i));
        if (static_cast<int>(i) == checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    QWidget* anchor = control(anchorId);
    const QPoint at = anchor != nullptr ? anchor->mapToGlobal(anchor->rect().bottomLeft())
                                        : mapToGlobal(QPoint(0, 0));
    QAction* picked = menu.exec(at);
    if (picked == nullptr) return std::nullopt;
    return picked->data().toInt();
}

std::optional<std::string> QtWindow::saveFileDialog(const std::string& title,
                                                    const std::string& filter) {
    return AskFileName(this, FileDialogKind::Save, title, filter);
}

}  // namespace orlant::qt
