// A small Windows helper for the Wine smoke test: finds the download
// utility's main window by its title, reads its controls and posts it
// WM_COMMAND messages, as a click on a button would.
//
//   post_command.exe [--wait SECONDS] [--text ID | --checked ID | ID]...
//
// Waits up to SECONDS (default 20) for the window and prints "found", then
// does each step in turn:
//   --text ID     prints "text ID: " and the text of the control ID (on the
//                 window or on its service panel)
//   --checked ID  prints "checked ID: " and 1 or 0 (the button's check)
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
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (GetDlgCtrlID(child) != s->id) return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool ParseId(const char* text, long& out) { return ParseNumber(text, out) && out > 0 && out < 0x10000; }

enum class Kind { Text, Checked, Post };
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
        } else if ((arg == "--text" || arg == "--checked") && i + 1 < argc && ParseId(argv[i + 1], value)) {
            steps.push_back({arg == "--text" ? Kind::Text : Kind::Checked, value});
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
        HWND control = FindControl(window, id);
        if (control == nullptr) {
            std::fprintf(stderr, "post_command: the window has no control %d\n", id);
            return 2;
        }
        if (step.kind == Kind::Checked) {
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
