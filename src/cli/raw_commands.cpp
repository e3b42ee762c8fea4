// download and erase: the guide's steps taken for the operator, with
// waits for the unit's CTS where the window's operator would watch for it.
#include <chrono>
#include <functional>
#include <initializer_list>

#include "cli/session.h"
#include "guide/guide_state.h"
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
    const bool bootloaderCommand = LoadsBootloaderAlone(options_);
    if (!bootloaderCommand) {
        // Pages 1 to 3 of the guide: the cable, the unit, the image.
        const GuideImage image = options_.bootloader ? GuideImage::Bootloader : GuideImage::Software;
        for (const auto& move : std::initializer_list<std::function<bool()>>{
                 [&] { return shell_.confirmGuidePage(); },
                 [&] { return shell_.confirmGuidePage(); },
                 [&] { return shell_.chooseImage(image); }}) {
            const int32_t before = shell_.download().guide.step;
            if (!move()) {
                window_.say("The guide did not move on from step " + std::to_string(before) + ".",
                            true);
                return finish(EXIT_FAILED);
            }
        }
    }
    if (!options_.noWait) {
        const auto code = awaitUnit(
            [&] { return shell_.speedChoosable(); }, UNIT_READY_WAIT, "did not signal ready (CTS)",
            "Start it in its bootloader menu and pick the speed, or use --no-wait.");
        if (code) return *code;
    }
    started_ = std::chrono::steady_clock::now();
    if (bootloaderCommand) {
        shell_.loadBootloader();
    } else if (options_.baud == FRAME_BAUD) {
        shell_.startStream();
    } else {
        shell_.chooseSpeed(options_.baud);
    }
    if (const auto code = awaitRawDone()) return *code;
    if (!options_.noWait) {
        const auto code = awaitUnit(
            [&] { return shell_.download().guide.step == STEP_COMPLETE; }, UNIT_FINISH_WAIT,
            "did not drop CTS (finished taking in the data)", "Check the count on its display.");
        if (code) return *code;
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
        const auto code = awaitUnit(
            [&] {
                auto device = shell_.port().handle();
                return device && device->modemStatus() == ModemStatus::CtsOn;
            },
            UNIT_READY_WAIT, "did not signal ready (CTS)",
            "Start it in its bootloader menu, or use --no-wait.");
        if (code) return *code;
    }
    started_ = std::chrono::steady_clock::now();
    shell_.startErase();
    if (const auto code = awaitRawDone()) return *code;
    record_.result = Result::Done;
    window_.say("The unit's user storage is erased.");
    return finish(EXIT_DONE);
}

std::optional<int> Session::awaitRawDone() {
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
        // The core's word for the end, as the service history has it.
        record_.result = rawResult_;
        return finish(EXIT_FAILED);
    }
    return std::nullopt;
}

}  // namespace orlant::cli
