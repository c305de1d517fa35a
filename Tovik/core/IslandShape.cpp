/*
 * Turns the island's size and mode into its outline: the geometry picks radii from mode and
 * height, and the shape clamps them to the room there is and traces one closed path.
 */
#include "IslandShape.h"

#include <algorithm>

namespace {
// Control point distance of a cubic quarter circle.
constexpr double k = 0.5522847498;
}  // namespace

QPainterPath IslandShape::path() const {
  QPainterPath p;
  buildPath(p);
  return p;
}

void IslandShape::buildPath(QPainterPath& p) const {
  p.clear();
  const double w = std::max(width, 0.0);
  const double h = std::max(height, 0.0);
  if (w == 0 || h == 0) return;
  const double r = std::max(std::min({cornerRadius, w / 2, h / 2}), 0.0);
  // The corners take their share of the height first and the ears get the rest: at width 200 and
  // height 30, a radius of 20 is cut to 15, which leaves 15, enough for an ear of 12.
  const double e = std::max(std::min(earRadius, h - r), 0.0);
  p.moveTo(-e, 0);
  p.lineTo(w + e, 0);
  p.cubicTo(w + e - k * e, 0, w, e - k * e, w, e);
  p.lineTo(w, h - r);
  p.cubicTo(w, h - r + k * r, w - r + k * r, h, w - r, h);
  p.lineTo(r, h);
  p.cubicTo(r - k * r, h, 0, h - r + k * r, 0, h - r);
  p.lineTo(0, e);
  p.cubicTo(0, e - k * e, k * e - e, 0, -e, 0);
  p.closeSubpath();
}

double IslandGeometry::cornerRadius() const {
  if (mode == IslandMode::expanded) return 20;
  return std::min(8 * height / 32, 10.0);
}

double IslandGeometry::earRadius() const {
  switch (mode) {
    case IslandMode::hidden: return 0;
    case IslandMode::compact: return std::min(6 * height / 32, 8.0);
    case IslandMode::expanded: return 12;
  }
  return 0;
}

IslandShape IslandGeometry::shape(double pull) const {
  // The radii follow the unpulled height. A pull of -20 on height 40 gives 28, not 20.
  return {width, std::max(height + pull, 0.7 * height), cornerRadius(), earRadius()};
}
