// Where the service panel's controls stand below the guide, in dialog units:
// the same in every window. Its grid matches the columns of the guide's
// buttons above it (Back 7, Next 61, Close 169), so the two areas line up.
#pragma once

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

}  // namespace orlant::panel
