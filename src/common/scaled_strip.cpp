/*
 * Pairs a StripScale with the window's control. stripCreate removes any earlier strip first, the
 * scale resets whenever the strip goes, and steps reach the control only while one exists.
 */
#include "common/scaled_strip.h"

namespace orlant {

void ScaledStrip::stripCreate(const Rect& rect) {
    stripDestroy();
    made_ = control_.make(rect);
}

void ScaledStrip::stripDestroy() {
    if (made_) control_.remove();
    made_ = false;
    scale_.reset();
}

void ScaledStrip::stripSetRange(uint32_t upper) {
    if (made_) control_.showStep(scale_.setRange(upper));
}

void ScaledStrip::stripSetPos(uint32_t pos) {
    if (made_) control_.showStep(scale_.setPos(pos));
}

}  // namespace orlant
