// The main window on Qt Widgets: dialog template 101 with the service panel
// below it.
//
// Principles of operation: the window presents and forwards; the core's
// window procedure decides. Controls clicked become onCommand(id), Esc and
// the close box become command 2 (as a dialog's Esc is), the timer becomes
// onTimer(), and messages posted or sent from other threads run in order on
// this thread through one queue (window_queue.h). The core is never called
// from inside a Qt paint event: invalidate() schedules one onPaint() from
// the event loop, and paintEvent only draws what the core already gave (the
// indicator bar and the pictures).
//
// The core's "client area" is the dialog's own area: the service panel hangs
// below it and is left out of clientRect() and of the sizes onSize() gets,
// so opening the panel leaves the log list the size the core gave it.
#pragma once

#include <QColor>
#include <QEvent>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "common/batched_log_list.h"
#include "common/queued_loop.h"
#include "common/scaled_strip.h"
#include "platform/qt/dialog_template.h"
#include "platform/window.h"

class QListWidget;
class QProgressBar;
class QTimer;
class QToolButton;

namespace orlant::qt {

class ServicePanel;

class QtWindow : public QWidget,
                 public Window,
                 public QueuedLoop,
                 public BatchedLogList,
                 public ScaledStrip {
public:
    QtWindow();
    ~QtWindow() override;

    // `procedure` gets paints, ticks, commands and messages; `teardown` runs
    // once when the program ends, before the event loop stops.
    void attach(WindowProcedure* procedure, std::function<void()> teardown);
    // Runs the event loop until endProgram(); returns the exit code.
    int run();
    bool ended() const { return ended_; }

    // Runs once, when the window has first painted itself.
    void onFirstPaint(std::function<void()> fn) { firstPaint_ = std::move(fn); }
    void setServicePanelShown(bool shown);
    bool servicePanelShown() const;
    QWidget* control(int id) const;  // null for an id the layout lacks
    QToolButton* serviceToggle() const { return serviceToggle_; }
    const DialogUnits& dialogUnits() const { return units_; }

    // --- Window ----------------------------------------------------------
    void setTitle(const std::string& text) override;
    void setText(int id, const std::string& text) override;
    void setEnabled(int id, bool enabled) override;
    bool isEnabled(int id) const;
    void setShown(int id, bool shown) override;
    void checkRadio(int id) override;
    void setToolTip(int id, const std::string& text) override;
    Rect clientRect() const override;
    void resizeControl(int id, int width, int height) override;
    Rect controlRect(int id) const override;
    void invalidate(bool erase) override;
    void drawBar(Color color, const Rect& rect) override;
    void showPicture(int slot, int pictureId) override;
    std::vector<int> logSelection() const override;
    bool logIsSelected(int index) const;
    std::optional<std::string> logLine(int index) const;
    void setStatus(const std::string& text) override;
    void stripSetText(const std::string& text) override;
    BoxAnswer messageBox(const std::string& text, const std::string& caption, BoxButtons buttons,
                         BoxIcon icon, bool owned) override;
    void beep() override;
    std::optional<std::string> openFileDialog(const std::string& title,
                                              const std::string& filter) override;
    std::optional<std::string> textPrompt(const std::string& title,
                                          const std::string& label) override;
    std::optional<int> popupMenu(int anchorId, const std::vector<std::string>& items,
                                 int checked) override;
    std::optional<std::string> saveFileDialog(const std::string& title,
                                              const std::string& filter) override;
    void startTimer(int periodMs) override;
    void endProgram(int exitCode) override;

protected:
    // One queued job of another thread to run (see WindowQueue).
    static constexpr QEvent::Type kQueueEvent = static_cast<QEvent::Type>(QEvent::User + 1);
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildDialog();
    void buildServicePanel();
    void command(int id);
    void paintNow();
    void reportSize();
    void closeAndTeardown(int exitCode);
    int panelHeight() const;
    // What the common log and strip parts do to the list widget and the
    // progress bar of `window`.
    static ListControl logListControl(QtWindow* window);
    static StripControl stripControl(QtWindow* window);

    DialogUnits units_;
    QSize dialogSize_;  // the template's client area in pixels
    std::map<int, QWidget*> controls_;
    ServicePanel* panel_ = nullptr;
    QToolButton* serviceToggle_ = nullptr;
    QProgressBar* strip_ = nullptr;
    QTimer* timer_ = nullptr;

    WindowProcedure* procedure_ = nullptr;
    std::function<void()> teardown_;

    QColor barColor_;
    QRect barRect_;
    std::map<int, QPixmap> pictures_;  // by resource id, loaded on first use
    int slotPicture_[3] = {0, 0, 0};
    // Shows the lines batched from other threads (made on first use).
    QTimer* logBatchTimer_ = nullptr;

    bool paintScheduled_ = false;
    bool ending_ = false;
    bool ended_ = false;
    int exitCode_ = 0;
    bool painted_ = false;
    std::function<void()> firstPaint_;
};

}  // namespace orlant::qt
