#pragma once
// A small on/off switch: a capsule 28 by 16 with a round knob that slides to
// the trailing end when on; every change springs the knob across and blends
// the colours.

#include <QRectF>

#include "IslandMotion.h"

class QPainter;

class MiniSwitch {
 public:
  static constexpr double width = 28;
  static constexpr double height = 16;
  static constexpr Motion motion = Motion::spring(0.25, 0.75);

  explicit MiniSwitch(bool isOn) : progress_(isOn ? 1 : 0) {}

  // Follows the bound flag: springs when it changed.
  void follow(bool isOn, double now);
  bool isSettled(double now) const { return progress_.isSettled(now); }
  // 0 off to 1 on, as drawn at `now`.
  double progress(double now) const { return progress_.value(now); }

  void paint(QPainter& painter, QPointF at, double now) const;

 private:
  // The capsule and knob at `t` from off (0) to on (1).
  void paintAt(QPainter& painter, const QRectF& frame, double t) const;

  AnimatedValue progress_;
};
