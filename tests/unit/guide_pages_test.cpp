/*
 * Checks what each guide page says and sets, first as the description GuidePageFor returns and
 * then as PaintGuidePage's calls on a fake window. Buttons and PageCase store every field a page
 * may leave untouched as null or -1, and tri and caption turn these into the optionals the
 * description holds. The cases cover steps 1 to 8 against the line state, the image choice and the
 * slower-speed hint wherever the page depends on them. The last two tests show that a step outside
 * the guide paints nothing, and that painting a download page clears the hint and keeps what it
 * does not set.
 */
#include <gtest/gtest.h>

#include "platform/ids.h"
#include "guide/guide_pages.h"
#include "support/fake_window.h"

namespace orlant {
namespace {

// For each button, a null caption or a -1 flag means the page must leave that part as it was.
struct Buttons {
    const char* backCaption;  // null: untouched
    int backEnabled;          // 1 on, 0 off, -1 untouched
    int backShown;
    const char* nextCaption;
    int nextEnabled;
    int nextShown;
};

// boot and hint fill the second and third fields of GuideState, in that order, as the loop below
// builds it. The picture fields are compared as plain numbers.
struct PageCase {
    int32_t step;
    LineState line;
    bool boot;
    bool hint;
    const char* heading;
    const char* text1;
    const char* text2;
    const char* prompt;
    Buttons buttons;
    int ports;  // 1 on and shown, 0 off and hidden, -1 untouched
    int picture1, picture2;
};

// -1 becomes untouched, 1 becomes true, and any other non-negative value becomes false.
std::optional<bool> tri(int v) { return v < 0 ? std::nullopt : std::optional<bool>(v == 1); }
std::optional<std::string> caption(const char* c) {
    return c ? std::optional<std::string>(c) : std::nullopt;
}

// On step 1, Next is on only when the line shows no unit: a closed port and a unit that is already
// on each keep it off with their own prompt. On step 3, the hint text replaces the 115 200 text
// only when the hint is set and the software was chosen. On step 4, a line with no unit keeps both
// speed buttons off and says "Please wait ...". The step 8 text embeds the image size passed to
// GuidePageFor.
TEST(GuidePages, EachPageForEachLineStateAndChoice) {
    const auto closed = LINE_PORT_CLOSED, none = LINE_NO_UNIT, ready = LINE_UNIT_READY;
    const char* step1Text1 = "Turn the Orlant power switch to the OFF position.";
    const char* step1Text2 =
        "Connect a serial cable between the Orlant and a serial port on your PC.  Refer to the "
        "Orlant user's manual for more information on the cable requirements.";
    const char* step3Text2 =
        "Refer to the menu on the Orlant display.  Check the version of the bootloader.  If it is "
        "not v1.1.0 or greater then you need to download the bootloader before downloading the "
        "software.";
    const char* speed115 =
        "On the Orlant select 115 200 for the download speed by pressing the numeric key "
        "associated with the menu option.";
    const char* hint57 = "If the download failed at 115 200, use the slower 57 600 transfer speed.";
    const char* step8Text1 =
        "Please verify that the number of data bytes transmitted (2229360) matches the number of "
        "bytes received by the Orlant.  The Orlant shows the number in parenthesis at the bottom "
        "of the display.";
    const Buttons step1Off{"Back", 0, -1, "Next", 0, -1};
    const Buttons step4Off{"57 600", 0, 1, "115 200", 0, 1};
    // While a download runs, both buttons are disabled and their captions and visibility are left
    // as they were.
    const Buttons running{nullptr, 0, -1, nullptr, 0, -1};

    const std::vector<PageCase> cases = {
        {1, closed, 0, 0, "STEP 1 - Connecting the Serial Cable", step1Text1, step1Text2,
         "The COM port is not open.  Select the correct port below.", step1Off, 1, 199, 201},
        {1, none, 0, 0, "STEP 1 - Connecting the Serial Cable", step1Text1, step1Text2,
         "When the cable is connected, press NEXT", {"Back", 0, -1, "Next", 1, -1}, 1, 199, 201},
        {1, ready, 0, 0, "STEP 1 - Connecting the Serial Cable", step1Text1, step1Text2,
         "The Orlant must be OFF to proceed.", step1Off, 1, 199, 201},
        {2, none, 0, 0, "STEP 2 - Readying the Orlant",
         "Press and hold the \"C\" key on the Orlant keypad.",
         "While holding the \"C\" key, turn the Orlant power switch to the ON position.  Wait 2 "
         "seconds and release the \"C\" key.",
         "When the Orlant's Bootloader menu appears, press NEXT.", {"Back", 1, -1, "Next", 1, -1},
         0, 202, 200},
        {3, ready, 0, 0, "STEP 3 - Preparing the Orlant for Download", speed115, step3Text2,
         "Select \"Bootloader\", or \"Software\".", {"Bootloader", 1, 1, "Software", 1, 1}, -1,
         205, 204},
        {3, ready, 0, 1, "STEP 3 - Preparing the Orlant for Download", hint57, step3Text2,
         "Select \"Bootloader\", or \"Software\".", {"Bootloader", 1, 1, "Software", 1, 1}, -1,
         205, 204},
        {3, ready, 1, 1, "STEP 3 - Preparing the Orlant for Download", speed115, step3Text2,
         "Select \"Bootloader\", or \"Software\".", {"Bootloader", 1, 1, "Software", 1, 1}, -1,
         205, 204},
        {4, none, 0, 0, "STEP 4 - Downloading the Software", "Please wait ...", "", "", step4Off,
         -1, 204, 0},
        {4, ready, 1, 0, "STEP 4 - Downloading the Bootloader",
         "The Orlant is ready to receive the download.",
         "Start the download by clicking the button below which matches the Orlant's download "
         "speed.",
         "Select the download speed.", {"57 600", 1, 1, "115 200", 1, 1}, -1, 204, 0},
        {5, ready, 0, 0, "Download in Progress (57 600)",
         "The Orlant software is being transferred.  This operation takes up to ? minutes to "
         "complete.",
         "", "Downloading software, please wait . . . ", running, -1, 206, 0},
        {5, ready, 1, 0, "Download in Progress (57 600)",
         "The Orlant bootloader is being transferred.  This operation takes up to 1 minute to "
         "complete.",
         "", "Downloading bootloader, please wait . . . ", running, -1, 206, 0},
        {6, ready, 0, 0, "Download in Progress (115 200)",
         "The Orlant software is being transferred.  This operation takes up to 7 minutes to "
         "complete.",
         "", "Downloading software, please wait . . . ", running, -1, 206, 0},
        {6, ready, 1, 0, "Download in Progress (115 200)",
         "The Orlant bootloader is being transferred.  This operation takes up to 30 seconds to "
         "complete.",
         "", "Downloading bootloader, please wait . . . ", running, -1, 206, 0},
        {7, ready, 0, 0, "", "Please wait while the readout finishes receiving the data.", "", "",
         {nullptr, 0, 0, nullptr, 0, 0}, -1, 208, 0},
        {8, none, 0, 0, "Download Complete", step8Text1,
         "Press the ENTER key on the Orlant to restart the unit.", "Press CLOSE to exit this program.",
         {"Back", 1, 1, nullptr, 0, 0}, -1, 208, 197},
        {8, none, 1, 0, "Download Complete", step8Text1,
         "Press the ENTER key on the Orlant to restart the unit and install the bootloader.",
         "Press BACK to load the software.", {"Back", 1, 1, nullptr, 0, 0}, -1, 208, 197},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " line " + std::to_string(c.line) +
                     " boot " + std::to_string(c.boot) + " hint " + std::to_string(c.hint));
        GuideState guide{c.step, c.boot, c.hint};
        // 2229360 is the transmitted byte count, and it reappears inside step8Text1's parentheses.
        auto page = GuidePageFor(guide, c.line, 2229360);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->heading, c.heading);
        EXPECT_EQ(page->text1, c.text1);
        EXPECT_EQ(page->text2, c.text2);
        EXPECT_EQ(page->prompt, c.prompt);
        EXPECT_EQ(page->back.caption, caption(c.buttons.backCaption));
        EXPECT_EQ(page->back.enabled, tri(c.buttons.backEnabled));
        EXPECT_EQ(page->back.shown, tri(c.buttons.backShown));
        EXPECT_EQ(page->next.caption, caption(c.buttons.nextCaption));
        EXPECT_EQ(page->next.enabled, tri(c.buttons.nextEnabled));
        EXPECT_EQ(page->next.shown, tri(c.buttons.nextShown));
        EXPECT_EQ(page->portButtons, tri(c.ports));
        EXPECT_EQ(page->picture1, c.picture1);
        EXPECT_EQ(page->picture2, c.picture2);
    }
}

