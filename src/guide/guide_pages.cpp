/*
 * Builds each guide page from a table of eight rows indexed by step minus one. A row holds four
 * texts, Back and Next button settings, the port buttons' visibility and two pictures. A text is
 * either fixed or a Branch, which branchText picks from the chosen image, the lower-speed hint and
 * the line state. Every text then passes through fill(), which puts in the product name and the
 * reported image size. GuidePageFor leaves a GuidePage's optional fields empty for whatever a row
 * marks untouched. PaintGuidePage pushes only the set fields, so an untouched control keeps what
 * an earlier page gave it.
 */
#include "guide/guide_pages.h"

#include "platform/ids.h"
#include "platform/main_dialog.h"

namespace orlant {

namespace {

// A text that depends on something other than the step.
enum class Branch {
    Fixed,
    Page1Prompt,      // by LineState
    Page3Speed,       // by the slower-speed hint and the image chosen
    Page4Heading,     // by the image chosen
    Page4Ready,       // by LineState: ready texts or "Please wait ..."
    Page4Instruction,
    Page4Prompt,
    Page5Transfer,    // by the image chosen
    Page6Transfer,
    DownloadPrompt,
    Page8Restart,
    Page8Prompt,
};

struct Text {
    const char* fixed;
    Branch branch = Branch::Fixed;
};

// WhenNoUnit and WhenUnitReady are judged from the line state at each paint, so a repaint after a
// line change can enable or disable the button.
enum class Enable { Untouched, On, Off, WhenNoUnit, WhenUnitReady };
enum class Show { Untouched, Shown, Hidden };

struct ButtonRow {
    const char* caption;  // null: untouched
    Enable enable;
    Show show;
};

// `fixed` is read only when `branch` is Fixed; otherwise branchText supplies the text.
struct PageRow {
    Text heading, text1, text2, prompt;
    ButtonRow back, next;
    Show portButtons;
    Picture picture1, picture2;
};

// Row i is step i + 1; rows 5 and 6 are the 57 600 and 115 200 download pages. On page 1, Next is
// enabled only with no unit on the line, which is why the prompt asks for the unit to be OFF. Page
// 7 hides both buttons. On page 8, Back stays, and it leads to the image choice.
const PageRow pages[8] = {
    {{"STEP 1 - Connecting the Serial Cable"},
     {"Turn the %s power switch to the OFF position."},
     {"Connect a serial cable between the %s and a serial port on your PC.  Refer to the %s "
      "user's manual for more information on the cable requirements."},
     {nullptr, Branch::Page1Prompt},
     {"Back", Enable::Off, Show::Untouched},
     {"Next", Enable::WhenNoUnit, Show::Untouched},
     Show::Shown, PICTURE_SWITCH_OFF, PICTURE_CABLING},
    {{"STEP 2 - Readying the %s"},
     {"Press and hold the \"C\" key on the %s keypad."},
     {"While holding the \"C\" key, turn the %s power switch to the ON position.  Wait 2 seconds "
      "and release the \"C\" key."},
     {"When the %s's Bootloader menu appears, press NEXT."},
     {"Back", Enable::On, Show::Untouched},
     {"Next", Enable::On, Show::Untouched},
     Show::Hidden, PICTURE_KEYPAD_C, PICTURE_SWITCH_ON},
    {{"STEP 3 - Preparing the %s for Download"},
     {nullptr, Branch::Page3Speed},
     {"Refer to the menu on the %s display.  Check the version of the bootloader.  If it is not "
      "v1.1.0 or greater then you need to download the bootloader before downloading the "
      "software."},
     {"Select \"Bootloader\", or \"Software\"."},
     {"Bootloader", Enable::On, Show::Shown},
     {"Software", Enable::On, Show::Shown},
     Show::Untouched, PICTURE_KEYPAD_1, PICTURE_READOUT_MENU},
    {{nullptr, Branch::Page4Heading},
     {nullptr, Branch::Page4Ready},
     {nullptr, Branch::Page4Instruction},
     {nullptr, Branch::Page4Prompt},
     {"57 600", Enable::WhenUnitReady, Show::Shown},
     {"115 200", Enable::WhenUnitReady, Show::Shown},
     Show::Untouched, PICTURE_READOUT_MENU, PICTURE_NONE},
    {{"Download in Progress (57 600)"},
     {nullptr, Branch::Page5Transfer},
     {""},
     {nullptr, Branch::DownloadPrompt},
     {nullptr, Enable::Off, Show::Untouched},
     {nullptr, Enable::Off, Show::Untouched},
     Show::Untouched, PICTURE_CABLING_DONE, PICTURE_NONE},
    {{"Download in Progress (115 200)"},
     {nullptr, Branch::Page6Transfer},
     {""},
     {nullptr, Branch::DownloadPrompt},
     {nullptr, Enable::Off, Show::Untouched},
     {nullptr, Enable::Off, Show::Untouched},
     Show::Untouched, PICTURE_CABLING_DONE, PICTURE_NONE},
    {{""},
     {"Please wait while the readout finishes receiving the data."},
     {""},
     {""},
     {nullptr, Enable::Off, Show::Hidden},
     {nullptr, Enable::Off, Show::Hidden},
     Show::Untouched, PICTURE_READOUT_SOFT_KEY, PICTURE_NONE},
    {{"Download Complete"},
     {"Please verify that the number of data bytes transmitted (%ld) matches the number of bytes "
      "received by the %s.  The %s shows the number in parenthesis at the bottom of the display."},
     {nullptr, Branch::Page8Restart},
     {nullptr, Branch::Page8Prompt},
     {"Back", Enable::On, Show::Shown},
     {nullptr, Enable::Off, Show::Hidden},
     Show::Untouched, PICTURE_READOUT_SOFT_KEY, PICTURE_KEYPAD_ENTER},
};

// The line state matters only to page 1's prompt and page 4's texts. On page 1, a closed port
// gives the port message, a ready unit gives the power-off warning, and any other state gives the
// NEXT prompt. On page 3, the slower-speed text shows only when the hint is set and the software
// is chosen.
const char* branchText(Branch branch, const GuideState& guide, LineState line) {
    const bool boot = guide.bootloaderChosen;
    const bool ready = line == LINE_UNIT_READY;
    switch (branch) {
    // resolve never asks for Fixed, so this empty text is not shown.
    case Branch::Fixed: return "";
    case Branch::Page1Prompt:
        return line == LINE_PORT_CLOSED ? "The COM port is not open.  Select the correct port below."
               : ready                  ? "The %s must be OFF to proceed."
                                        : "When the cable is connected, press NEXT";
    case Branch::Page3Speed:
        return guide.lowerSpeedHint && !boot
                   ? "If the download failed at 115 200, use the slower 57 600 transfer speed."
                   : "On the %s select 115 200 for the download speed by pressing the numeric key "
                     "associated with the menu option.";
    case Branch::Page4Heading:
        return boot ? "STEP 4 - Downloading the Bootloader" : "STEP 4 - Downloading the Software";
    case Branch::Page4Ready:
        return ready ? "The %s is ready to receive the download." : "Please wait ...";
    case Branch::Page4Instruction:
        return ready ? "Start the download by clicking the button below which matches the %s's "
                       "download speed."
                     : "";
    case Branch::Page4Prompt: return ready ? "Select the download speed." : "";
    case Branch::Page5Transfer:
        return boot ? "The %s bootloader is being transferred.  This operation takes up to 1 minute "
                      "to complete."
                    : "The %s software is being transferred.  This operation takes up to ? minutes "
                      "to complete.";
    case Branch::Page6Transfer:
        return boot ? "The %s bootloader is being transferred.  This operation takes up to 30 "
                      "seconds to complete."
                    : "The %s software is being transferred.  This operation takes up to 7 minutes "
                      "to complete.";
    case Branch::DownloadPrompt:
        return boot ? "Downloading bootloader, please wait . . . "
                    : "Downloading software, please wait . . . ";
    case Branch::Page8Restart:
        return boot ? "Press the ENTER key on the %s to restart the unit and install the bootloader."
                    : "Press the ENTER key on the %s to restart the unit.";
    case Branch::Page8Prompt:
        return boot ? "Press BACK to load the software." : "Press CLOSE to exit this program.";
    }
    return "";
}

// Puts the product name in place of every "%s" and the size in place of
// "%ld"; nothing else in a page text is a format.
std::string fill(const char* text, int32_t size) {
    // p[1] is read only after p[0] is '%', and p[2] only after p[1] is 'l', so the scan never
    // reads past the terminator. "(%ld)" with a size of 123456 gives "(123456)". A '%' followed by
    // anything else is copied as it stands.
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += PRODUCT_NAME;
            p += 1;
        } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'd') {
            out += std::to_string(size);
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string resolve(const Text& text, const GuideState& guide, LineState line, int32_t size) {
    const char* raw = text.branch == Branch::Fixed ? text.fixed : branchText(text.branch, guide, line);
    return fill(raw, size);
}

// An optional stays empty when its row says Untouched or gives no caption, and apply() then leaves
// that property of the control alone.
GuideButton resolve(const ButtonRow& row, LineState line) {
    GuideButton button;
    if (row.caption != nullptr) button.caption = row.caption;
    switch (row.enable) {
    case Enable::Untouched: break;
    case Enable::On: button.enabled = true; break;
    case Enable::Off: button.enabled = false; break;
    case Enable::WhenNoUnit: button.enabled = line == LINE_NO_UNIT; break;
    case Enable::WhenUnitReady: button.enabled = line == LINE_UNIT_READY; break;
    }
    if (row.show != Show::Untouched) button.shown = row.show == Show::Shown;
    return button;
}

void apply(Controls& controls, int id, const GuideButton& button) {
    if (button.caption) controls.setText(id, *button.caption);
    if (button.enabled) controls.setEnabled(id, *button.enabled);
    if (button.shown) controls.setShown(id, *button.shown);
}

}  // namespace

std::optional<GuidePage> GuidePageFor(const GuideState& guide, LineState line,
                                      int32_t reportedImageSize) {
    // A step outside the table gives no page, and PaintGuidePage then changes nothing.
    if (guide.step < STEP_CONNECT_CABLE || guide.step > STEP_COMPLETE) return std::nullopt;
    const PageRow& row = pages[guide.step - 1];
    GuidePage page;
    page.heading = resolve(row.heading, guide, line, reportedImageSize);
    page.text1 = resolve(row.text1, guide, line, reportedImageSize);
    page.text2 = resolve(row.text2, guide, line, reportedImageSize);
    page.prompt = resolve(row.prompt, guide, line, reportedImageSize);
    page.back = resolve(row.back, line);
    page.next = resolve(row.next, line);
    if (row.portButtons != Show::Untouched) page.portButtons = row.portButtons == Show::Shown;
    page.picture1 = row.picture1;
    page.picture2 = row.picture2;
    return page;
}

void PaintGuidePage(Window& window, Controls& controls, GuideState& guide, LineState line,
                    int32_t reportedImageSize) {
    // Painting a download page clears the hint. After Back from the complete page sets it, page 3
    // offers the slower speed only until the next download page is shown.
    if (guide.step == STEP_DOWNLOAD_57600 || guide.step == STEP_DOWNLOAD_115200) {
        guide.lowerSpeedHint = false;
    }
    auto page = GuidePageFor(guide, line, reportedImageSize);
    if (!page) return;
    controls.setText(ID_HEADING, page->heading);
    controls.setText(ID_TEXT1, page->text1);
    controls.setText(ID_TEXT2, page->text2);
    controls.setText(ID_PROMPT, page->prompt);
    apply(controls, ID_BACK, page->back);
    apply(controls, ID_NEXT, page->next);
    // COM1 to COM4 are enabled and shown together from one flag. Page 1 shows them, page 2 hides
    // them, and the other pages leave them as they were.
    if (page->portButtons) {
        for (int id : {ID_COM1, ID_COM2, ID_COM3, ID_COM4}) {
            controls.setEnabled(id, *page->portButtons);
            controls.setShown(id, *page->portButtons);
        }
    }
    // Both picture slots are set on every paint, PICTURE_NONE included, so no picture from an
    // earlier page stays.
    window.showPicture(1, page->picture1);
    window.showPicture(2, page->picture2);
}

}  // namespace orlant
