/*
 * Parses each named colour from its hex text on the first call and returns a reference to that one
 * stored copy afterwards; fonts and rounded shapes are forwarded to BotDrawing.
 */
#include "PageStyle.h"

#include <algorithm>

#include "BotDrawing.h"
#include "Color.h"

namespace {
// `slot` is the caller's static, and an invalid QColor in it means the text has not been parsed
// yet.
const QColor& hex(const char16_t* text, QColor& slot) {
  if (!slot.isValid()) slot = Color::hex(text);
  return slot;
}
}  // namespace

#define TOVIK_PAGE_COLOUR(name, text) \
  const QColor& PageStyle::name() {   \
    static QColor c;                  \
    return hex(text, c);              \
  }
TOVIK_PAGE_COLOUR(defaultText, u"#F5F6F8")
TOVIK_PAGE_COLOUR(secondaryText, u"#9398A1")
TOVIK_PAGE_COLOUR(cardFill, u"#050506")
TOVIK_PAGE_COLOUR(rowIcon, u"#8E939C")
TOVIK_PAGE_COLOUR(rowLabel, u"#E6E8EB")
TOVIK_PAGE_COLOUR(chevron, u"#6B7079")
TOVIK_PAGE_COLOUR(dimLabel, u"#7B8089")
TOVIK_PAGE_COLOUR(faintLabel, u"#5F646D")
TOVIK_PAGE_COLOUR(confirmation, u"#34D399")
#undef TOVIK_PAGE_COLOUR

QColor PageStyle::white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(std::clamp(opacity, 0.0, 1.0))); }
QColor PageStyle::black(double opacity) { return QColor::fromRgbF(0, 0, 0, float(std::clamp(opacity, 0.0, 1.0))); }
// Replaces the colour's own alpha instead of scaling it: a colour already at 0.5, given 0.5, stays
// at 0.5 and does not drop to 0.25.
QColor PageStyle::withOpacity(QColor color, double opacity) {
  color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
  return color;
}

QFont PageStyle::font(double points, QFont::Weight weight) { return BotDrawing::uiFont(points, weight); }

QPainterPath PageStyle::continuousRect(const QRectF& r, double radius) { return BotDrawing::continuousRect(r, radius); }
