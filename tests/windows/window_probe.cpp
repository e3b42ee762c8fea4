// A stand-in for the core over the Win32 window, for the Wine smoke test
// (tests/windows/wine_smoke.sh): the window as the program makes it, with a
// procedure that answers a control's context-menu request with a menu and
// says on standard output what happened:
//
//   context menu ID       onContextMenu(ID) arrived
//   picked N | picked none what popupMenu() gave back
//
// The menu has three items with the second one checked. Command 2 (Esc,
// the close box) ends the probe with 0. Not shipped with the programs.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ids.h"
#include "platform/win32/win32_window.h"

#include <windows.h>

namespace {

using namespace orlant;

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
        const std::optional<int> picked = window_.popupMenu(id, items, 1);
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
