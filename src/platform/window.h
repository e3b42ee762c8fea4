// The main window as the core sees it.
//
// Principles of operation: the core decides, the window presents. The core
// keeps what it gave the window and never reads a control back. Every
// call here runs on the window thread except post() and send(), which any
// thread may use to reach it. Controls are named by the ids of the dialog
// template (see platform/ids.h). Ids the layout does not carry are accepted and
// ignored, the way a dialog ignores messages to a control it lacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlant {

// What a message carries beyond its two numbers: each kind of payload is a
// type of its own, so the receiver asks for the one it expects by type and
// gets nothing for any other.
struct MessagePayload {
    virtual ~MessagePayload() = default;
};

// A message posted to the window thread; the core's window procedure
// receives it in order with everything else the window does.
struct PostedMessage {
    PostedMessage() = default;
    explicit PostedMessage(uint32_t i, int64_t w = 0, int64_t l = 0,
                           std::shared_ptr<const MessagePayload> d = {})
        : id(i), wParam(w), lParam(l), data(std::move(d)) {}
    // The payload if it is a `T`, else null.
    template <typename T>
    const T* payload() const {
        return dynamic_cast<const T*>(data.get());
    }
    uint32_t id = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::shared_ptr<const MessagePayload> data;  // owned, freed with the message
};

// What the window delivers to the core. Implemented by the core's shell.
class WindowProcedure {
public:
    virtual ~WindowProcedure() = default;
    virtual void onPaint() = 0;                       // repaint request
    virtual void onSize(int kind, int width, int height) = 0;
    virtual void onTimer() = 0;                       // the 100 ms timer
    virtual void onCommand(int id) = 0;               // a control was used
    virtual void onMessage(const PostedMessage& message) = 0;
    // The operator asked for a control's menu (a right-click, or the
    // context-menu key while it has the focus).
    virtual void onContextMenu(int id) { (void)id; }
};

enum class Color : uint32_t { Black = 0x000000, Red = 0x0000FF, Green = 0x00FF00 };

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxIcon { None, Question, Error };
enum class BoxAnswer { Ok, Cancel, Yes, No };

// What a box answers when it is closed without a click (Esc, or the program
// ending under it): Cancel, No, or Ok for a box with only OK.
inline BoxAnswer EscapeAnswer(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::YesNo: return BoxAnswer::No;
    case BoxButtons::OkCancel: return BoxAnswer::Cancel;
    case BoxButtons::Ok: break;
    }
    return BoxAnswer::Ok;
}

// The SIZE_* kinds of a resize notification.
constexpr int SIZE_KIND_RESTORED = 0;
constexpr int SIZE_KIND_MINIMIZED = 1;
constexpr int SIZE_KIND_MAXIMIZED = 2;

// The window comes in parts, as the front ends need them: the loop (posts,
// sends, the timer, the end), the prompts (boxes, dialogs, the beep) and the
// view, which is the page (the dialog's controls and what is painted on it),
// the event log list with the status line, and the progress strip. A front
// end without a screen takes a part that draws nothing (common/blank_page.h);
// every window's posts and sends go through one queue (common/queued_loop.h);
// the two windows on a screen share how the log list and the strip decide
// (common/batched_log_list.h, common/scaled_strip.h). The core sees them
// joined as one Window. The parts are virtual bases, so one class may give a
// part to a window that takes the rest from elsewhere.

class WindowLoop {
public:
    virtual ~WindowLoop() = default;

    // Queue a message for the window procedure and return at once.
    virtual void post(PostedMessage message) = 0;
    // Run `fn` on the window thread and wait for it. On the window thread it
    // runs at once. Once the window is closing, it returns without running.
    virtual void send(const std::function<void()>& fn) = 0;
    // Deliver onTimer() every `periodMs` from now on.
    virtual void startTimer(int periodMs) = 0;
    // Ends the program with `exitCode` once the current handler returns.
    virtual void endProgram(int exitCode) = 0;
};

