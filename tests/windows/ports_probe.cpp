// A small Windows helper for the Wine smoke test: the Win32 back end's
// ports as the programs make them (MakePlatformServices: the command line's
// names, none here, and the devices kept in the registry), asked directly.
//
//   orlant-ports-probe.exe list
//       the COM ports found through SetupAPI, one line each:
//       COM7 [7] "USB Serial Port (COM7)" driver=usbser usb=0403:6001 serial=A50285BI interface=0 maker=FTDI
//       then "N port(s)"
//   orlant-ports-probe.exe assign N DEVICE keep|run
//       assign(N, DEVICE, remember = keep) and "assigned" (or "not assigned:
//       " and why), then "COMN: " and describe(N), and "opens" or "fails: "
//       with the error and the advice
//   orlant-ports-probe.exe text
//       the back end's UTF-8 <-> UTF-16 conversions (win32/wide_text.h) on a
//       table of texts, one "FAIL: " line for each that converts wrongly,
//       then "text: N case(s) ok" or "text: N failure(s)"
//
// Each notice of the services comes first, as "notice: WHAT: TEXT".
// Not shipped with the programs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform_services.h"
#include "platform/win32/wide_text.h"

using namespace orlant;

namespace {

std::string hex(const std::wstring& text) {
    std::string out;
    char unit[8];
    for (wchar_t c : text) {
        std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

// The conversions, checked against what the system's own must give; the
// number of cases that do not.
int checkTexts() {
    struct Case {
        const char* what;
        std::string utf8;
        std::wstring shown;  // Widen
        std::wstring name;   // WidenPath
    };
    const Case cases[] = {
        {"empty", "", L"", L""},
        {"ASCII", "COM7 nlec.txt", L"COM7 nlec.txt", L"COM7 nlec.txt"},
        {"umlauts", "Pr\xC3\xBC" "fung \xC3\x84\xC3\x96\xC3\x9C", L"Pr\u00FCfung \u00C4\u00D6\u00DC",
         L"Pr\u00FCfung \u00C4\u00D6\u00DC"},
        {"CJK", "\xE6\xB5\x8B\xE8\xAF\x95", L"\u6D4B\u8BD5", L"\u6D4B\u8BD5"},
        {"U+1F600", "a\xF0\x9F\x98\x80" "b", L"a\xD83D\xDE00" L"b", L"a\xD83D\xDE00" L"b"},
        {"a stray byte", "a\xFF" "b.txt", L"a\xFFFD" L"b.txt", L"a?b.txt"},
        {"a sequence cut short", "\xC3\xA4\xE6\xB5" "x", L"\u00E4\xFFFD\xFFFD" L"x",
         L"\u00E4??x"},
        {"an overlong slash", "a\xC0\xAF" "b", L"a\xFFFD\xFFFD" L"b", L"a??b"},
        {"an encoded surrogate", "\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD", L"???"},
        {"a NUL inside", std::string("a\0b", 3), std::wstring(L"a\0b", 3),
         std::wstring(L"a\0b", 3)},
    };
    int failures = 0, count = 0;
    for (const Case& c : cases) {
        ++count;
        const std::wstring shown = win32::Widen(c.utf8);
        const std::wstring name = win32::WidenPath(c.utf8);
        if (shown != c.shown || name != c.name) {
            std::printf("FAIL: %s: Widen %s/ WidenPath %s\n", c.what, hex(shown).c_str(),
                        hex(name).c_str());
            ++failures;
        }
        // What is valid comes back as it went.
        if (c.shown == c.name && win32::Narrow(shown) != c.utf8) {
            std::printf("FAIL: %s: Narrow(Widen(text)) is not the text\n", c.what);
            ++failures;
        }
    }
    // A lone surrogate, as a file name on the system may hold one.
    ++count;
    if (win32::Narrow(std::wstring(L"x\xD800y")) != "x\xEF\xBF\xBDy") {
        std::printf("FAIL: a lone surrogate is not U+FFFD in UTF-8\n");
        ++failures;
    }
    // A name that is no UTF-8 opens no file: the system refuses it.
    ++count;
    const std::wstring bad = win32::WidenPath("orlant-probe-\xFF.txt");
    HANDLE made = CreateFileW(bad.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
        CloseHandle(made);
        DeleteFileW(bad.c_str());
        std::printf("FAIL: a name that is no UTF-8 made a file\n");
        ++failures;
    }
    if (failures == 0) {
        std::printf("text: %d case(s) ok\n", count);
    } else {
        std::printf("text: %d failure(s)\n", failures);
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "text" && argc == 2) return checkTexts() == 0 ? 0 : 1;
    PlatformServices services = MakePlatformServices({}, true);
    for (const PlatformNotice& notice : services.notices) {
        std::printf("notice: %s: %s\n", notice.what.c_str(), notice.error.text().c_str());
    }
    SerialPorts& ports = *services.ports;
    if (command == "list" && argc == 2) {
        const DiscoveredPorts found = ports.discover();
        for (const DiscoveredPort& port : found) {
            std::printf("%s [%d] \"%s\" driver=%s", port.device.c_str(), port.comNumber,
                        port.description.c_str(), port.driver.c_str());
            if (port.usb) {
                std::printf(" usb=%04x:%04x serial=%s interface=%d", port.vendorId,
                            port.productId, port.serial.c_str(), port.interfaceNumber);
            }
            std::printf(" maker=%s\n", port.manufacturer.c_str());
        }
        std::printf("%zu port(s)\n", found.size());
        return 0;
    }
    if (command == "assign" && argc == 5) {
        const int n = std::atoi(argv[2]);
        const std::string keep = argv[4];
        const SysError error = ports.assign(n, argv[3], keep == "keep");
        if (error.isError()) {
            std::printf("not assigned: %s\n", error.text().c_str());
        } else {
            std::printf("assigned\n");
        }
        std::printf("COM%d: %s\n", n, ports.describe(n).c_str());
        OpenResult opened = ports.open(n);
        if (opened.device) {
            opened.device->close();
            std::printf("opens\n");
        } else {
            std::printf("fails: %s (%s)\n", opened.error.text().c_str(), opened.advice.c_str());
        }
        return 0;
    }
    std::fprintf(stderr, "usage: orlant-ports-probe.exe list | assign N DEVICE keep|run\n");
    return 3;
}
