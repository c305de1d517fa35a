/*
 * Draws a figure in three bands: the title against the top edge, the detail against the bottom
 * edge, and between them a row with the value at the left and its symbol at the right. A value too
 * wide for its space is set smaller, down to a limit.
 */
#include "HomeMetric.h"

#include <QFontMetricsF>
#include <QPainter>

#include "PageStyle.h"
#include "SymbolIcons.h"
#include "TileStyle.h"

namespace {
QFont titleFont() { return PageStyle::font(10.5, QFont::Medium); }
QFont valueFont() { return PageStyle::font(30, QFont::Medium); }
QFont detailFont() { return PageStyle::font(11.5, QFont::Medium); }
constexpr double symbolWidth = 36;
constexpr double symbolHeight = 32;
}  // namespace

void HomeMetric::paint(QPainter& p, const QRectF& rect) const {
  const double titleHeight = QFontMetricsF(titleFont()).height();
  const double detailHeight = QFontMetricsF(detailFont()).height();
  TileStyle::paintText(p, QRectF(rect.left(), rect.top(), rect.width(), titleHeight), title, titleFont(),
                       TileStyle::secondaryColor());
  TileStyle::paintText(p, QRectF(rect.left(), rect.bottom() - detailHeight, rect.width(), detailHeight), detail,
                       detailFont(), TileStyle::secondaryColor());
  // The value row sits in the middle of what is left.
  const double rowHeight = std::max(QFontMetricsF(valueFont()).height(), symbolHeight);
  // In a rect 100 high with a title of 14 and a detail of 16, the row centres at (0 + 14 + 100 -
  // 16) / 2 = 49.
  const double middle = (rect.top() + titleHeight + rect.bottom() - detailHeight) / 2;
  const QRectF row(rect.left(), middle - rowHeight / 2, rect.width(), rowHeight);
  const QRectF symbolBox(row.right() - symbolWidth, row.center().y() - symbolHeight / 2, symbolWidth, symbolHeight);
  QFont value = valueFont();
  const double space = symbolBox.left() - 8 - row.left();
  const double natural = QFontMetricsF(value).horizontalAdvance(this->value);
  // A value 120 wide in a space of 100 is scaled by 0.83; one 200 wide stops at 0.8. The test
  // against zero guards the division for an empty value in a row narrower than the symbol and its
  // gap, where the space is negative.
  if (natural > space && natural > 0) value.setPointSizeF(value.pointSizeF() * std::max(0.8, space / natural));
  const double valueHeight = QFontMetricsF(value).height();
  TileStyle::paintText(p, QRectF(row.left(), row.center().y() - valueHeight / 2, space, valueHeight), this->value,
                       value, TileStyle::titleColor());
  const double side = SymbolIcons::boxForPointSize(24);
  SymbolIcons::named(symbol).draw(p, QRectF(symbolBox.center().x() - side / 2, symbolBox.center().y() - side / 2, side, side),
                                  tint);
}
