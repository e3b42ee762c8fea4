// The record --json ends a command with: one line of JSON, always valid
// UTF-8 whatever bytes a file name holds, and the one set of words its
// "result" takes for every command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json_text.h"
#include "model/results.h"
#include "platform/port_discovery.h"

namespace orlant::cli {

// How a command ended, and the words its record says it in: the core's,
// which the service history uses too.
using orlant::Result;
using orlant::ResultRow;
using orlant::Results;
using orlant::ResultWord;

// One COM port as `ports` found it.
struct PortRow {
    int com = 0;
    std::string device;  // what the COM number stands for, in words
    bool opens = false;
    std::string why;  // why it does not open, or is not tried
};

// One serial device present, as `ports` found it, and the COM numbers
// that lead to it.
struct DeviceRow {
    DiscoveredPort port;
    std::vector<int> coms;
};

// What the final JSON line records.
struct Record {
    std::string command;
    std::optional<std::string> image;    // download: software or bootloader
    std::optional<std::string> program;  // get program: the name asked for
    std::optional<std::string> file;     // a transfer's file
    std::optional<int64_t> bytes;
    std::optional<std::string> part;  // a fetch that did not complete: where its part is kept
    std::optional<uint32_t> baud;  // none for ports
    double seconds = 0;
    int32_t resends = 0;
    Result result = Result::Failed;
    std::optional<std::vector<PortRow>> ports;  // ports: each COM number looked at
    std::optional<std::vector<DeviceRow>> devices;  // ports: the serial devices present
};

using orlant::JsonText;

// The record as one line of JSON, without the line end.
std::string RecordJson(const Record& record);
void PrintRecord(const Record& record);

}  // namespace orlant::cli
