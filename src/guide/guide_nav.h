// Moving through the download guide: what Next and Back do at each step.
//
// Decide, then act: GuideMoveFor() says what a button does at a step; the
// handlers apply it. A handler whose button is disabled does nothing at all,
// which is what keeps a download from starting before the unit is ready and
// makes the buttons inert while one runs. The page is applied at once after
// every move, so a second click already meets the new page's buttons.
#pragma once

#include <cstdint>
#include <optional>

#include "guide/raw_operation.h"

namespace orlant {

enum class GuideButtonKind { Next, Back };
enum class GuideFlag { None, SoftwareChosen, BootloaderChosen, LowerSpeedHint };

struct GuideMove {
    int32_t to;
    GuideFlag flag;
    bool erase;          // repaint with the background erased
    uint32_t startBaud;  // 0: no download starts
};

// What `button` does at `step`; empty when it does nothing there.
std::optional<GuideMove> GuideMoveFor(GuideButtonKind button, int32_t step);

// Applies the page of the current step (guide_pages.h) with the line as
// the monitor last saw it.
void PaintGuide(RawContext& context);

// Whether the guide has come to where the unit should be ready: before it,
// CTS means nothing to the line's state.
bool GuideExpectsUnit(const GuideState& guide);
// What the guide makes of a tick of the line monitor: the unit drops CTS
// once it has taken in the whole image, which ends the finishing step.
void GuideFollowLine(Window& window, GuideState& guide, const LineReport& report);

void GuideNext(RawContext& context, RawWorker& worker);
void GuideBack(RawContext& context, RawWorker& worker);

// The same moves named for what the operator tells the guide, as a front
// end without the guide's buttons asks for them. Each is the button that
// means it on its page, and does nothing elsewhere; each returns whether
// the guide moved on (a download that could not start leaves it on page 4).
enum class GuideImage { Software, Bootloader };
// Pages 1 and 2: the cable is connected; the unit is in its bootloader menu.
bool GuideConfirmPage(RawContext& context, RawWorker& worker);
// Page 3: the image to load.
bool GuideChooseImage(RawContext& context, RawWorker& worker, GuideImage image);
// Page 4: the speed, 115 200 or 57 600, which starts the download.
bool GuideChooseSpeed(RawContext& context, RawWorker& worker, uint32_t baud);

}  // namespace orlant
