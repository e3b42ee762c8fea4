// The log file mirror when the file stops taking lines (a full disk,
// /dev/full here): said once, then the lines stay in the window only.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "model/event_log.h"
#include "support/fake_window.h"

namespace orlant {
namespace {

using test::FakeWindow;

class LogMirrorFailure : public ::testing::Test {
protected:
    void SetUp() override {
        std::FILE* full = std::fopen("/dev/full", "w");
        if (full == nullptr) GTEST_SKIP() << "no /dev/full to stand for a full disk";
        // The back end's report: the system's text, read straight after the
        // failed write, and a line of its own in the log.
        log.mirrorTo(full, [this] {
            reasons.push_back(std::strerror(errno));
            AppendLogLine(log, "log file failed");
        });
    }

    FakeWindow window;
    EventLog log{window};
    std::vector<std::string> reasons;
};

TEST_F(LogMirrorFailure, IsReportedOnceWithTheSystemsTextThenMirroringStops) {
    LogMessage(log, {}, "Opening Device Com%d ...", 1);
    AppendLogLine(log, "Device Com1 opened successfully.");
    EXPECT_EQ(reasons, (std::vector<std::string>{std::strerror(ENOSPC)}));
    EXPECT_EQ(window.log, (std::vector<std::string>{"Opening Device Com1 ...", "log file failed",
                                                    "Device Com1 opened successfully."}));
}

// A worker's line is written on the window thread inside the send that
// adds it; the report adds its own line from there without waiting on
// itself.
TEST_F(LogMirrorFailure, AReportFromAWorkersLineReachesTheLog) {
    std::thread worker([&] { AppendLogLine(log, "Loading new bootloader ... "); });
    EXPECT_TRUE(window.pumpUntil([&] { return window.log.size() == 2; }))
        << "the report did not reach the log; the send may be stuck";
    worker.join();
    EXPECT_EQ(window.log,
              (std::vector<std::string>{"Loading new bootloader ... ", "log file failed"}));
    EXPECT_EQ(reasons.size(), 1u);
}

}  // namespace
}  // namespace orlant
