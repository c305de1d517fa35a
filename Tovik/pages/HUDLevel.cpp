/*
 * Holds the latest notice and an animated level and draws them as an icon beside a bar. show
 * springs from the current level, reset jumps to the new one, and paint reads the level for the
 * time it is given, so drawing changes no state.
 */
#include "HUDLevel.h"

#include <QPainter>
#include <algorithm>

#include "SymbolIcons.h"

namespace {
constexpr Motion levelMotion = Motion::spring(0.18, 1.0);
}

// Reads hud_, so hud_ must stay declared before icon_.
HUDLevel::HUDLevel() : icon_(&SymbolIcons::named(hud_.icon())) {}

void HUDLevel::show(const NotchHUD& hud, double now) {
  // Compared before hud_ is overwritten, so the symbol is looked up again just when it changes.
  if (hud.icon() != hud_.icon()) icon_ = &SymbolIcons::named(hud.icon());
  hud_ = hud;
  level_.animate(std::clamp(hud.level, 0.0, 1.0), levelMotion, now);
}

void HUDLevel::reset(const NotchHUD& hud) {
  if (hud.icon() != hud_.icon()) icon_ = &SymbolIcons::named(hud.icon());
  hud_ = hud;
  level_.set(std::clamp(hud.level, 0.0, 1.0));
}

QSizeF HUDLevel::size(double barWidth) const {
  return {iconWidth + spacing + barWidth, std::max(SymbolIcons::boxForPointSize(iconPointSize), barHeight)};
}

void HUDLevel::paint(QPainter& p, QPointF topLeft, double barWidth, double now) const {
  const QSizeF s = size(barWidth);
  const double box = SymbolIcons::boxForPointSize(iconPointSize);
  icon_->draw(p, QRectF(topLeft.x() + (iconWidth - box) / 2, topLeft.y() + (s.height() - box) / 2, box, box),
              QColor(255, 255, 255, 230));
  const QRectF track(topLeft.x() + iconWidth + spacing, topLeft.y() + (s.height() - barHeight) / 2, barWidth,
                     barHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 46));  // 0.18
  p.drawRoundedRect(track, barHeight / 2, barHeight / 2);
  const double fill = std::clamp(level_.value(now), 0.0, 1.0) * barWidth;
  if (fill <= 0) return;
  p.setBrush(QColor(255, 255, 255, hud_.muted ? 89 : 242));  // 0.35 muted, else 0.95
  // The radius shrinks with a short fill: 3 wide gives 1.5 rather than 2.5, keeping the ends
  // round.
  p.drawRoundedRect(QRectF(track.left(), track.top(), fill, barHeight), std::min(barHeight / 2, fill / 2),
                    barHeight / 2);
}
