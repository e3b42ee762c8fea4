// The Qt back end's smaller parts: file dialog filters, and signals turned
// into events of the window thread.
#include <gtest/gtest.h>

#include <csignal>

#include "gui_support.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/signal_watch.h"

namespace orlant::test {
namespace {

// Each Windows-style filter is NUL-separated description and pattern pairs ended by an empty
// entry, and the s literal keeps those NULs inside the std::string. Patterns split by semicolons
// come out split by spaces, "*.*" becomes "*", and text already in Qt's form passes unchanged.
TEST(FileFilter, WindowsPairsBecomeQtFilters) {
    using namespace std::string_literals;
    struct Case {
        std::string given;
        const char* qt;
    };
    const Case cases[] = {
        {"Text files\0*.txt\0All files\0*.*\0\0"s, "Text files (*.txt);;All files (*)"},
        {"Bitmaps\0*.bmp;*.txt\0"s, "Bitmaps (*.bmp *.txt)"},
        {"Settings (*.set);;All (*)", "Settings (*.set);;All (*)"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qt::QtFileFilter(c.given).toStdString(), c.qt);
}

TEST(SignalWatch, ATermSignalBecomesAnEventOfTheWindowThread) {
    TestApplication();
    std::vector<int> seen;
    {
        qt::SignalWatch watch([&](int signo) { seen.push_back(signo); });
        ASSERT_TRUE(watch.active());
        // Both signals are raised on the test thread, but the callback may only run later, from
        // the event loop, and in the order they were raised.
        std::raise(SIGTERM);
        std::raise(SIGINT);
        EXPECT_TRUE(seen.empty()) << "the handler itself must only wake the loop";
        EXPECT_TRUE(ProcessUntil([&] { return seen.size() == 2; }));
    }
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT}));
    struct sigaction now {};
    // A null new action only reads the handler now installed.
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the default action is back once the watch ends";
}

}  // namespace
}  // namespace orlant::test
