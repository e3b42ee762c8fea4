// A stand-in for the core over the Win32 window, for the Wine smoke test
// (tests/windows/wine_smoke.sh): the window as the program makes it, with a
// procedure that answers a control's context-menu request with a menu and
// says on standard output what happened:
//
//   context menu ID        onContextMenu(ID) arrived
//   item I: TEXT [checked] each item of the menu shown, read from the menu
//                          itself while it is open
//   picked N | picked none what popupMenu() gave back
//
// The menu has three items with the second one checked. Command 2 (Esc,
// the close box) ends the probe with 0. Not shipped with the programs.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ids.h"
#include "platform/win32/win32_window.h"

#include <windows.h>

namespace {

using namespace orlant;

// EnumThreadWindows' callback (a function of the system's calling
// convention, which a lambda is not on i686): keeps a shown popup menu.
BOOL CALLBACK KeepShownMenu(HWND candidate, LPARAM found) {
    char name[64] = "";
    GetClassNameA(candidate, name, sizeof name);
    if (std::strcmp(name, "#32768") != 0 || !IsWindowVisible(candidate)) return TRUE;
    *reinterpret_cast<HWND*>(found) = candidate;
    return FALSE;
}

// The popup menu `thread` shows now, or null.
HWND ShownMenu(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, KeepShownMenu, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Prints the items of the menu `thread` shows, once it shows one: its text
// and check mark as the menu holds them. Gives up once `closed` (the menu
// came and went between two looks) or after 5 s.
void PrintShownMenu(DWORD thread, const std::atomic<bool>* closed) {
    for (int tries = 0; tries < 100 && !closed->load(); ++tries) {
        if (HWND shown = ShownMenu(thread)) {
            // The thread's menu loop answers while the menu is open.
            HMENU menu = reinterpret_cast<HMENU>(SendMessageA(shown, MN_GETHMENU, 0, 0));
            const int count = menu != nullptr ? GetMenuItemCount(menu) : -1;
            for (int i = 0; i < count; ++i) {
                char text[256] = "";
                GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
                std::printf("item %d: %s%s\n", i, text, (state & MF_CHECKED) != 0 ? " [checked]" : "");
            }
            if (count < 0) std::printf("the menu shown has no items to read\n");
            return;
        }
        Sleep(50);
    }
    std::printf("no menu shown\n");
}

class Probe final : public WindowProcedure {
public:
    explicit Probe(win32::Win32Window& window) : window_(window) {}
    void onPaint() override {}
    void onSize(int, int, int) override {}
    void onTimer() override {}
    void onMessage(const PostedMessage&) override {}
    void onCommand(int id) override {
        if (id == ID_CANCEL) window_.endProgram(0);
    }
    void onContextMenu(int id) override {
        std::printf("context menu %d\n", id);
        const std::vector<std::string> items = {"COM5 (Communications Port (COM5))",
                                                "COM7 (USB Serial Port (COM7), serial A50285BI)",
                                                "\\\\.\\COM12"};
        std::atomic<bool> closed{false};
        std::thread reader(PrintShownMenu, GetCurrentThreadId(), &closed);
        const std::optional<int> picked = window_.popupMenu(id, items, 1);
        closed = true;
        reader.join();
        if (picked) {
            std::printf("picked %d\n", *picked);
        } else {
            std::printf("picked none\n");
        }
    }

private:
    win32::Win32Window& window_;
};

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    win32::Win32Window window(GetModuleHandleA(nullptr));
    if (!window.created()) {
        std::fprintf(stderr, "window_probe: the dialog template gave no window\n");
        return 2;
    }
    Probe probe(window);
    window.attach(&probe, [] {});
    window.setTitle(WindowTitle);
    window.show();
    return window.run();
}
