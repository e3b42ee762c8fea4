// A small Windows helper for the Wine smoke test: finds the download
// utility's main window by its title, reads its controls and posts it
// WM_COMMAND messages, as a click on a button would.
//
//   post_command.exe [--wait SECONDS]
//                    [--text ID | --checked ID | --tip ID | --menu ID | --corner ID | --pick N | ID]...
//
// Waits up to SECONDS (default 20) for the window and prints "found", then
// does each step in turn:
//   --text ID     prints "text ID: " and the text of the control ID (on the
//                 window or on its service panel)
//   --checked ID  prints "checked ID: " and 1 or 0 (the button's check)
//   --tip ID      moves the mouse onto control ID, waits up to 5 s for the
//                 window's tooltip to show and prints "tip ID: " and its text
//   --menu ID     posts the control WM_CONTEXTMENU as the menu key does (the
//                 control hands it to its dialog) and prints "menu ID"
//   --corner ID   prints "corner ID: X,Y", the control's bottom-left corner
//                 on the screen
//   --pick N      waits up to 5 s for the window's popup menu, prints "menu
//                 at X,Y" (its top-left corner), then picks item N (1 is the
//                 first) with the arrow keys and Enter, or closes it with Esc
//                 for N = 0, and prints "pick N"
//   ID            posts WM_COMMAND with BN_CLICKED for command ID and prints
//                 "posted ID"
// Exit status: 0 done, 1 no such window in time, 2 a step failed, 3 a bad
// command line.
//
// Built with the mingw-w64 toolchain by tests/windows/wine_smoke.sh; it is
// not shipped with the programs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kTitle = "Orlant (v1.1.0) 2 Dodi Software Download Utility";

