#pragma once
// The island pages' one table of colours, fonts and the continuous-corner
// shape: every page and control draws from here.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

namespace PageStyle {

// The island's default text colour.
const QColor& defaultText();
// Secondary lines of the status pages.
const QColor& secondaryText();
// The card under every page.
const QColor& cardFill();
// Row labels and icons of the compact settings page.
const QColor& rowIcon();
const QColor& rowLabel();
const QColor& chevron();
// An unselected segment's label.
const QColor& dimLabel();
// Hints and ages after a label.
const QColor& faintLabel();
// A done action's green check; also the drop pages' accent.
const QColor& confirmation();
// Pure white at an opacity from 0 to 1.
QColor white(double opacity);
QColor black(double opacity);
// `color` at an opacity from 0 to 1.
QColor withOpacity(QColor color, double opacity);

// The system font at a size in the island's points (logical pixels).
QFont font(double points, QFont::Weight weight = QFont::Normal);

// A rectangle with continuous corners: each corner eases out of its straight
// edges over a longer run than a circular arc would, as a smooth curve. A
// radius of half the shorter side or more gives a capsule.
QPainterPath continuousRect(const QRectF& rect, double radius);
// A capsule: continuousRect with half the shorter side.
inline QPainterPath capsule(const QRectF& rect) {
  return continuousRect(rect, std::min(rect.width(), rect.height()) / 2);
}

}  // namespace PageStyle
