/*
 * Records the last text, enabled and shown state of each control in a map keyed by id, and
 * forwards each change to the window. Readers query the map, where an id never set reads as no
 * text, enabled and shown.
 */
#include "model/controls.h"

namespace orlant {

void Controls::setText(int id, const std::string& text) {
    // Setting one property creates the entry with defaults for the others, and those defaults
    // match the never-set answers.
    states_[id].text = text;
    window_.setText(id, text);
}

void Controls::setEnabled(int id, bool enabled) {
    states_[id].enabled = enabled;
    window_.setEnabled(id, enabled);
}

void Controls::setShown(int id, bool shown) {
    states_[id].shown = shown;
    window_.setShown(id, shown);
}

std::optional<std::string> Controls::text(int id) const {
    auto it = states_.find(id);
    return it == states_.end() ? std::nullopt : it->second.text;
}

bool Controls::enabled(int id) const {
    auto it = states_.find(id);
    return it == states_.end() || it->second.enabled;
}

bool Controls::shown(int id) const {
    auto it = states_.find(id);
    return it == states_.end() || it->second.shown;
}

}  // namespace orlant
