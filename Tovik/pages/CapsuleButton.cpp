/*
 * Measures and draws a capsule with a title and an optional key hint. The size comes from the font
 * metrics, and painting uses the same fonts, insets and spacing, so the two must change together.
 * Painting goes through an image cache shared by all buttons, which calls the real drawing when it
 * needs the picture.
 */
#include "CapsuleButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Color.h"
#include "PageStyle.h"
#include "PaintCache.h"

namespace {
constexpr double insetX = 13;
constexpr double insetY = 7;
constexpr double spacing = 7;
constexpr double hintPadding = 4;
constexpr double hintRadius = 4;

QFont titleFont() { return PageStyle::font(12.5, QFont::Medium); }
QFont hintFont() { return PageStyle::font(10.5); }

struct Colours {
  QColor fill, text, hint;
};
Colours colours(CapsuleButton::Kind kind) {
  if (kind == CapsuleButton::Kind::primary) return {PageStyle::defaultText(), Color::hex(u"#0B0C0E"), Qt::black};
  return {PageStyle::white(0.09), Color::hex(u"#F1F2F4"), Qt::white};
}
}  // namespace

QSizeF CapsuleButton::hintSize() const {
  if (!kbd_) return {};
  const QFontMetricsF m(hintFont());
  return {m.horizontalAdvance(*kbd_) + 2 * hintPadding, m.height()};
}

// A title 60 wide with a key text 10 wide: the hint is 10 + 8 = 18, so the width is 60 + 7 + 18 +
// 26 = 111. Without a hint it is 86.
QSizeF CapsuleButton::size() const {
  const QFontMetricsF m(titleFont());
  double w = m.horizontalAdvance(title_);
  double h = m.height();
  if (kbd_) {
    const QSizeF hint = hintSize();
    w += spacing + hint.width();
    h = std::max(h, hint.height());
  }
  return {w + 2 * insetX, h + 2 * insetY};
}

void CapsuleButton::paint(QPainter& p, QPointF at) const {
  // The few buttons of the pages, each drawn once.
  static PaintCache drawn(16);
  const QRectF frame(at, size());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Holds what the picture depends on: the kind sets the colours, the texts set the rest. A new
  // property that alters the drawing must join the key, or an old image could be shown.
  const QString key = QString::number(int(kind_)) + u'\n' + title_ + u'\n' + kbd_.value_or(QString());
  drawn.paint(p, frame, key, [&](QPainter& layer) { paintCapsule(layer, frame); });
  p.restore();
}

void CapsuleButton::paintCapsule(QPainter& p, const QRectF& frame) const {
  const Colours c = colours(kind_);
  p.fillPath(PageStyle::capsule(frame), c.fill);
  const QFontMetricsF m(titleFont());
  const double titleWidth = m.horizontalAdvance(title_);
  p.setPen(c.text);
  p.setFont(titleFont());
  // One unit wider than measured, as slack for rounding.
  p.drawText(QRectF(frame.left() + insetX, frame.top(), titleWidth + 1, frame.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
  if (kbd_) {
    const QSizeF hint = hintSize();
    const QRectF box(frame.left() + insetX + titleWidth + spacing, frame.center().y() - hint.height() / 2,
                     hint.width(), hint.height());
    // Dims the outline and the key text alike. The outline's own alpha multiplies with it: 0.55 ×
    // 0.4 = 0.22.
    p.setOpacity(p.opacity() * 0.55);
    QColor outline = c.hint;
    outline.setAlphaF(0.4f);
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(PageStyle::continuousRect(box, hintRadius));
    p.setPen(c.text);
    p.setFont(hintFont());
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, *kbd_);
  }
}
