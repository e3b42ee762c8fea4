// The strip part of a window on a screen: the core's range and position
// kept and scaled (see strip_scale.h), shown on a progress control that
// always runs from 0 to STRIP_STEPS. The window hands over how it makes
// the control, removes it and shows a step on it, and writes the words over
// it itself.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "common/strip_scale.h"
#include "platform/window.h"

namespace orlant {

class ScaledStrip : public virtual WindowStrip {
public:
    // What the window does to its own progress control.
    struct StripControl {
        // Makes the control over `rect`, running from 0 to STRIP_STEPS at 0
        // and above every control it overlaps. False: none could be made.
        std::function<bool(const Rect& rect)> make;
        // Removes the control, its words with it.
        std::function<void()> remove;
        std::function<void(int step)> showStep;
    };
    explicit ScaledStrip(StripControl control) : control_(std::move(control)) {}

    // A new strip replaces the one shown.
    void stripCreate(const Rect& rect) override;
    void stripDestroy() override;
    // Without a strip these change nothing.
    void stripSetRange(uint32_t upper) override;
    void stripSetPos(uint32_t pos) override;

    // The position as kept (inside the range); for tests and tools.
    uint32_t stripPos() const { return scale_.pos(); }

private:
    StripControl control_;
    StripScale scale_;
    bool made_ = false;
};

}  // namespace orlant