class WindowPrompts {
public:
    virtual ~WindowPrompts() = default;

    // Modal; posted messages and timer ticks keep being handled while open.
    virtual BoxAnswer messageBox(const std::string& text, const std::string& caption,
                                 BoxButtons buttons, BoxIcon icon, bool owned) = 0;
    virtual void beep() = 0;
    // Empty result: the operator cancelled.
    virtual std::optional<std::string> openFileDialog(const std::string& title,
                                                      const std::string& filter) = 0;
    virtual std::optional<std::string> saveFileDialog(const std::string& title,
                                                      const std::string& filter) = 0;
    // One line of text (a program's name on the unit), asked in a small
    // modal dialog centred on the window. Empty result: cancelled.
    virtual std::optional<std::string> textPrompt(const std::string& title,
                                                  const std::string& label) = 0;
    // A menu of `items` shown at control `anchorId`, with item `checked`
    // marked (-1: none). The index picked; empty when the operator closed
    // it without picking.
    virtual std::optional<int> popupMenu(int anchorId, const std::vector<std::string>& items,
                                         int checked) = 0;
};

// The dialog's controls and what is painted between them.
class WindowPage {
public:
    virtual ~WindowPage() = default;

    // --- controls -------------------------------------------------------
    virtual void setTitle(const std::string& text) = 0;
    virtual void setText(int id, const std::string& text) = 0;
    virtual void setEnabled(int id, bool enabled) = 0;
    virtual void setShown(int id, bool shown) = 0;
    // Checks `id` and clears the other buttons of its group (1010-1013).
    virtual void checkRadio(int id) = 0;
    // A hint shown when the pointer rests on control `id`.
    virtual void setToolTip(int id, const std::string& text) = 0;
    virtual Rect clientRect() const = 0;
    // Moves nothing; gives control `id` a new size (the log-list rule).
    virtual void resizeControl(int id, int width, int height) = 0;
    virtual Rect controlRect(int id) const = 0;

    // --- painting -------------------------------------------------------
    // Asks for onPaint() soon; `erase` clears the background first.
    virtual void invalidate(bool erase) = 0;
    // The line indicator bar; `rect` excludes its right and bottom edges.
    virtual void drawBar(Color color, const Rect& rect) = 0;
    // Shows picture resource `pictureId` in slot 1 or 2; 0 empties the slot.
    virtual void showPicture(int slot, int pictureId) = 0;
};

// The event log list (1002) and the status line (1008).
class WindowLog {
public:
    virtual ~WindowLog() = default;

    virtual int logAdd(const std::string& line) = 0;  // returns its index
    // Adds a line that came from another thread and returns its index. Such
    // lines can come in a flood (the raw trace adds one for every chunk the
    // unit sends), so the window may show them a moment later, several at a
    // time; every other log call counts them at once.
    virtual int logAddBatched(const std::string& line) = 0;
    virtual void logSetTop(int index) = 0;
    // Drops the oldest `count` lines (all there are, if fewer); the lines
    // after them move up, selected ones staying selected.
    virtual void logRemoveOldest(int count) = 0;
    virtual void logReset() = 0;
    // The indices of the lines the operator has selected in the list.
    virtual std::vector<int> logSelection() const = 0;
    virtual void setStatus(const std::string& text) = 0;
};

// The progress strip along the bottom edge.
class WindowStrip {
public:
    virtual ~WindowStrip() = default;

    virtual void stripCreate(const Rect& rect) = 0;
    virtual void stripDestroy() = 0;
    virtual void stripSetRange(uint32_t upper) = 0;
    virtual void stripSetPos(uint32_t pos) = 0;
    // Words shown on the strip (how far, how long); empty shows none.
    virtual void stripSetText(const std::string& text) = 0;
};

// The window as the core uses it: every part together.
class Window : public virtual WindowLoop,
               public virtual WindowPrompts,
               public virtual WindowPage,
               public virtual WindowLog,
               public virtual WindowStrip {};

}  // namespace orlant
