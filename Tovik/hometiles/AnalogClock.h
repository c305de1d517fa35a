#pragma once
// The small analog clock face of the clock tile: face, rim, twelve ticks,
// hour, minute and second hands and a centre dot. The second hand jumps
// once a second; the minute and hour hands move by fractions.

#include <QRectF>
#include <QTime>

class QPainter;

namespace AnalogClock {

// Hand positions: hours on a 12-hour dial (0 to below 12), minutes and whole
// seconds on a 60 dial.
struct Hands {
  double hours = 0;
  double minutes = 0;
  double seconds = 0;
};
Hands hands(const QTime& time);

// Angles in radians, clockwise from 12 o'clock.
struct Angles {
  double hour = 0;
  double minute = 0;
  double second = 0;
};
Angles angles(const Hands& hands);

// Where a tick runs, from the centre, on a face of radius r: the twelve,
// three, six and nine o'clock ticks are longer.
struct Tick {
  double inner = 0;
  double outer = 0;
  double opacity = 0;
  double width = 0;
};
Tick tick(int index, double radius);

// The point at `angle` and `distance` from `centre`, y downwards.
QPointF pointAt(QPointF centre, double angle, double distance);

void paint(QPainter& painter, const QRectF& rect, const QTime& time);

}  // namespace AnalogClock
