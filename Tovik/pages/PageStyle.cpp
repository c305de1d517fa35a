#include "PageStyle.h"

#include <algorithm>

#include "Color.h"

namespace {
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
QColor PageStyle::withOpacity(QColor color, double opacity) {
  color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
  return color;
}

QFont PageStyle::font(double points, QFont::Weight weight) {
  QFont f;
  // Island sizes are logical pixels; at the desktop's standard 96 dots per
  // inch a point of type is 4/3 of one, and a larger desktop text scale
  // grows the text with it.
  f.setPointSizeF(points * 72.0 / 96.0);
  f.setWeight(weight);
  return f;
}

// Each corner starts 1.28 radii from its vertex (a circular arc would start
// at one radius) and bends with control points close to the vertex, so the
// curvature rises gradually instead of jumping at the tangent point. When the
// run is limited by the side (a capsule), the corner is the circular one.
QPainterPath PageStyle::continuousRect(const QRectF& r, double radius) {
  QPainterPath path;
  if (r.width() <= 0 || r.height() <= 0) return path;
  const double half = std::min(r.width(), r.height()) / 2;
  radius = std::clamp(radius, 0.0, half);
  if (radius <= 0) {
    path.addRect(r);
    return path;
  }
  const double run = std::min(radius * 1.28, half);
  // Distance of the control points from the vertex, as a share of the run:
  // 0.4477 is the circular arc's; a longer run pulls them closer.
  const double circle = 1 - 0.5523;
  const double k = run >= half && radius * 1.28 > half ? circle : 0.24;
  const double c = run * k;
  const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  path.moveTo(l + run, t);
  path.lineTo(rt - run, t);
  path.cubicTo(rt - c, t, rt, t + c, rt, t + run);
  path.lineTo(rt, b - run);
  path.cubicTo(rt, b - c, rt - c, b, rt - run, b);
  path.lineTo(l + run, b);
  path.cubicTo(l + c, b, l, b - c, l, b - run);
  path.lineTo(l, t + run);
  path.cubicTo(l, t + c, l + c, t, l + run, t);
  path.closeSubpath();
  return path;
}
