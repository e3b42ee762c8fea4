// A shell over fakes: a recording window, a manual clock, fake ports, an
// in-memory settings store and a service history kept in memory. COM1 opens
// a fake device unless a test says not.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "app/shell.h"
#include "platform/posix/posix_desktop.h"
#include "support/fake_serial.h"
#include "support/fake_window.h"
#include "support/full_disk.h"
#include "support/manual_clock.h"
#include "support/memory_resources.h"
#include "support/recording_history.h"

namespace orlant::test {

// Real temporary files and fetched files; a viewer that only records what
// it was given; a disk that may fill up.
class RecordingDesktop : public PosixDesktop {
public:
    // The files handed to the viewer (a saved log) go with the viewer.
    ~RecordingDesktop() override {
        for (const std::string& path : handed_) std::remove(path.c_str());
    }
    bool openInTextViewer(const std::string& path) override {
        opened.push_back(path);
        handed_.push_back(path);
        return viewerStarts;
    }
    std::unique_ptr<OutputFile> makeFileBeside(const std::string& file, SysError& error) override {
        std::unique_ptr<OutputFile> made = PosixDesktop::makeFileBeside(file, error);
        return diskRoom ? FillingUp(std::move(made), file, *diskRoom) : std::move(made);
    }
    std::vector<std::string> opened;
    bool viewerStarts = true;  // false: no viewer is installed
    // Set: the disk is full once a fetch's new file holds this many bytes.
    std::optional<uint64_t> diskRoom;

private:
    std::vector<std::string> handed_;
};

class ShellFixture : public ::testing::Test {
protected:
    ShellFixture() : ShellFixture(HistoryAuthor{}) {}
    // What the front end says of itself in the history (--no-history: off).
    explicit ShellFixture(HistoryAuthor author) : author_(std::move(author)) { ports.devices[1] = com1; }
    ~ShellFixture() override {
        window.close();
        shell.teardown();
    }
    void start() {
        window.attach(&shell);
        shell.start();
        window.pump();
    }

    FakeWindow window;
    ManualClock clock;
    RecordingDesktop desktop;
    FakePorts ports;
    MemorySettings settings;
    MemoryResources resources;
    std::shared_ptr<FakeDevice> com1 = std::make_shared<FakeDevice>();
    RecordingHistory history;

private:
    HistoryAuthor author_;

protected:
    Shell shell{Services{window, clock, desktop, ports, settings, resources, &history, author_}};
};

}  // namespace orlant::test
