/*
 * Converts dialog units to pixels from measured font metrics, and template alignments to Qt's.
 */
#include "platform/qt/dialog_template.h"

#include <QFontMetrics>


namespace orlant::qt {

namespace {

// MulDiv(value, numerator, denominator) for the non-negative values of a
// layout: the exact quotient rounded half up.
int mulDiv(int value, int numerator, int denominator) {
    // Doubling both sides adds half the denominator before dividing. 10 units at charWidth 7 over
    // 4 give (140+4)/8 = 18, the exact 17.5 rounded up.
    return (value * numerator * 2 + denominator) / (denominator * 2);
}


}  // namespace

int DialogUnits::x(int du) const { return mulDiv(du, charWidth, 4); }
int DialogUnits::y(int du) const { return mulDiv(du, charHeight, 8); }

QRect DialogUnits::rect(int left, int top, int w, int h) const {
    int l = x(left), t = y(top);
    // The width is the difference of the converted edges. Left 10 and width 5 at charWidth 7 give
    // edges 18 and 26, so 8 pixels.
    return QRect(l, t, x(left + w) - l, y(top + h) - t);
}

QFont DialogFont() {
    QFont font(QStringLiteral("Arial"), 10);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

DialogUnits MeasureDialogUnits(const QFont& font) {
    QFontMetrics metrics(font);
    int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits units;
    // Windows' own rounding of the average: (width / 26 + 1) / 2.
    units.charWidth = (alphabet / 26 + 1) / 2;
    units.charHeight = metrics.height();
    if (units.charWidth < 1) units.charWidth = 1;
    if (units.charHeight < 1) units.charHeight = 1;
    return units;
}

Qt::Alignment AlignmentOf(TextAlign align) {
    switch (align) {
    case TextAlign::None: break;
    case TextAlign::LeftMiddle: return Qt::AlignLeft | Qt::AlignVCenter;
    case TextAlign::Centre: return Qt::AlignCenter;
    case TextAlign::TopLeftWrapping: return Qt::AlignLeft | Qt::AlignTop;
    }
    return {};
}

}  // namespace orlant::qt
