// Erasing the unit's user storage with a raw exchange of two bytes each
// way: at 115200 baud the program sends 7, 6; the unit erases its flash
// (about 50 seconds) and answers 7, 6.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "guide/raw_operation.h"

namespace orlant {

constexpr uint8_t ERASE_REQUEST[2] = {0x07, 0x06};

// Asks the operator, then starts the erase.
void ConfirmFlashErase(RawContext& context, RawWorker& worker);
void StartFlashErase(RawContext& context, RawWorker& worker);

// Finds the answer 7, 6 in what the unit sends, wherever it starts.
class EraseAnswerScanner {
public:
    // True once the answer has been seen.
    bool feed(const uint8_t* bytes, size_t count);

private:
    bool afterSeven_ = false;
};

enum class EraseWait { Answered, TimedOut, PortLost, Stopped };

// Waits for the unit's answer on `device`, the port the request went out on.
EraseWait AwaitEraseAnswer(RawContext& context, const std::shared_ptr<SerialDevice>& device);

}  // namespace orlant
