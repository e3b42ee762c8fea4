/*
 * Turns how a raw write ended into a Result, carries that to the window thread as MSG_RAW_DONE,
 * and handles it there. HandleRawDone re-enables the start buttons, removes the strip, and either
 * moves the guide to its finishing step or shows the failure's reason.
 */
#include "guide/raw_operation.h"

#include <memory>

#include "platform/ids.h"

namespace orlant {

Result RawEndResult(RawEnd end) {
    switch (end) {
    case RawEnd::Done: return Result::Done;
    case RawEnd::Stalled: return Result::Failed;
    case RawEnd::PortLost: return Result::PortLost;
    case RawEnd::NoPort: return Result::PortNotOpened;
    case RawEnd::Stopped: return Result::Stopped;
    }
    // Reached only for a value outside the enumerators.
    return Result::Failed;
}

void PostRawDone(Window& window, Result result, const std::string& reason) {
    const bool ok = result == Result::Done;
    // lParam holds the verdict and the payload holds the detail. A success always carries an empty
    // reason.
    window.post(PostedMessage(MSG_RAW_DONE, 0, ok ? RAW_DONE_OK : RAW_DONE_FAILED,
                              std::make_shared<RawEnding>(result, ok ? std::string() : reason)));
}

void ShowRawBusy(Controls& controls, bool busy) {
    for (int id : {ID_ERASE_FLASH, ID_STREAM_38400, ID_BOOTLOADER_DOWNLOAD}) {
        controls.setEnabled(id, !busy);
    }
}

void HandleRawDone(Window& window, Controls& controls, DownloadState& state, ProgressStrip& strip,
                   const PostedMessage& message) {
    ShowRawBusy(controls, false);
    strip.destroy();
    window.beep();
    // Anything but the failed value counts as success.
    if (message.lParam != RAW_DONE_FAILED) {
        state.guide.step = STEP_FINISHING;
        window.invalidate(false);
        return;
    }
    // Only a failed download goes back to the speed choice. A failure at any other step, such as
    // the erase, leaves the step where it is.
    if (state.guide.step == STEP_DOWNLOAD_57600 || state.guide.step == STEP_DOWNLOAD_115200) {
        state.guide.step = STEP_CHOOSE_SPEED;
        window.invalidate(true);
    }
    auto failure = message.payload<RawEnding>();
    // Falls back to a general sentence when the payload is missing or carries no reason.
    window.messageBox(failure != nullptr && !failure->reason.empty() ? failure->reason : "The operation did not complete.", WindowTitle,
                      BoxButtons::Ok, BoxIcon::Error, true);
}

}  // namespace orlant
