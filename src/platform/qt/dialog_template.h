// Dialog units: how the Qt window places the rows of the dialog template
// (platform/main_dialog.h).
//
// A dialog template places its controls in dialog units, which follow the
// dialog font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height. Measuring the
// font the way Windows does keeps every control where the template's author
// put it, relative to the text it holds. On Linux, Liberation Sans stands in
// for Arial with the same metrics.
#pragma once

#include <QFont>
#include <QRect>
#include <Qt>
#include <vector>

#include "platform/main_dialog.h"

namespace orlant::qt {

struct DialogUnits {
    int charWidth = 4;  // average character width in pixels
    int charHeight = 8;  // font height in pixels

    // One coordinate, rounded the way MulDiv rounds.
    int x(int du) const;
    int y(int du) const;
    // A rectangle in dialog units; its edges are converted one by one, so
    // neighbours that touch in units touch in pixels.
    QRect rect(int x, int y, int w, int h) const;
};

// The dialog's font: "Arial" at 10 points.
QFont DialogFont();
// Average width = width of A-Z and a-z over 52, rounded; height = the
// font's height.
DialogUnits MeasureDialogUnits(const QFont& font);

// A rectangle of the window's, as Qt holds one.
inline QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// How a text of the template sits in its box.
Qt::Alignment AlignmentOf(TextAlign align);

}  // namespace orlant::qt
