#pragma once
// The volume or brightness level display: the notice's icon and a level bar
// whose fill springs to the level, dimmed while muted.

#include <QPointF>
#include <QSizeF>

#include "IslandMotion.h"
#include "NotchHUD.h"

class QPainter;
class Symbol;

class HUDLevel {
 public:
  static constexpr double iconWidth = 16;
  static constexpr double spacing = 7;
  static constexpr double barHeight = 5;
  static constexpr double iconPointSize = 11;

  HUDLevel();

  // The notice to show; its level springs there from the last one.
  void show(const NotchHUD& hud, double now);
  // The notice, with its level at once (a display that just appeared).
  void reset(const NotchHUD& hud);
  const NotchHUD& hud() const { return hud_; }
  double level(double now) const { return level_.value(now); }

  QSizeF size(double barWidth) const;
  // Draws at `topLeft`, vertically centred in `size(barWidth)`.
  void paint(QPainter& painter, QPointF topLeft, double barWidth, double now) const;
  bool isAnimating(double now) const { return !level_.isSettled(now); }

 private:
  NotchHUD hud_;
  const Symbol* icon_;
  AnimatedValue level_;
};
