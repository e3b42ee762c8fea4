// The strip part of a window on a screen: the core's range and position
// kept and scaled (see strip_scale.h), shown on a progress control that
// always runs from 0 to STRIP_STEPS. The window gives the control: it makes
// one, removes it, shows a step on it, and writes words over it.
#pragma once

#include <cstdint>

#include "common/strip_scale.h"
#include "platform/window.h"

namespace orlant {

class ScaledStrip : public virtual WindowStrip {
public:
    // A new strip replaces the one shown.
    void stripCreate(const Rect& rect) override;
    void stripDestroy() override;
    // Without a strip these change nothing.
    void stripSetRange(uint32_t upper) override;
    void stripSetPos(uint32_t pos) override;

    // The position as kept (inside the range); for tests and tools.
    uint32_t stripPos() const { return scale_.pos(); }

protected:
    // Makes the control over `rect`, running from 0 to STRIP_STEPS at 0
    // and above every control it overlaps. False: none could be made.
    virtual bool stripMake(const Rect& rect) = 0;
    // Removes the control, its words with it.
    virtual void stripRemove() = 0;
    virtual void stripShowStep(int step) = 0;

private:
    StripScale scale_;
    bool made_ = false;
};

}  // namespace orlant
