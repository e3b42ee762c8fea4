#include "common/strip_scale.h"

#include <algorithm>

namespace orlant {

void StripScale::reset() {
    upper_ = 100;
    pos_ = 0;
}

int StripScale::setRange(uint32_t upper) {
    upper_ = upper;
    // The kept position comes back inside the new range.
    return setPos(pos_);
}

int StripScale::setPos(uint32_t pos) {
    pos_ = std::min(pos, upper_);
    return step();
}

int StripScale::step() const {
    if (upper_ == 0) return 0;
    // 64 bits: a position near 2^32 times the steps overflows 32.
    return static_cast<int>(uint64_t{pos_} * STRIP_STEPS / upper_);
}

}  // namespace orlant
