#include "CardBackground.h"

#include <QPainter>
#include <QRadialGradient>

#include "Color.h"
#include "PageStyle.h"
#include "PaintCache.h"

QColor CardBackground::washColor(std::optional<Wash> wash) {
  auto tint = [](const char16_t* hex, double opacity) {
    QColor c = Color::hex(hex);
    c.setAlphaF(float(opacity));
    return c;
  };
  if (!wash) return Qt::transparent;
  switch (*wash) {
    case Wash::red: return tint(u"#F4505E", 0.55);
    case Wash::green: return tint(u"#34D399", 0.50);
    case Wash::pink: return tint(u"#F472B6", 0.55);
    case Wash::amber: return tint(u"#F5A524", 0.42);
    case Wash::cyan: return tint(u"#22D3EE", 0.38);
    case Wash::indigo: return tint(u"#6366F1", 0.50);
    case Wash::soft: return PageStyle::white(0.08);
  }
  return Qt::transparent;
}

// Every page lies on a card of the same few sizes: each is drawn once into
// an image and copied afterwards, a fraction of the cost of filling the
// rounded outline and the gradient at every frame.
void CardBackground::paint(QPainter& p, const QRectF& rect) const {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  static PaintCache cache(16);
  cache.paint(p, rect, wash_ ? QString::number(int(*wash_)) : QString(), [&](QPainter& layer) { paintCard(layer, rect); });
}

void CardBackground::paintCard(QPainter& p, const QRectF& rect) const {
  const QPainterPath card = PageStyle::continuousRect(rect, cornerRadius);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(card, PageStyle::cardFill());
  if (wash_) {
    const QPointF centre(rect.center().x(), rect.top() + rect.height() * 1.3);
    QRadialGradient glow(centre, glowRadius);
    const QColor colour = washColor(wash_);
    QColor clear = colour;
    clear.setAlpha(0);
    glow.setColorAt(0, colour);
    glow.setColorAt(glowEnd, clear);
    glow.setColorAt(1, clear);
    p.fillPath(card, glow);
  }
  // The line is centred on the edge, as the card's outline.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(PageStyle::white(0.035), 1));
  p.drawPath(card);
  p.restore();
}
