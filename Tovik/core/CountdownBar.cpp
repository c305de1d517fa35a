/*
 * updateBar() turns the time left into a stored width, which barRect() and paint() read, so it has
 * to run first for a current picture.
 */
#include "CountdownBar.h"

#include <QPainter>
#include <algorithm>

#include "AppState.h"

bool CountdownBar::updateBar(const QDateTime& now) {
  double width = 0;
  if (state_.mode() == IslandMode::expanded && state_.closeDeadline) {
    // A closeCountdown of 10 gives 6 seconds, and 3 seconds left then give 80 points. A
    // closeCountdown of 20 would give 12, capped at 10.
    const double total = std::min(0.6 * state_.closeCountdown, 10.0);
    const double remaining = static_cast<double>(now.msecsTo(*state_.closeDeadline)) / 1000.0;
    if (remaining > 0 && remaining < total) width = remaining / total * fullWidth;
  }
  if (width == barWidth_) return false;
  barWidth_ = width;
  return true;
}

QRectF CountdownBar::barRect(double islandWidth, double islandHeight) const {
  return {(islandWidth - barWidth_) / 2, islandHeight - thickness, barWidth_, thickness};
}

void CountdownBar::paint(QPainter& p, double islandWidth, double islandHeight) const {
  if (barWidth_ <= 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 89));  // white at 0.35
  p.drawRoundedRect(barRect(islandWidth, islandHeight), 2, 2);
}
