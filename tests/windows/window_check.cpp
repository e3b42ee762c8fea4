// Whether this Wine session can make a window: a hidden pop-up, made and
// destroyed at once. The Wine tests run it before they start a window
// program, so that the session's desktop and display driver are up and a
// session that cannot reach the display is told as such, not as a fault of
// the program.
//
//   window_check.exe      exit 0: a window was made; 1: none could be
//
// Wine picks a process's display driver once, when it first needs one, so
// each try is a process of its own.
#include <cstdio>

#include <windows.h>

int main() {
    HWND window = CreateWindowExW(0, L"STATIC", L"window check", WS_POPUP, 0, 0, 1, 1, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        std::printf("window_check: no window (error %lu)\n", GetLastError());
        return 1;
    }
    DestroyWindow(window);
    return 0;
}
