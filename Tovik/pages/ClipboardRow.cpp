/*
 * Turns clipboard text into a single line and paints one list row from a Look. paint works inwards
 * from both ends: the icon goes at the left, then paintTrailing draws the age and the marker at
 * the right and returns the width it took, and the text gets what is left between them. Nothing is
 * kept between calls, so the caller supplies the text already joined and the marker's opacity for
 * each frame.
 */
#include "ClipboardRow.h"

#include <QFontMetricsF>
#include <QPainter>

#include "PageStyle.h"
#include "PageTexts.h"
#include "SymbolIcons.h"

namespace {

// Besides the ASCII breaks this covers next line (U+0085) and the line and paragraph separators
// (U+2028 and U+2029).
bool isLineBreak(QChar c) {
  switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
  }
}

QFont textFont() { return PageStyle::font(12); }
QFont trailingFont() { return PageStyle::font(10.5, QFont::DemiBold); }
QFont ageFont() { return PageStyle::font(10.5); }

void paintIcon(QPainter& p, const QRectF& box, const QIcon& icon) {
  if (!icon.isNull()) {
    icon.paint(&p, box.toAlignedRect());
    return;
  }
  const double side = SymbolIcons::boxForPointSize(10);
  SymbolIcons::named(u"doc.on.clipboard")
      .draw(p, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), PageStyle::dimLabel());
}

// Draws the trailing text right-aligned at `right`; returns its width.
double paintTrailing(QPainter& p, double right, const QRectF& row, const ClipboardRow::Look& look) {
  // At copied 0.5 both texts are drawn half opaque over each other, and the wider one sets the
  // width; at exactly 0 or 1 just one is drawn and measured.
  double width = 0;
  if (look.copied > 0) {
    p.setOpacity(look.copied);
    p.setFont(trailingFont());
    const double textWidth = QFontMetricsF(trailingFont()).horizontalAdvance(PageTexts::copied);
    const double check = SymbolIcons::boxForPointSize(10.5);
    const double left = right - textWidth - 3 - check;
    SymbolIcons::named(u"checkmark")
        .draw(p, QRectF(left, row.center().y() - check / 2, check, check), PageStyle::confirmation());
    p.setPen(PageStyle::confirmation());
    p.drawText(QRectF(right - textWidth, row.top(), textWidth, row.height()), Qt::AlignVCenter, PageTexts::copied);
    width = right - left;
  }
  if (look.copied < 1) {
    p.setOpacity(1 - look.copied);
    p.setFont(ageFont());
    p.setPen(PageStyle::faintLabel());
    const double ageWidth = QFontMetricsF(ageFont()).horizontalAdvance(look.age);
    p.drawText(QRectF(right - ageWidth, row.top(), ageWidth, row.height()), Qt::AlignVCenter, look.age);
    width = std::max(width, ageWidth);
  }
  // setOpacity replaces the painter's value, so without this the row's text would take on the
  // fade.
  p.setOpacity(1);
  return width;
}

}  // namespace

QString ClipboardRow::joinedLines(const QString& text) {
  QStringList pieces;
  QString piece;
  for (QChar c : text) {
    if (!isLineBreak(c)) {
      piece += c;
      continue;
    }
    // A run of breaks adds nothing: "a\r\n\nb" gives the pieces a and b, hence "a b".
    if (!piece.isEmpty()) pieces << std::exchange(piece, QString());
  }
  if (!piece.isEmpty()) pieces << piece;
  return pieces.join(u' ');
}

QString ClipboardRow::oneLine(const QString& text) {
  const QString joined = joinedLines(text);
  // Trimming comes after joining, so a blank first or last line leaves no gap; text of blanks
  // alone ends with begin equal to end and gives an empty string.
  qsizetype begin = 0, end = joined.size();
  while (begin < end && (joined[begin] == u' ' || joined[begin] == u'\t')) ++begin;
  while (end > begin && (joined[end - 1] == u' ' || joined[end - 1] == u'\t')) --end;
  return joined.mid(begin, end - begin);
}

void ClipboardRow::paint(QPainter& p, const QRectF& rect, const Look& look) {
  p.save();
  if (look.hover) p.fillPath(PageStyle::continuousRect(rect, cornerRadius), PageStyle::white(0.07));
  const QRectF content = rect.adjusted(inset, 0, -inset, 0);
  paintIcon(p, QRectF(content.left(), rect.center().y() - iconSize / 2, iconSize, iconSize), look.icon);
  const double trailing = paintTrailing(p, content.right(), rect, look);
  const double textLeft = content.left() + iconSize + spacing;
  // Zero at least, since a wide trailing text in a narrow row would make the width negative.
  const double textWidth = std::max(0.0, content.right() - trailing - spacing - textLeft);
  p.setFont(textFont());
  p.setPen(PageStyle::rowLabel());
  // Plain text, cut with an ellipsis; never read as markup.
  const QString shown = QFontMetricsF(textFont()).elidedText(look.text, Qt::ElideRight, textWidth);
  p.drawText(QRectF(textLeft, rect.top(), textWidth, rect.height()), Qt::AlignVCenter | Qt::TextSingleLine, shown);
  p.restore();
}
