// The service history: a line of JSON for every operation that touched a
// unit (a download, the erase, each service transfer, code 19), from
// either front end, whatever its result, appended to the user's history
// file (platform/history_store.h) when the operation ends.
//
// Principles of operation:
// - One place builds and writes the line: the operations hand their end
//   over as a HistoryEntry; the time, the program's version, the front end,
//   the computer, the unit and the port are added here.
// - The history never stops or fails an operation. A history that cannot
//   be written is said once in the event log (and to the front end, which
//   may say it again where its operator reads), and the operations go on.
// - It is off with the front end's --no-history, with the settings value
//   History = 0, or without a store (a program that keeps none); nothing is
//   written then, and nothing said.
// - Any thread: the image stream and the erase end on their worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "model/event_log.h"
#include "model/results.h"
#include "platform/history_store.h"

namespace orlant {

// The settings value that turns the history off with 0; missing means on.
constexpr const char* HISTORY_VALUE = "History";

// The words of each operation in a record, the same as orlant-cli's
// commands.
constexpr const char* DOWNLOAD_COMMAND = "download";
constexpr const char* ERASE_COMMAND = "erase";
constexpr const char* CODE19_COMMAND = "code19";

// An image or a file by name, size and SHA-256.
struct FileFacts {
    std::string name;
    uint64_t size = 0;
    std::string sha256;
};

// The port an operation ran on: its COM number, the device that number
// opened, and the USB serial number of the adapter when the system's list
// of devices knows it.
struct PortFacts {
    int com = 0;
    std::string device;
    std::optional<std::string> adapterSerial;
};

// One operation on the unit, as it ended.
struct HistoryEntry {
    std::string command;
    std::optional<FileFacts> image;  // a download: the image streamed
    std::optional<FileFacts> file;   // a transfer: the bytes sent, or the file fetched
    std::optional<int64_t> bytes;
    double seconds = 0;
    int32_t resends = 0;
    Result result = Result::Failed;
    std::string message;  // the last the operator was told of it
    // The port it ran on; the one open now when not given.
    std::optional<PortFacts> port;
};

// What a front end says of itself for the history.
struct HistoryAuthor {
    std::string frontEnd = "window";  // "window" or "cli"
    std::string unit;                 // the operator's name for the unit
    bool enabled = true;              // false: --no-history
    // Runs once, with the text logged, when the history cannot be written.
    std::function<void(const std::string&)> failed;
};

// What a line holds besides the entry.
struct HistoryStamp {
    int64_t utcMs = 0;
    std::string version;
    std::string frontEnd;
    std::string computer;
    std::optional<PortFacts> port;
    std::string unit;
};

// The line (without its end), its keys in the order of the history's
// description: time, version, frontEnd, computer, com, device,
// adapterSerial, unit, command, image, file, bytes, seconds, resends,
// result, message.
std::string HistoryLine(const HistoryStamp& stamp, const HistoryEntry& entry);
// "2026-12-13T17:24:30.125Z": `ms` since 1970 in UTC.
std::string UtcText(int64_t ms);

class ServiceHistory {
public:
    explicit ServiceHistory(EventLog& log) : log_(log) {}

    // Window thread, before any operation: where the history goes (null:
    // nowhere), who writes it, and whether the settings turned it off.
    void start(HistoryStore* store, HistoryAuthor author, bool settingOn);
    // Whether lines are written.
    bool on() const { return store_ != nullptr; }
    // Window thread: the port that opened, or none (closed, lost, or it
    // did not open).
    void setPort(std::optional<PortFacts> port);
    std::optional<PortFacts> port() const;
    // Any thread: appends the entry's line; a failure is said once.
    void record(const HistoryEntry& entry);
    const std::string& path() const { return path_; }

private:
    EventLog& log_;
    HistoryStore* store_ = nullptr;
    HistoryAuthor author_;
    std::string path_;
    SysError pathError_;
    std::string computer_;
    mutable std::mutex portLock_;
    std::optional<PortFacts> port_;
    std::atomic<bool> told_{false};
};

}  // namespace orlant
