/*
 * Screens without a usable frame are dropped before three ranked passes pick one; notch height and
 * width are then measured separately, each keeping its fallback when its check fails.
 */
#include "IslandDisplayGeometry.h"

#include <cmath>

namespace {

bool usable(const IslandDisplaySnapshot& s) {
  const QRectF& f = s.frame;
  return std::isfinite(f.x()) && std::isfinite(f.y()) && std::isfinite(f.width()) && std::isfinite(f.height()) &&
         f.width() > 0 && f.height() > 0;
}

bool positiveFinite(const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0; }

}  // namespace

std::optional<IslandDisplaySnapshot> IslandDisplayGeometry::select(const std::vector<IslandDisplaySnapshot>& screens) {
  // Points into `screens`, so nothing is copied until the chosen snapshot is returned by value.
  std::vector<const IslandDisplaySnapshot*> kept;
  for (const auto& s : screens)
    if (usable(s)) kept.push_back(&s);
  // A full pass per rank: a housing on the last screen beats a main screen listed first.
  for (const auto* s : kept)
    if (s->safeTop > 0) return *s;
  for (const auto* s : kept)
    if (s->isMain) return *s;
  if (!kept.empty()) return *kept.front();
  return std::nullopt;
}

QSizeF IslandDisplayGeometry::notchSize(const IslandDisplaySnapshot& screen, QSizeF fallback) {
  QSizeF size = fallback;
  const double frameW = screen.frame.width();
  const double frameH = screen.frame.height();
  // Without a valid height the strips are ignored too, and the whole fallback is returned.
  if (!(std::isfinite(screen.safeTop) && screen.safeTop > 0 && screen.safeTop < frameH)) return size;
  size.setHeight(screen.safeTop);
  if (positiveFinite(screen.leftWidth) && positiveFinite(screen.rightWidth)) {
    // A 1512-wide frame with strips of 664 each leaves 184; strips that meet or overlap leave the
    // fallback width.
    const double w = frameW - *screen.leftWidth - *screen.rightWidth;
    if (w > 0 && w < frameW) size.setWidth(w);
  }
  return size;
}
