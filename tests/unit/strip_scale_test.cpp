// The progress strip's scale: a 32-bit range and position shown as a step
// of 0..STRIP_STEPS, the position kept inside the range as a common
// control keeps it, range 0, and ranges near the top of 32 bits. Then the
// strip part of the windows on a screen over a control that records.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/scaled_strip.h"
#include "common/strip_scale.h"

namespace orlant {
namespace {

constexpr uint32_t kTop = UINT32_MAX;

struct ScaleCase {
    const char* name;
    std::vector<std::pair<char, uint32_t>> calls;  // 'r' range, 'p' position
    int step;                                      // the step the last call shows
    uint32_t pos;                                  // the position kept
};

const ScaleCase kScaleCases[] = {
    {"a new strip runs to 100", {{'p', 50}}, 5000, 50},
    {"the whole range is every step", {{'r', 2000}, {'p', 2000}}, STRIP_STEPS, 2000},
    {"a position beyond the range stops at its end", {{'r', 2000}, {'p', 2500}}, STRIP_STEPS,
     2000},
    {"a smaller range takes the position in with it", {{'r', 1000}, {'p', 800}, {'r', 500}},
     STRIP_STEPS, 500},
    {"a larger range shows the kept position again", {{'r', 1000}, {'p', 800}, {'r', 500},
     {'r', 1000}}, 5000, 500},
    {"a larger range after a position set shows it smaller", {{'r', 1000}, {'p', 800},
     {'r', 4000}}, 2000, 800},
    {"range 0 shows an empty strip", {{'p', 10}, {'r', 0}}, 0, 0},
    {"any position of range 0 stays 0", {{'r', 0}, {'p', 7}}, 0, 0},
    {"steps round down", {{'r', 3}, {'p', 1}}, 3333, 1},
    {"the top of 32 bits is the whole strip", {{'r', kTop}, {'p', kTop}}, STRIP_STEPS, kTop},
    {"one short of the top is one step short", {{'r', kTop}, {'p', kTop - 1}}, STRIP_STEPS - 1,
     kTop - 1},
    {"half of the top range", {{'r', kTop}, {'p', kTop / 2}}, 4999, kTop / 2},
    {"a byte of the top range shows nothing yet", {{'r', kTop}, {'p', 1}}, 0, 1},
    {"a top position on a small range is that range", {{'r', 7}, {'p', kTop}}, STRIP_STEPS, 7},
};

TEST(StripScaleTest, RangeAndPositionToSteps) {
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.name);
        StripScale scale;
        int step = scale.step();
        for (auto [what, value] : c.calls) step = what == 'r' ? scale.setRange(value) : scale.setPos(value);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(scale.step(), c.step);
        EXPECT_EQ(scale.pos(), c.pos);
    }
}

TEST(StripScaleTest, AResetIsANewStrip) {
    StripScale scale;
    scale.setRange(5);
    scale.setPos(5);
    scale.reset();
    EXPECT_EQ(scale.upper(), 100u);
    EXPECT_EQ(scale.pos(), 0u);
    EXPECT_EQ(scale.setPos(100), STRIP_STEPS);
}

// A progress control that records the steps it is shown.
struct RecordedStrip {
    bool makes = true;  // whether a control can be made
    bool exists = false;
    int made = 0;
    std::vector<int> steps;
};

ScaledStrip::StripControl Recording(RecordedStrip& strip) {
    ScaledStrip::StripControl control;
    control.make = [&strip](const Rect&) {
        if (strip.makes) ++strip.made;
        strip.exists = strip.makes;
        return strip.makes;
    };
    control.remove = [&strip] {
        EXPECT_TRUE(strip.exists) << "removed a control that was never made";
        strip.exists = false;
    };
    control.showStep = [&strip](int step) {
        EXPECT_TRUE(strip.exists) << "a step shown with no control";
        strip.steps.push_back(step);
    };
    return control;
}

// The strip part of a window over that control.
class RecordingStrip : public RecordedStrip, public ScaledStrip {
public:
    RecordingStrip() : ScaledStrip(Recording(*this)) {}
    void stripSetText(const std::string&) override {}
};

TEST(ScaledStripTest, WithoutAStripNothingIsKeptOrShown) {
    RecordingStrip strip;
    strip.stripSetRange(10);
    strip.stripSetPos(5);
    EXPECT_TRUE(strip.steps.empty());
    EXPECT_EQ(strip.stripPos(), 0u);
    strip.stripCreate(Rect{0, 0, 100, 6});
    strip.stripSetPos(50);  // the range is a new strip's, not the 10 given before
    EXPECT_EQ(strip.steps, std::vector<int>{5000});
}

TEST(ScaledStripTest, ANewStripReplacesTheOldAndStartsAgain) {
    RecordingStrip strip;
    strip.stripCreate(Rect{0, 0, 100, 6});
    strip.stripSetRange(1000);
    strip.stripSetPos(1000);
    strip.stripCreate(Rect{0, 0, 100, 6});
    EXPECT_EQ(strip.made, 2);
    EXPECT_TRUE(strip.exists);
    EXPECT_EQ(strip.stripPos(), 0u);
    strip.stripSetPos(1000);  // range 100 again
    EXPECT_EQ(strip.steps, (std::vector<int>{0, STRIP_STEPS, STRIP_STEPS}));
    EXPECT_EQ(strip.stripPos(), 100u);
    strip.stripDestroy();
    EXPECT_FALSE(strip.exists);
    EXPECT_EQ(strip.stripPos(), 0u);
    strip.stripDestroy();  // twice is once
}

TEST(ScaledStripTest, AControlThatCouldNotBeMadeIsNeverShownNorRemoved) {
    RecordingStrip strip;
    strip.makes = false;
    strip.stripCreate(Rect{0, 0, 100, 6});
    strip.stripSetPos(5);
    strip.stripDestroy();
    EXPECT_TRUE(strip.steps.empty());
}

}  // namespace
}  // namespace orlant
