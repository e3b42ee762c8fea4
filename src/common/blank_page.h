// The page of a window that draws nothing: a front end without a screen
// (orlant-cli) takes every change to the dialog's controls and paints, and
// shows none. The core's page is kept by the core itself (model/controls.h),
// so nothing here needs to remember what it was given.
#pragma once

#include <string>

#include "platform/window.h"

namespace orlant {

class BlankPage : public virtual WindowPage {
public:
    void setTitle(const std::string&) override {}
    void setText(int, const std::string&) override {}
    void setEnabled(int, bool) override {}
    void setShown(int, bool) override {}
    void checkRadio(int) override {}
    void setToolTip(int, const std::string&) override {}
    // The dialog's client area, so the core lays out as it does on a screen.
    Rect clientRect() const override { return Rect{0, 0, 454, 406}; }
    void resizeControl(int, int, int) override {}
    // No control has a place on the screen.
    Rect controlRect(int) const override { return Rect{}; }
    void invalidate(bool) override {}
    void drawBar(Color, const Rect&) override {}
    void showPicture(int, int) override {}
};

}  // namespace orlant
