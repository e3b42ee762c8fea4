// download and erase: the guide's buttons pressed for the operator, with
// waits for the unit's CTS where the window's operator would watch for it.
#include <chrono>

#include "cli/session.h"
#include "guide/guide_state.h"
#include "platform/ids.h"
#include "platform/timing.h"

namespace orlant::cli {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// How long each wait on the unit may take before the command gives up.
constexpr seconds UNIT_READY_WAIT{60};
constexpr seconds UNIT_FINISH_WAIT{60};

}  // namespace

int Session::download() {
    const bool bootloaderCommand = PressesLoadBootloader(options_);
    if (!bootloaderCommand) {
        // Steps 1 to 3 of the guide: the cable, the unit, the image.
        for (int id : {ID_NEXT, ID_NEXT, options_.bootloader ? ID_BACK : ID_NEXT}) {
            const int32_t before = shell_.download().guide.step;
            shell_.onCommand(id);
            if (shell_.download().guide.step == before) {
                window_.say("The guide did not move on from step " + std::to_string(before) + ".",
                            true);
                return finish(EXIT_FAILED);
            }
        }
    }
    if (!options_.noWait) {
        const int button = options_.baud == DOWNLOAD_BAUD_SLOW ? ID_BACK : ID_NEXT;
        const int code = awaitUnit(
            [&] {
                return shell_.line().state() == LINE_UNIT_READY &&
                       shell_.controls().enabled(button);
            },
            UNIT_READY_WAIT, "did not signal ready (CTS)",
            "Start it in its bootloader menu and pick the speed, or use --no-wait.");
        if (code >= 0) return code;
    }
    started_ = std::chrono::steady_clock::now();
    if (bootloaderCommand) {
        shell_.onCommand(ID_BOOTLOADER_DOWNLOAD);
    } else if (options_.baud == FRAME_BAUD) {
        shell_.onCommand(ID_STREAM_38400);
    } else {
        shell_.onCommand(options_.baud == DOWNLOAD_BAUD_SLOW ? ID_BACK : ID_NEXT);
    }
    if (int code = awaitRawDone(); code >= 0) return code;
    if (!options_.noWait) {
        const int code = awaitUnit(
            [&] { return shell_.download().guide.step == STEP_COMPLETE; }, UNIT_FINISH_WAIT,
            "did not drop CTS (finished taking in the data)", "Check the count on its display.");
        if (code >= 0) return code;
    }
    record_.bytes = shell_.download().reportedImageSize;
    record_.result = Result::Done;
    window_.say(std::to_string(*record_.bytes) + " bytes sent.");
    return finish(EXIT_DONE);
}

int Session::erase() {
    if (!options_.noWait) {
        // The unit takes the request in its bootloader menu, where it holds
        // CTS.
        const int code = awaitUnit(
            [&] {
                auto device = shell_.port().handle();
                return device && device->modemStatus() == ModemStatus::CtsOn;
            },
            UNIT_READY_WAIT, "did not signal ready (CTS)",
            "Start it in its bootloader menu, or use --no-wait.");
        if (code >= 0) return code;
    }
    started_ = std::chrono::steady_clock::now();
    shell_.onCommand(ID_ERASE_FLASH);
    if (int code = awaitRawDone(); code >= 0) return code;
    record_.result = Result::Done;
    window_.say("The unit's user storage is erased.");
    return finish(EXIT_DONE);
}

int Session::awaitRawDone() {
    if (shell_.download().rawBusy == 0 && !rawDone_) {
        // A question left unanswered because of the stop is no answer.
        if (interruption() != Interrupt::None) return stopped();
        if (needsYes_) {
            window_.say("Add --yes to answer the question, or run the command on a terminal.",
                        true);
            record_.result = Result::NotConfirmed;
            return finish(EXIT_BAD_USAGE);
        }
        record_.result = cancelled_ ? Result::Cancelled : Result::NotStarted;
        return finish(EXIT_FAILED);
    }
    // The core bounds every raw operation itself (the stall limit, the
    // erase's answer limit); this bound only guards against a lost end.
    const auto limit = milliseconds(ERASE_ANSWER_LIMIT_MS) + seconds(3600);
    RunEnd end = window_.runUntil([&] { return rawDone_.has_value(); }, limit);
    if (end == RunEnd::Interrupted) return stopped();
    if (end == RunEnd::TimedOut) {
        window_.say("The operation did not end.", true);
        record_.result = Result::TimedOut;
        return finish(EXIT_FAILED);
    }
    if (!*rawDone_) {
        // The receive thread's news of a lost port comes before the end of
        // the operation it cut short.
        record_.result = portLost_ ? Result::PortLost : Result::Failed;
        return finish(EXIT_FAILED);
    }
    return -1;
}

}  // namespace orlant::cli
