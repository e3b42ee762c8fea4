#include "guide/raw_operation.h"

#include <memory>

#include "platform/ids.h"

namespace orlant {

void PostRawDone(Window& window, bool ok, const std::string& reason) {
    std::shared_ptr<const MessagePayload> why;
    if (!ok) why = std::make_shared<RawFailure>(reason);
    window.post(PostedMessage(MSG_RAW_DONE, 0, ok ? RAW_DONE_OK : RAW_DONE_FAILED, why));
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
    if (message.lParam != RAW_DONE_FAILED) {
        state.guide.step = STEP_FINISHING;
        window.invalidate(false);
        return;
    }
    if (state.guide.step == STEP_DOWNLOAD_57600 || state.guide.step == STEP_DOWNLOAD_115200) {
        state.guide.step = STEP_CHOOSE_SPEED;
        window.invalidate(true);
    }
    auto failure = message.payload<RawFailure>();
    window.messageBox(failure != nullptr ? failure->reason : "The operation did not complete.", WindowTitle,
                      BoxButtons::Ok, BoxIcon::Error, true);
}

}  // namespace orlant