// Steps 0, 9 and -1 fall outside 1 to 8, and the fake window records no call of any kind for them.
TEST(GuidePages, AStepOutsideTheGuidePaintsNothing) {
    for (int32_t step : {0, 9, -1}) {
        test::FakeWindow window;
        GuideState guide;
        guide.step = step;
        Controls controls{window};
        PaintGuidePage(window, controls, guide, LINE_NO_UNIT, 0);
        EXPECT_TRUE(window.calls.empty());
    }
}

// PaintGuidePage takes the guide by reference: painting step 5 clears the hint that step 3 was
// painted with. Page 5 names no captions, so "Bootloader" from page 3 survives both in the widget
// and in the Controls record. Neither page touches the port buttons, and page 5 writes 0 into the
// second picture slot.
TEST(GuidePages, ADownloadPageDropsTheSlowerSpeedHintAndLeavesWhatItDoesNotName) {
    test::FakeWindow window;
    GuideState guide{STEP_CHOOSE_IMAGE, false, true};
    Controls controls{window};
    PaintGuidePage(window, controls, guide, LINE_UNIT_READY, 0);
    guide.step = STEP_DOWNLOAD_57600;
    PaintGuidePage(window, controls, guide, LINE_UNIT_READY, 0);
    EXPECT_FALSE(guide.lowerSpeedHint);
    // Page 5 keeps page 3's captions; page 3 never touched the port buttons.
    EXPECT_EQ(window.texts[ID_BACK], "Bootloader");
    EXPECT_EQ(controls.text(ID_BACK), "Bootloader");  // the core's own record of it
    EXPECT_EQ(window.shown.count(ID_COM1), 0u);
    EXPECT_EQ(window.pictures[2], 0);
}

}  // namespace
}  // namespace orlant
