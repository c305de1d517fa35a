#include "ScrollSample.h"

#include <QInputDevice>
#include <QWheelEvent>
#include <cmath>

namespace {

// Qt counts one wheel step as 120 eighths of a degree.
constexpr double angleStep = 120;

bool wholeSteps(QPoint angle) { return angle.x() % static_cast<int>(angleStep) == 0 && angle.y() % static_cast<int>(angleStep) == 0; }

}  // namespace

ScrollSample ScrollSample::fromWheelEvent(const QWheelEvent& event, bool* phased) {
  ScrollSample s;
  const QPoint pixels = event.pixelDelta();
  const QPoint angle = event.angleDelta();
  const bool touchpad = event.device() && event.device()->type() == QInputDevice::DeviceType::TouchPad;
  // Positive deltas scroll the content down and right (the fingers' way when
  // the direction is natural, else against it).
  double x = 0, y = 0;
  if (!pixels.isNull()) {
    x = pixels.x();
    y = pixels.y();
  } else {
    x = angle.x() / angleStep * pointsPerStep;
    y = angle.y() / angleStep * pointsPerStep;
  }
  const double sign = event.inverted() ? 1 : -1;
  s.dx = x * sign;
  s.dy = y * sign;
  // Touchpads on X11 come without pixel deltas, in fractions of a step.
  s.precise = !pixels.isNull() || touchpad || (!angle.isNull() && !wholeSteps(angle));
  const Qt::ScrollPhase phase = event.phase();
  s.began = phase == Qt::ScrollBegin;
  s.ended = phase == Qt::ScrollEnd;
  s.momentum = phase == Qt::ScrollMomentum;
  if (phased) *phased = phase != Qt::NoScrollPhase;
  return s;
}

void ScrollPhaseTracker::apply(ScrollSample& sample, double now) {
  if (!last_ || now - *last_ > gap) sample.began = true;
  last_ = now;
}
