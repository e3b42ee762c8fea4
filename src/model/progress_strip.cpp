/*
 * Keeps one strip on the window: create replaces any strip already shown and stores the range it
 * set, while setPos, advance and setText do nothing when there is no strip.
 */
#include "model/progress_strip.h"

namespace orlant {

void ProgressStrip::create(uint32_t upper, StripRange range) {
    destroy();
    Rect client = window_.clientRect();
    Rect strip{client.left + 10, client.bottom - 10, client.left + 10 + (client.right - 20),
               client.bottom};
    window_.stripCreate(strip);
    exists_ = true;
    // Short keeps only the low 16 bits, so 70000 becomes 4464, and upper() then reports 4464.
    upper_ = range == StripRange::Short ? (upper & 0xFFFFu) : upper;
    window_.stripSetRange(upper_);
    window_.stripSetPos(0);
    pos_ = 0;
}

void ProgressStrip::destroy() {
    if (!exists_) return;
    window_.stripDestroy();
    exists_ = false;
}

void ProgressStrip::setPos(uint32_t pos) {
    if (!exists_) return;
    pos_ = pos;
    window_.stripSetPos(pos);
}

void ProgressStrip::setText(const std::string& text) {
    if (exists_) window_.stripSetText(text);
}

void ProgressStrip::advance(uint32_t by) {
    setPos(pos_ + by);
}

}  // namespace orlant
