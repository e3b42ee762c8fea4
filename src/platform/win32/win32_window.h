// The main window on Win32: dialog template 101 from the program's
// resource script, with the service panel (template 110) below it.
//
// Principles of operation: the window presents and forwards; the core's
// window procedure decides. WM_COMMAND becomes onCommand(id) (Esc and the
// close box arrive as command 2, as a dialog's do), WM_CONTEXTMENU over a
// control (a right-click, or the menu key while it has the focus) becomes
// onContextMenu(id), the 100 ms timer becomes onTimer(), and messages
// posted or sent from other threads run in order on this thread through one
// queue (window_queue.h), woken by one private window message. Every modal loop of the thread (message boxes, the file
// dialogs, the program-name dialog) dispatches that message and the timer,
// so a transfer goes on while the operator reads a box.
//
// The core is never called from inside WM_PAINT: invalidate() schedules one
// onPaint() by a private message, and WM_PAINT only draws what the core
// already gave (the indicator bar and the pictures).
//
// The dialog is made hidden, although its template says visible, so that
// the core's start-up (which may show a box about the port) runs before the
// window appears, as it would inside WM_INITDIALOG; show() then shows it.
//
// The core's "client area" is the dialog's own area: the service panel
// hangs below it and is left out of clientRect() and of the sizes onSize()
// gets, so opening the panel leaves the log list the size the core gave it.
//
// Texts cross as the system's ANSI code page (the *A functions), the same
// code page the C library uses for the file names the dialogs return.
//
// The window needs comctl32 (progress strip, tooltips), comdlg32 (file
// dialogs), gdi32 and user32.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/batched_log_list.h"
#include "common/queued_loop.h"
#include "common/scaled_strip.h"
#include "platform/window.h"

// The Win32 handle types without <windows.h>: the front end's entry needs
// no more of the system than these.
struct HWND__;
struct HINSTANCE__;
struct HBITMAP__;
struct HFONT__;
struct HPEN__;
struct HBRUSH__;

namespace orlant::win32 {

class Win32Window : public Window,
                    public QueuedLoop,
                    public BatchedLogList,
                    public ScaledStrip {
public:
    // Makes the dialog (hidden) and its service panel from the resource
    // script in `instance`. Check created() before use.
    explicit Win32Window(HINSTANCE__* instance);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // False when the dialog template could not be made into a window.
    bool created() const { return hwnd_ != nullptr; }
    // Why not, in the system's words (empty when it was made).
    const std::string& creationProblem() const { return creationProblem_; }
    // `procedure` gets paints, ticks, commands and messages; `teardown` runs
    // once when the program ends, before the loop stops.
    void attach(WindowProcedure* procedure, std::function<void()> teardown);
    // Shows the window and asks for its first page.
    void show();
    // Runs the message loop until endProgram(); returns the exit code.
    int run();
    bool ended() const { return ended_; }

    HWND__* handle() const { return hwnd_; }
    void setServicePanelShown(bool shown);
    bool servicePanelShown() const { return panelShown_; }

    // --- Window ----------------------------------------------------------
    void setTitle(const std::string& text) override;
    void setText(int id, const std::string& text) override;
    void setEnabled(int id, bool enabled) override;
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
    void setStatus(const std::string& text) override;
    void stripSetText(const std::string& text) override;
    BoxAnswer messageBox(const std::string& text, const std::string& caption, BoxButtons buttons,
                         BoxIcon icon, bool owned) override;
    void beep() override;
    std::optional<std::string> openFileDialog(const std::string& title,
                                              const std::string& filter) override;
    std::optional<std::string> saveFileDialog(const std::string& title,
                                              const std::string& filter) override;
    std::optional<std::string> textPrompt(const std::string& title,
                                          const std::string& label) override;
    std::optional<int> popupMenu(int anchorId, const std::vector<std::string>& items,
                                 int checked) override;
    void startTimer(int periodMs) override;
    void endProgram(int exitCode) override;

    // The dialog procedures' way in; not for other callers.
    intptr_t handleMessage(unsigned message, uintptr_t wParam, intptr_t lParam);
    intptr_t handleStripPaint(HWND__* strip, unsigned message, uintptr_t wParam, intptr_t lParam);
    void command(int id);
    // WM_CONTEXTMENU over `target` (the message's wParam), on the window or
    // on its panel: a control of either asks the core for its menu.
    void contextMenu(HWND__* target);

private:
    void createDialog();
    void createServicePanel();
    void createToggle();
    HWND__* control(int id) const;
    void wake();
    void runQueued();
    void paintNow();
    void paintWindow();
    void reportSize();
    void placePanel();
    void closeAndTeardown(int exitCode);
    int panelHeight() const;
    // What the common log and strip parts do to the list box and the
    // progress bar of `window`.
    static ListControl logListControl(Win32Window* window);
    static StripControl stripControl(Win32Window* window);
    HPEN__* pen(Color color);
    HBRUSH__* brush(Color color);
    HBITMAP__* picture(int pictureId);

    HINSTANCE__* instance_ = nullptr;
    HWND__* hwnd_ = nullptr;
    std::string creationProblem_;
    // The window the other threads' wake-ups go to; null once it is going.
    std::atomic<HWND__*> wakeTarget_{nullptr};
    std::atomic<bool> wakePosted_{false};

    // The dialog's own area in pixels, measured once it is made.
    int dialogWidth_ = 0;
    int dialogHeight_ = 0;

    HWND__* panel_ = nullptr;
    int panelNominalHeight_ = 0;
    // The panel's controls under the log list, where the template puts them
    // (client pixels of the panel at its nominal height).
    struct PanelControl {
        HWND__* control;
        int x;
        int y;
    };
    std::vector<PanelControl> belowList_;
    bool panelShown_ = false;
    HWND__* toggle_ = nullptr;
    HWND__* tooltip_ = nullptr;
    std::set<int> tipped_;  // controls with a hint registered

    WindowProcedure* procedure_ = nullptr;
    std::function<void()> teardown_;

    // The indicator bar and the pictures as the core last gave them.
    Color barColor_ = Color::Black;
    Rect barRect_;
    std::map<uint32_t, HPEN__*> pens_;
    std::map<uint32_t, HBRUSH__*> brushes_;
    std::map<int, HBITMAP__*> pictures_;  // by resource id; null: not built in
    int slotPicture_[3] = {0, 0, 0};

    HWND__* strip_ = nullptr;
    HFONT__* stripFont_ = nullptr;
    intptr_t stripDefaultProc_ = 0;
    std::string stripText_;

    int logWidest_ = 0;  // the list's horizontal extent in pixels

    bool paintScheduled_ = false;
    bool ending_ = false;
    bool ended_ = false;
    int exitCode_ = 0;
};

}  // namespace orlant::win32
