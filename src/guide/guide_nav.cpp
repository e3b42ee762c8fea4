/*
 * Drives the download guide from a fixed table. Each row gives the button and the step it applies
 * at, the step it leads to, a flag for the guide state, whether the repaint erases the background,
 * and the baud of a download to start (0 for none). press() applies a row: it checks that the
 * button's control is enabled, sets the step and flag, repaints, and starts a download when the
 * row has a baud. When the download does not start, it falls back to the speed step. The named
 * entry points for front ends without buttons also go through press(), so they obey the same
 * enablement.
 */
#include "guide/guide_nav.h"

#include "platform/ids.h"
#include "guide/guide_pages.h"
#include "guide/image_stream.h"

namespace orlant {

namespace {

struct Row {
    GuideButtonKind button;
    int32_t from;
    GuideMove move;
};

constexpr auto Next = GuideButtonKind::Next;
constexpr auto Back = GuideButtonKind::Back;

// Each button and step pair appears at most once. On page 3, Back and Next choose the bootloader
// and the software, and both lead to the speed step. On page 4, Back and Next start the download
// at the slow and fast baud. Back from the complete page returns to the image choice with the
// lower-speed hint.
const Row moves[] = {
    {Next, STEP_CONNECT_CABLE, {STEP_READY_UNIT, GuideFlag::None, true, 0}},
    {Next, STEP_READY_UNIT, {STEP_CHOOSE_IMAGE, GuideFlag::None, false, 0}},
    {Next, STEP_CHOOSE_IMAGE, {STEP_CHOOSE_SPEED, GuideFlag::SoftwareChosen, true, 0}},
    {Next, STEP_CHOOSE_SPEED, {STEP_DOWNLOAD_115200, GuideFlag::None, true, DOWNLOAD_BAUD_FAST}},
    {Back, STEP_READY_UNIT, {STEP_CONNECT_CABLE, GuideFlag::None, true, 0}},
    {Back, STEP_CHOOSE_IMAGE, {STEP_CHOOSE_SPEED, GuideFlag::BootloaderChosen, true, 0}},
    {Back, STEP_CHOOSE_SPEED, {STEP_DOWNLOAD_57600, GuideFlag::None, true, DOWNLOAD_BAUD_SLOW}},
    {Back, STEP_COMPLETE, {STEP_CHOOSE_IMAGE, GuideFlag::LowerSpeedHint, true, 0}},
};

// The two image flags overwrite the choice. The hint flag only sets lowerSpeedHint; painting a
// download page clears it again.
void applyFlag(GuideState& guide, GuideFlag flag) {
    switch (flag) {
    case GuideFlag::None: break;
    case GuideFlag::SoftwareChosen: guide.bootloaderChosen = false; break;
    case GuideFlag::BootloaderChosen: guide.bootloaderChosen = true; break;
    case GuideFlag::LowerSpeedHint: guide.lowerSpeedHint = true; break;
    }
}

void press(RawContext& context, RawWorker& worker, GuideButtonKind button) {
    Window& window = context.window;
    // This enablement check also binds the named entry points below: a button the current page
    // disabled does nothing from any caller.
    if (!context.controls.enabled(button == Next ? ID_NEXT : ID_BACK)) return;
    GuideState& guide = context.state.guide;
    auto move = GuideMoveFor(button, guide.step);
    if (!move) return;
    // The step changes before painting, so PaintGuide shows the new page.
    guide.step = move->to;
    applyFlag(guide, move->flag);
    window.invalidate(move->erase);
    PaintGuide(context);
    if (move->startBaud == 0) return;
    if (StartImageDownload(context, worker, move->startBaud) == 1) return;
    // Refused or unusable image: back to the speed choice, not a page whose
    // buttons are all disabled with nothing running.
    guide.step = STEP_CHOOSE_SPEED;
    window.invalidate(true);
    PaintGuide(context);
}

}  // namespace

std::optional<GuideMove> GuideMoveFor(GuideButtonKind button, int32_t step) {
    for (const Row& row : moves) {
        if (row.button == button && row.from == step) return row.move;
    }
    return std::nullopt;
}

void PaintGuide(RawContext& context) {
    PaintGuidePage(context.window, context.controls, context.state.guide, context.line.state(),
                   context.state.reportedImageSize);
}

// A plain comparison of step numbers, so it holds only while every step after readying the unit
// has a larger number.
bool GuideExpectsUnit(const GuideState& guide) { return guide.step > STEP_READY_UNIT; }

void GuideFollowLine(Window& window, GuideState& guide, const LineReport& report) {
    // A level test: a unit that dropped CTS before step 7 began still moves
    // the guide on at the next tick.
    if (report.ctsOff && guide.step == STEP_FINISHING) {
        guide.step = STEP_COMPLETE;
        window.invalidate(true);
    }
}

void GuideNext(RawContext& context, RawWorker& worker) { press(context, worker, Next); }

void GuideBack(RawContext& context, RawWorker& worker) { press(context, worker, Back); }

namespace {

// Presses `button` if the guide stands at `step`; whether it moved on.
bool pressAt(RawContext& context, RawWorker& worker, int32_t step, GuideButtonKind button) {
    // The guide counts as moved on only if the step differs afterwards. A speed choice whose
    // download fails is put back on STEP_CHOOSE_SPEED and gives false, and so does a disabled
    // button.
    if (context.state.guide.step != step) return false;
    press(context, worker, button);
    return context.state.guide.step != step;
}

}  // namespace

bool GuideConfirmPage(RawContext& context, RawWorker& worker) {
    const int32_t step = context.state.guide.step;
    // Page 1's Next is enabled only when the line reports no unit, so confirming the cable can
    // still do nothing.
    if (step != STEP_CONNECT_CABLE && step != STEP_READY_UNIT) return false;
    return pressAt(context, worker, step, Next);
}

bool GuideChooseImage(RawContext& context, RawWorker& worker, GuideImage image) {
    return pressAt(context, worker, STEP_CHOOSE_IMAGE,
                   image == GuideImage::Bootloader ? Back : Next);
}

bool GuideChooseSpeed(RawContext& context, RawWorker& worker, uint32_t baud) {
    // Any other baud gives false without pressing; 57 600 is Back on page 4 and 115 200 is Next.
    if (baud != DOWNLOAD_BAUD_FAST && baud != DOWNLOAD_BAUD_SLOW) return false;
    return pressAt(context, worker, STEP_CHOOSE_SPEED, baud == DOWNLOAD_BAUD_SLOW ? Back : Next);
}

}  // namespace orlant
