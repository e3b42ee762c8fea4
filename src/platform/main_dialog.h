// The main window's layout (dialog template 101), its pictures and where
// they stand: the one description both windows build from. The Qt window
// lays its controls out from these rows; the Windows window's resource
// script carries the same template, and a unit test holds the two together.
#pragma once

#include <vector>

#include "platform/ids.h"
#include "platform/window.h"

namespace orlant {

// The client area of the template, in dialog units.
constexpr int kDialogWidthDu = 227;
constexpr int kDialogHeightDu = 188;

enum class ControlKind { PushButton, RadioButton, Text };

// How a text sits in its box.
enum class TextAlign {
    None,             // a button's own
    LeftMiddle,       // left, centred top to bottom
    Centre,           // centred both ways
    TopLeftWrapping,  // from the top-left corner, wrapped at the box's width
};

struct DialogRow {
    ControlId id;
    ControlKind kind;
    const char* text;  // the template's own text; the guide replaces most
    int x, y, w, h;    // dialog units
    TextAlign align;   // texts only
};

// Template order, which is also the tab order.
inline const std::vector<DialogRow>& MainDialogRows() {
    using K = ControlKind;
    using A = TextAlign;
    static const std::vector<DialogRow> rows = {
        {ID_CLOSE, K::PushButton, "Close", 169, 145, 50, 14, A::None},
        {ID_COM1, K::RadioButton, "Com1", 7, 167, 34, 10, A::None},
        {ID_COM2, K::RadioButton, "Com2", 67, 167, 34, 10, A::None},
        {ID_COM3, K::RadioButton, "Com3", 125, 167, 34, 10, A::None},
        {ID_COM4, K::RadioButton, "Com4", 184, 167, 34, 10, A::None},
        {ID_NEXT, K::PushButton, "Next", 61, 145, 50, 14, A::None},
        {ID_PROMPT, K::Text, "When ready, press NEXT.", 7, 125, 212, 13, A::LeftMiddle},
        {ID_BACK, K::PushButton, "Back", 7, 145, 50, 14, A::None},
        {ID_HEADING, K::Text, "STEP 1 - Connecting the Cable", 7, 7, 212, 18, A::Centre},
        {ID_TEXT1, K::Text, "Follow the instructions on this page.", 7, 32, 155, 40,
         A::TopLeftWrapping},
        {ID_TEXT2, K::Text, "Follow the instructions on this page.", 7, 82, 155, 40,
         A::TopLeftWrapping},
    };
    return rows;
}

// The guide's pictures, 87 x 68 bitmaps, by resource number.
enum Picture : int {
    PICTURE_NONE = 0,  // an empty slot
    PICTURE_KEYPAD_ENTER = 197,
    PICTURE_SWITCH_OFF = 199,
    PICTURE_SWITCH_ON = 200,
    PICTURE_CABLING = 201,
    PICTURE_KEYPAD_C = 202,
    PICTURE_READOUT_MENU = 204,
    PICTURE_KEYPAD_1 = 205,
    PICTURE_CABLING_DONE = 206,
    PICTURE_READOUT_SOFT_KEY = 208,
};

inline constexpr Picture kPictures[] = {
    PICTURE_KEYPAD_ENTER, PICTURE_SWITCH_OFF,   PICTURE_SWITCH_ON,
    PICTURE_CABLING,      PICTURE_KEYPAD_C,     PICTURE_READOUT_MENU,
    PICTURE_KEYPAD_1,     PICTURE_CABLING_DONE, PICTURE_READOUT_SOFT_KEY,
};

// The two picture slots of the guide's pages, in pixels: drawn at fixed
// places whatever the font. Any other slot is empty.
constexpr Rect PictureSlot(int slot) {
    switch (slot) {
    case 1: return Rect{296, 60, 383, 128};
    case 2: return Rect{296, 160, 383, 228};
    default: return Rect{};
    }
}

}  // namespace orlant
