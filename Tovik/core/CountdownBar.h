#pragma once
// A thin line at the bottom of the open island that shrinks away during the
// last seconds before the island closes by itself: it appears at 160 points
// once the remaining time falls below 0.6 of the close delay (at most 10
// seconds) and shrinks to nothing at the deadline, in steps of its 0.1 s
// timer.

#include <QDateTime>
#include <QRectF>

class AppState;
class QPainter;

class CountdownBar {
 public:
  static constexpr double fullWidth = 160;
  static constexpr double thickness = 2;
  static constexpr double tick = 0.1;  // seconds between updates

  explicit CountdownBar(const AppState& state) : state_(state) {}

  // Recomputes the width for the wall-clock time `now`; true when it changed.
  bool updateBar(const QDateTime& now);
  double barWidth() const { return barWidth_; }

  // The bar in a frame of the island's size: bottom centre.
  QRectF barRect(double islandWidth, double islandHeight) const;
  void paint(QPainter& painter, double islandWidth, double islandHeight) const;

 private:
  const AppState& state_;
  double barWidth_ = 0;
};
