// What the core gave the window's controls: texts and captions, enabled and
// shown states. The window shows them; whoever needs one reads it here,
// never from a widget, so any front end can present the same model.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/window.h"

namespace orlant {

class Controls {
public:
    explicit Controls(Window& window) : window_(window) {}

    // Window thread. Each records the state and shows it.
    void setText(int id, const std::string& text);
    void setEnabled(int id, bool enabled);
    void setShown(int id, bool shown);

    // As last set; a control never set has the template's text (none here)
    // and is enabled and shown, as the dialog creates it.
    std::optional<std::string> text(int id) const;
    bool enabled(int id) const;
    bool shown(int id) const;

private:
    struct State {
        std::optional<std::string> text;
        bool enabled = true;
        bool shown = true;
    };
    Window& window_;
    std::map<int, State> states_;
};

}  // namespace orlant
