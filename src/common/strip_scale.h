// The progress strip's scale: the core's 32-bit range and position mapped
// onto the steps a progress control shows.
//
// Principles of operation: the core counts bytes (an image is megabytes)
// and may give any 32-bit range; a progress control holds an int, and the
// eye sees no finer than a pixel. So the control always runs from 0 to
// STRIP_STEPS, and this says which step the position is at. It behaves as a
// common control's range does: a new strip runs to 100, the position stays
// inside the range, and a new range shows the kept position again. A range
// of 0 shows an empty strip.
#pragma once

#include <cstdint>

namespace orlant {

// The steps of the whole strip: finer than any strip is wide.
constexpr int STRIP_STEPS = 10000;

class StripScale {
public:
    // A new strip (or none): range 100, position 0. The step to show is 0.
    void reset();
    // Each returns the step to show now.
    int setRange(uint32_t upper);
    int setPos(uint32_t pos);

    uint32_t upper() const { return upper_; }
    uint32_t pos() const { return pos_; }
    int step() const;

private:
    uint32_t upper_ = 100;
    uint32_t pos_ = 0;
};

}  // namespace orlant
