// Where the service panel's controls stand below the guide, in dialog units:
// the same in every window. Its grid matches the columns of the guide's
// buttons above it (Back 7, Next 61, Close 169), so the two areas line up.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/ids.h"

namespace orlant::panel {

constexpr int kLeftDu = 7;
constexpr int kWidthDu = 212;
constexpr int kListTopDu = 5;
constexpr int kListHeightDu = 62;
constexpr int kStatusTopDu = 71;
constexpr int kStatusHeightDu = 10;
constexpr int kFirstRowDu = 85;
constexpr int kRowStepDu = 17;
constexpr int kButtonWidthDu = 50;
constexpr int kButtonHeightDu = 14;
constexpr int kButtonStepDu = 54;
constexpr int kButtonsPerRow = 4;
constexpr int kBottomMarginDu = 6;

// A place in dialog units.
struct DuRect {
    int x, y, w, h;
};

// The panel's buttons: the commands with a caption, in the table's order.
inline std::vector<Command> Buttons() {
    std::vector<Command> buttons;
    for (const Command& command : kCommands) {
        if (command.style != ButtonStyle::None) buttons.push_back(command);
    }
    return buttons;
}

// Where button `index` stands: four a row, left to right.
constexpr DuRect ButtonPlace(size_t index) {
    const int row = static_cast<int>(index) / kButtonsPerRow;
    const int column = static_cast<int>(index) % kButtonsPerRow;
    return {kLeftDu + column * kButtonStepDu, kFirstRowDu + row * kRowStepDu, kButtonWidthDu,
            kButtonHeightDu};
}

// The panel is as tall as its last row of `buttons` and the margin under it.
constexpr int HeightDu(size_t buttons) {
    const int rows = (static_cast<int>(buttons) + kButtonsPerRow - 1) / kButtonsPerRow;
    return kFirstRowDu + (rows - 1) * kRowStepDu + kButtonHeightDu + kBottomMarginDu;
}

}  // namespace orlant::panel
