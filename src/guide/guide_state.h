// Where the download guide stands. Window thread only.
#pragma once

#include <cstdint>

namespace orlant {

enum GuideStep : int32_t {
    STEP_CONNECT_CABLE = 1,
    STEP_READY_UNIT = 2,
    STEP_CHOOSE_IMAGE = 3,
    STEP_CHOOSE_SPEED = 4,
    STEP_DOWNLOAD_57600 = 5,
    STEP_DOWNLOAD_115200 = 6,
    STEP_FINISHING = 7,
    STEP_COMPLETE = 8,
};

struct GuideState {
    int32_t step = STEP_CONNECT_CABLE;
    bool bootloaderChosen = false;  // the image chosen: the bootloader, not the software
    bool lowerSpeedHint = false;    // page 3 suggests 57 600 after a failed download
};

}  // namespace orlant
