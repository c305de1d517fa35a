/*
 * Shared drawing helpers for the tiles: fixed colours, the caption row, the pill button and
 * wrapped, elided text. Text goes from paintText() through wrappedLines(), which lays it out with
 * QTextLayout on a miss and keeps the result, so a caller that measures first gets the lines that
 * are drawn. The caches are static and have no lock, so calls have to stay on one thread.
 */
#include "TileStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "Color.h"
#include "PageStyle.h"
#include "SymbolIcons.h"

namespace {
// Parses the colour on first use: the caller's static slot starts as a default QColor, which is
// invalid until it is filled here.
const QColor& fixed(const char16_t* text, QColor& slot) {
  if (!slot.isValid()) slot = Color::hex(text);
  return slot;
}

constexpr double pillInsetX = 10;
constexpr double pillInsetY = 5;
constexpr double pillSpacing = 5;
QFont pillTitleFont() { return PageStyle::font(11.5, QFont::DemiBold); }
}  // namespace

const QColor& TileStyle::titleColor() {
  static QColor c;
  return fixed(u"#F5F6F8", c);
}
const QColor& TileStyle::secondaryColor() {
  static QColor c;
  return fixed(u"#8E939C", c);
}
const QColor& TileStyle::dimColor() {
  static QColor c;
  return fixed(u"#5F646D", c);
}

double TileStyle::paintCaption(QPainter& p, const QRectF& rect, const QString& icon, const QString& text) {
  static const QColor colour = Color::hex(u"#7B8089");
  const QFont font = PageStyle::font(10.5, QFont::DemiBold);
  const QFontMetricsF m(font);
  const double box = SymbolIcons::boxForPointSize(10.5);
  // The row is as high as the taller of text line and symbol box; the symbol is centred in it,
  // while the text starts at its top.
  const double height = std::max(m.height(), box);
  SymbolIcons::named(icon).draw(p, QRectF(rect.left(), rect.top() + (height - box) / 2, box, box), colour);
  const double textLeft = rect.left() + box + 4;
  paintText(p, QRectF(textLeft, rect.top(), rect.right() - textLeft, height), text, font, colour);
  return height;
}

// A title 70 wide makes a pill of 70 + 2 * 10 = 90, plus the symbol's box and a gap of 5 when
// there is one. The height follows the title's font alone.
QSizeF TileStyle::Pill::size() const {
  const QFontMetricsF m(pillTitleFont());
  double w = m.horizontalAdvance(title);
  if (icon) w += SymbolIcons::boxForPointSize(10) + pillSpacing;
  return {w + 2 * pillInsetX, m.height() + 2 * pillInsetY};
}

void TileStyle::Pill::paint(QPainter& p, QPointF at) const {
  static const QColor darkLabel = Color::hex(u"#0B0C0E");
  static const QColor lightLabel = Color::hex(u"#E6E8EB");
  // `at` is the top-left corner. A hit area built from size() at the same point matches what is
  // drawn.
  const QRectF frame(at, size());
  const QColor label = primary ? darkLabel : lightLabel;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(PageStyle::capsule(frame), primary ? titleColor() : PageStyle::white(0.09));
  double x = frame.left() + pillInsetX;
  if (icon) {
    const double box = SymbolIcons::boxForPointSize(10);
    SymbolIcons::named(*icon).draw(p, QRectF(x, frame.center().y() - box / 2, box, box), label);
    x += box + pillSpacing;
  }
  p.setFont(pillTitleFont());
  p.setPen(label);
  p.drawText(QRectF(x, frame.top(), frame.right() - x, frame.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
  p.restore();
}

namespace {

// The text as one line: line breaks and runs of blanks become one space,
// while no-break spaces stay (a time's "3:00 PM" keeps its narrow one).
QString oneLine(const QString& text) {
  QString out;
  bool blank = false;
  for (const QChar c : text) {
    if (c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F) && c != QChar(0x2007)) {
      // A blank is only remembered here and written before the next visible character, so leading
      // and trailing ones vanish: "  a \n b " becomes "a b".
      blank = !out.isEmpty();
      continue;
    }
    if (std::exchange(blank, false)) out += QLatin1Char(' ');
    out += c;
  }
  return out;
}

QStringList layOut(const QString& text, const QFont& font, double width, int maximumLines) {
  const QFontMetricsF m(font);
  QTextLayout layout(text, font);
  layout.setTextOption(QTextOption(Qt::AlignLeft));
  layout.beginLayout();
  QStringList lines;
  while (lines.size() < maximumLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const bool last = lines.size() + 1 == maximumLines;
    // The last permitted line takes the whole rest of the text, not just what fits, so that
    // elidedText() sees the overflow and adds the ellipsis.
    QString piece = text.mid(line.textStart(), last ? -1 : line.textLength());
    if (last) piece = m.elidedText(oneLine(piece), Qt::ElideRight, width);
    // A wrapped line still holds the blank it broke at.
    lines << piece.trimmed();
  }
  layout.endLayout();
  return lines;
}

// The lines of the texts drawn lately: the tiles draw the same few texts
// at every frame, and shaping them is most of a text's cost.
struct Wrapped {
  QString text;
  QFont font;
  double width;
  int maximumLines;
  QStringList lines;
};
constexpr size_t wrappedKept = 48;

}  // namespace

QStringList TileStyle::wrappedLines(const QString& text, const QFont& font, double width, int maximumLines) {
  static std::vector<Wrapped> recent;
  const auto found = std::find_if(recent.begin(), recent.end(), [&](const Wrapped& w) {
    // The width must match exactly, so a tile that is being resized adds an entry for each new
    // width.
    return w.width == width && w.maximumLines == maximumLines && w.text == text && w.font == font;
  });
  if (found != recent.end()) {
    // A hit moves to the back, [A, B, C] becoming [B, C, A] for A, which keeps the least recently
    // used entry in front for the eviction below.
    std::rotate(found, found + 1, recent.end());
    return recent.back().lines;
  }
  if (recent.size() >= wrappedKept) recent.erase(recent.begin());
  recent.push_back({text, font, width, maximumLines, layOut(text, font, width, maximumLines)});
  return recent.back().lines;
}

double TileStyle::paintText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
                            const QColor& color, int maximumLines) {
  const QFontMetricsF m(font);
  p.save();
  p.setFont(font);
  p.setPen(color);
  // Plain text only: a place name or an error is never read as markup.
  double y = 0;
  for (const QString& line : wrappedLines(text, font, rect.width(), maximumLines)) {
    // drawText() at a point expects the baseline, hence the ascent: with ascent 10 and height 13
    // the lines sit at 10 and 23. The rect's height is not consulted; maximumLines is what bounds
    // the text downwards.
    p.drawText(QPointF(rect.left(), rect.top() + y + m.ascent()), line);
    y += m.height();
  }
  p.restore();
  return y;
}
