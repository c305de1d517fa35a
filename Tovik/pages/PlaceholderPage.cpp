/*
 * Draws the shared card and, to the right of the mascot, the page's name in its accent colour
 * above a small fixed note.
 */
#include "PlaceholderPage.h"

#include <QPainter>

#include "CardBackground.h"
#include "PageStyle.h"
#include "PageTexts.h"

// Hues are spread evenly round the wheel, starting at 200: with 4 pages, index 1 gives 90 + 200 =
// 290 and index 2 gives 380 % 360 = 20. A count of 0 is taken as 1 to avoid dividing by zero.
PlaceholderPage::PlaceholderPage(QString name, int index, int count)
    : name_(std::move(name)), accent_(QColor::fromHsv((index * 360 / std::max(count, 1) + 200) % 360, 150, 235)) {}

void PlaceholderPage::paint(QPainter& p, double) {
  const QRectF frame(QPointF(0, 0), size());
  CardBackground().paint(p, frame);
  // Right of the mascot, which sits in the page's left part.
  const QRectF text = frame.adjusted(std::min(100.0, frame.width() / 3), 0, 0, 0);
  p.save();
  p.setPen(accent_);
  p.setFont(PageStyle::font(15, QFont::Bold));
  p.drawText(text.adjusted(0, 0, 0, -16), Qt::AlignCenter | Qt::TextSingleLine, name_);
  p.setPen(PageStyle::rowIcon());
  p.setFont(PageStyle::font(8.5));
  p.drawText(text.adjusted(0, 24, 0, 0), Qt::AlignCenter | Qt::TextSingleLine, PageTexts::placeholder);
  p.restore();
}