bool ParseNumber(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

// The control ID among the window's descendants (the service panel's
// controls are children of a child dialog), or null.
HWND FindControl(HWND window, int id) {
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (GetDlgCtrlID(child) != s->id) return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool ParseId(const char* text, long& out) { return ParseNumber(text, out) && out > 0 && out < 0x10000; }

enum class Kind { Text, Checked, Tip, Menu, Corner, Pick, Post };

// A popup menu of `thread` shown now (the system's menu class), or null.
HWND ShownMenu(DWORD thread) {
    struct Search {
        DWORD thread;
        HWND found;
    } search{thread, nullptr};
    EnumWindows(
        [](HWND candidate, LPARAM data) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char name[64] = "";
            GetClassNameA(candidate, name, sizeof name);
            if (GetWindowThreadProcessId(candidate, nullptr) != s->thread ||
                std::strcmp(name, "#32768") != 0 || !IsWindowVisible(candidate)) {
                return TRUE;
            }
            s->found = candidate;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void PostKey(HWND to, WPARAM key) {
    PostMessageA(to, WM_KEYDOWN, key, 1);
    PostMessageA(to, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// The text of a tooltip window of `thread` that is shown now; empty when
// none is.
std::string ShownTip(DWORD thread) {
    struct Search {
        DWORD thread;
        std::string text;
    } search{thread, {}};
    EnumWindows(
        [](HWND candidate, LPARAM data) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char name[64] = "";
            GetClassNameA(candidate, name, sizeof name);
            if (GetWindowThreadProcessId(candidate, nullptr) != s->thread ||
                lstrcmpiA(name, "tooltips_class32") != 0 || !IsWindowVisible(candidate)) {
                return TRUE;
            }
            // The tip's text is no caption: GetWindowText does not ask
            // another process's window for it, WM_GETTEXT does.
            char text[1024] = "";
            DWORD_PTR copied = 0;
            SendMessageTimeoutA(candidate, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                                SMTO_ABORTIFHUNG, 2000, &copied);
            s->text = text;
            return s->text.empty();
        },
        reinterpret_cast<LPARAM>(&search));
    return search.text;
}
struct Step {
    Kind kind;
    long id;
};

}  // namespace

int main(int argc, char** argv) {
    // Each line is out as soon as it is said, even when a later step fails.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    long waitSeconds = 20;
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long value = 0;
        if (arg == "--wait" && i + 1 < argc && ParseNumber(argv[i + 1], value) && value >= 0) {
            waitSeconds = value;
            ++i;
        } else if ((arg == "--text" || arg == "--checked" || arg == "--tip" || arg == "--menu" ||
                    arg == "--corner") &&
                   i + 1 < argc && ParseId(argv[i + 1], value)) {
            const Kind kind = arg == "--text"      ? Kind::Text
                              : arg == "--checked" ? Kind::Checked
                              : arg == "--tip"     ? Kind::Tip
                              : arg == "--menu"    ? Kind::Menu
                                                   : Kind::Corner;
            steps.push_back({kind, value});
            ++i;
        } else if (arg == "--pick" && i + 1 < argc && ParseNumber(argv[i + 1], value) &&
                   value >= 0 && value < 100) {
            steps.push_back({Kind::Pick, value});
            ++i;
        } else if (ParseId(argv[i], value)) {
            steps.push_back({Kind::Post, value});
        } else {
            std::fprintf(stderr, "post_command: bad argument %s\n", argv[i]);
            return 3;
        }
    }

    HWND window = nullptr;
    for (long tries = 0; tries <= waitSeconds * 10; ++tries) {
        window = FindWindowA(nullptr, kTitle);
        if (window != nullptr) break;
        Sleep(100);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "post_command: no window titled \"%s\"\n", kTitle);
        return 1;
    }
    std::printf("found\n");

    for (const Step& step : steps) {
        const int id = static_cast<int>(step.id);
        if (step.kind == Kind::Post) {
            const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
            const LPARAM control = reinterpret_cast<LPARAM>(FindControl(window, id));
            if (!PostMessageA(window, WM_COMMAND, wParam, control)) {
                std::fprintf(stderr, "post_command: PostMessage(%d) failed: error %lu\n", id,
                             static_cast<unsigned long>(GetLastError()));
                return 2;
            }
            std::printf("posted %d\n", id);
            continue;
        }
        if (step.kind == Kind::Pick) {
            const DWORD thread = GetWindowThreadProcessId(window, nullptr);
            HWND menu = nullptr;
            for (int tries = 0; tries < 50 && menu == nullptr; ++tries) {
                menu = ShownMenu(thread);
                if (menu == nullptr) Sleep(100);
            }
            if (menu == nullptr) {
                std::fprintf(stderr, "post_command: no popup menu shown\n");
                return 2;
            }
            RECT place{};
            GetWindowRect(menu, &place);
            std::printf("menu at %ld,%ld\n", static_cast<long>(place.left),
                        static_cast<long>(place.top));
            // The menu's own loop takes the keys from the thread's queue;
            // the first arrow marks the first item.
            for (long k = 0; k < step.id; ++k) PostKey(menu, VK_DOWN);
            PostKey(menu, step.id == 0 ? VK_ESCAPE : VK_RETURN);
            std::printf("pick %d\n", id);
            continue;
        }
        HWND control = FindControl(window, id);
        if (control == nullptr) {
            std::fprintf(stderr, "post_command: the window has no control %d\n", id);
            return 2;
        }
        if (step.kind == Kind::Corner) {
            RECT place{};
            GetWindowRect(control, &place);
            std::printf("corner %d: %ld,%ld\n", id, static_cast<long>(place.left),
                        static_cast<long>(place.bottom));
        } else if (step.kind == Kind::Menu) {
            if (!PostMessageA(control, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), -1)) {
                std::fprintf(stderr, "post_command: cannot post WM_CONTEXTMENU to %d\n", id);
                return 2;
            }
            std::printf("menu %d\n", id);
        } else if (step.kind == Kind::Tip) {
            RECT place{};
            GetWindowRect(control, &place);
            const int x = (place.left + place.right) / 2;
            const int y = (place.top + place.bottom) / 2;
            const DWORD thread = GetWindowThreadProcessId(window, nullptr);
            std::string tip;
            // The mouse comes from beside the control, as a hand moves it,
            // then rests on it until the tip shows (moved once more halfway,
            // should the first move have been lost).
            SetCursorPos(place.left - 20, y);
            Sleep(200);
            for (int tries = 0; tries < 50 && tip.empty(); ++tries) {
                if (tries % 25 == 0) SetCursorPos(x + tries / 25, y);
                Sleep(100);
                tip = ShownTip(thread);
            }
            if (tip.empty()) {
                std::fprintf(stderr, "post_command: no tooltip shown over %d\n", id);
                return 2;
            }
            std::printf("tip %d: %s\n", id, tip.c_str());
        } else if (step.kind == Kind::Checked) {
            const LRESULT state = SendMessageA(control, BM_GETCHECK, 0, 0);
            std::printf("checked %d: %d\n", id, state == BST_CHECKED ? 1 : 0);
        } else {
            char text[1024] = "";
            GetWindowTextA(control, text, static_cast<int>(sizeof text));
            std::printf("text %d: %s\n", id, text);
        }
    }
    return 0;
}
