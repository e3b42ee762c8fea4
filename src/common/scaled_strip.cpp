#include "common/scaled_strip.h"

namespace orlant {

void ScaledStrip::stripCreate(const Rect& rect) {
    stripDestroy();
    made_ = stripMake(rect);
}

void ScaledStrip::stripDestroy() {
    if (made_) stripRemove();
    made_ = false;
    scale_.reset();
}

void ScaledStrip::stripSetRange(uint32_t upper) {
    if (made_) stripShowStep(scale_.setRange(upper));
}

void ScaledStrip::stripSetPos(uint32_t pos) {
    if (made_) stripShowStep(scale_.setPos(pos));
}

}  // namespace orlant
