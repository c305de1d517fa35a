/*
 * Draws a rounded placeholder card with the page's name at its centre and a fixed subtitle near
 * its bottom edge. The constructor lays out both texts and derives the colours once; paint then
 * only places them, so it sets the same fonts the texts were prepared with.
 */
#include "IslandViewContent.h"

#include <QPainter>
#include <QRectF>

namespace {
QFont titleFont() {
  QFont f;
  f.setPixelSize(20);
  f.setBold(true);
  return f;
}
QFont smallFont() {
  QFont f;
  f.setPixelSize(11);
  return f;
}
}  // namespace

IslandViewContent::IslandViewContent(const QString& name, int index, int count)
    : title_(name), subtitle_(QStringLiteral("page placeholder")) {
  title_.setTextFormat(Qt::PlainText);
  subtitle_.setTextFormat(Qt::PlainText);
  title_.prepare(QTransform(), titleFont());
  subtitle_.prepare(QTransform(), smallFont());
  // Spaces the hues round the colour wheel, starting at 200: index 2 of 4 gives 180 + 200 = 380,
  // wrapped to 20. A count of 0 is raised to 1, since it divides.
  accent_ = QColor::fromHsv((index * 360 / std::max(count, 1) + 200) % 360, 150, 235);
  fill_ = accent_;
  fill_.setAlpha(46);
}

void IslandViewContent::paint(QPainter& p, const QRectF& bounds) const {
  // Right of the mascot, which sits in the page's left part.
  const QRectF card = bounds.adjusted(std::min(100.0, bounds.width() / 3), 2, 0, -2);
  if (card.width() <= 0 || card.height() <= 0) return;
  p.setBrush(fill_);
  p.setPen(QPen(accent_, 1.5));
  p.drawRoundedRect(card, 14, 14);
  p.setFont(titleFont());
  p.setPen(accent_);
  const QSizeF t = title_.size();
  p.drawStaticText(QPointF(card.center().x() - t.width() / 2, card.center().y() - t.height() / 2 - 6), title_);
  p.setFont(smallFont());
  p.setPen(QColor(0x8E, 0x93, 0x9C));
  const QSizeF s = subtitle_.size();
  p.drawStaticText(QPointF(card.center().x() - s.width() / 2, card.bottom() - s.height() - 8), subtitle_);
}
