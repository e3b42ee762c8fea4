// The service history's file on a POSIX system: where it goes for each
// XDG_STATE_HOME, the folders and the file made private, one whole line per
// append, what is not a file refused without waiting, and the lines of four
// programs appending at once each whole.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/json_reader.h"
#include "platform/posix/posix_history_store.h"
#include "support/scoped_env.h"
#include "support/test_files.h"

extern char** environ;

namespace orlant {
namespace {

namespace fs = std::filesystem;

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orlant-history-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        home.emplace("HOME", dir + "/home");
    }
    void TearDown() override {
        home.reset();
        fs::remove_all(dir);
    }
    static mode_t modeOf(const std::string& path) {
        struct stat info{};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    std::string dir;
    std::optional<test::ScopedEnv> home;
    PosixHistoryStore store;
};

TEST_F(HistoryStoreTest, ThePathFollowsXdgStateHomeOnlyWhenItIsAbsolute) {
    const std::string inHome = dir + "/home/.local/state/orlant-download/history.jsonl";
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {dir + "/state", dir + "/state/orlant-download/history.jsonl"},
        {std::string(), inHome},
        {std::string("relative/state"), inHome},
        {std::nullopt, inHome},
    };
    for (const auto& [state, want] : cases) {
        SCOPED_TRACE(state.value_or("(unset)"));
        test::ScopedEnv variable("XDG_STATE_HOME", state.value_or(""));
        if (!state) unsetenv("XDG_STATE_HOME");
        SysError error;
        EXPECT_EQ(store.path(error), want);
        EXPECT_FALSE(error.isError());
    }
}

TEST_F(HistoryStoreTest, AppendsWholeLinesToAPrivateFileInPrivateFolders) {
    const mode_t mask = ::umask(0);  // the modes are the program's own, not the mask's
    fs::create_directories(dir + "/home/.local");
    fs::permissions(dir + "/home/.local", fs::perms(0755));
    const std::string path = dir + "/home/.local/state/orlant-download/history.jsonl";
    EXPECT_FALSE(store.append(path, "{\"n\": 1}\n").isError());
    EXPECT_FALSE(store.append(path, "{\"n\": 2}\n").isError());
    ::umask(mask);
    EXPECT_EQ(test::ReadFile(path), "{\"n\": 1}\n{\"n\": 2}\n");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir + "/home/.local/state/orlant-download"), 0700u);
    EXPECT_EQ(modeOf(dir + "/home/.local/state"), 0700u);
    EXPECT_EQ(modeOf(dir + "/home/.local"), 0755u);  // there already: left as it was
}

TEST_F(HistoryStoreTest, WhatIsNotAFileIsRefusedWithoutWaiting) {
    fs::create_directories(dir + "/folder/history.jsonl");
    const SysError folder = store.append(dir + "/folder/history.jsonl", "{}\n");
    EXPECT_TRUE(folder.isError());
    EXPECT_EQ(folder.text(), dir + "/folder/history.jsonl: Is a directory");
    // A FIFO with no reader would hold a plain open for writing for ever.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const SysError fifo = store.append(dir + "/fifo", "{}\n");
    EXPECT_TRUE(fifo.isError());
    EXPECT_EQ(fifo.text(), dir + "/fifo: not a regular file");
    // A folder that cannot be made (a file is in its place).
    test::WriteFile(dir + "/plain", "x");
    EXPECT_TRUE(store.append(dir + "/plain/orlant-download/history.jsonl", "{}\n").isError());
}

// Four programs appending 1 000 lines each at the same time, through the
// very append the programs use: 4 000 lines, each whole, none lost.
TEST_F(HistoryStoreTest, FourProgramsAppendingAtOnceNeverMixTheirLines) {
    constexpr int kWriters = 4;
    constexpr int kLines = 1000;
    const std::string path = dir + "/state/orlant-download/history.jsonl";
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const std::string writer = std::to_string(w);
        const std::string count = std::to_string(kLines);
        std::vector<char*> argv = {const_cast<char*>(ORLANT_HISTORY_APPEND_PROBE),
                                   const_cast<char*>(path.c_str()),
                                   const_cast<char*>(writer.c_str()),
                                   const_cast<char*>(count.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::ifstream in(path, std::ios::binary);
    std::map<int, std::set<int>> seen;
    int lines = 0;
    for (std::string text; std::getline(in, text); ++lines) {
        const std::optional<cli::JsonValue> line = cli::ReadJson(text);
        ASSERT_TRUE(line) << "line " << lines + 1 << " is no whole line: " << text.substr(0, 80);
        const int writer = static_cast<int>(line->member("writer")->number);
        const int n = static_cast<int>(line->member("n")->number);
        const std::string pad = line->textOf("pad");
        ASSERT_EQ(pad, std::string(static_cast<size_t>(n * 37 % 9001), static_cast<char>('a' + writer)))
            << "line " << lines + 1;
        EXPECT_TRUE(seen[writer].insert(n).second) << "writer " << writer << " line " << n << " twice";
    }
    EXPECT_EQ(lines, kWriters * kLines);
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(seen[w].size(), static_cast<size_t>(kLines));
}

}  // namespace
}  // namespace orlant
