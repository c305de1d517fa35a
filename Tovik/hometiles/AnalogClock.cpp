/*
 * Draws a clock dial for a given time. The time becomes fractional dial units, then radians
 * clockwise from the top, then points around the centre. The face and ticks go through a cache of
 * painted layers shared by the clocks, while the hands are drawn over them on every call.
 */
#include "AnalogClock.h"

#include <QPainter>
#include <cmath>
#include <numbers>

#include "PageStyle.h"
#include "PaintCache.h"
#include "TileStyle.h"

namespace {
constexpr double twoPi = 2 * std::numbers::pi;

const QColor& secondRed() {
  static const QColor c(0xFF, 0x6B, 0x5B);
  return c;
}

QPen handPen(const QColor& color, double width) {
  QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

void paintFace(QPainter& p, QPointF origin, double r) {
  p.setPen(Qt::NoPen);
  p.setBrush(PageStyle::white(0.06));
  p.drawEllipse(QRectF(origin, QSizeF(2 * r, 2 * r)));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(PageStyle::white(0.12), 1));
  // Inset by half the pen's width of 1, so the stroke's outer edge meets the edge of the face: r -
  // 0.5 + 0.5 = r.
  p.drawEllipse(QRectF(origin + QPointF(0.5, 0.5), QSizeF(2 * r - 1, 2 * r - 1)));
}

void paintTicks(QPainter& p, QPointF centre, double r) {
  for (int i = 0; i < 12; ++i) {
    const AnalogClock::Tick t = AnalogClock::tick(i, r);
    const double a = i / 12.0 * twoPi;
    p.setPen(handPen(PageStyle::white(t.opacity), t.width));
    p.drawLine(AnalogClock::pointAt(centre, a, t.inner), AnalogClock::pointAt(centre, a, t.outer));
  }
}

void paintHands(QPainter& p, QPointF centre, double r, const AnalogClock::Angles& a) {
  p.setPen(handPen(TileStyle::titleColor(), 2.6));
  p.drawLine(centre, AnalogClock::pointAt(centre, a.hour, 0.5 * r));
  p.setPen(handPen(TileStyle::titleColor(), 1.8));
  p.drawLine(centre, AnalogClock::pointAt(centre, a.minute, 0.72 * r));
  p.setPen(handPen(secondRed(), 1));
  // The negative distance gives the hand a short tail on the far side of the centre.
  p.drawLine(AnalogClock::pointAt(centre, a.second, -0.16 * r), AnalogClock::pointAt(centre, a.second, 0.8 * r));
  p.setPen(Qt::NoPen);
  p.setBrush(secondRed());
  p.drawEllipse(QRectF(centre.x() - 2.4, centre.y() - 2.4, 4.8, 4.8));
}
}  // namespace

// An invalid time reads as twelve o'clock. Seconds carry into minutes and minutes into hours:
// 15:30:30 gives s = 30, m = 30.5 and h = 3.508.
AnalogClock::Hands AnalogClock::hands(const QTime& time) {
  const double s = time.isValid() ? time.second() : 0;
  const double m = s / 60 + (time.isValid() ? time.minute() : 0);
  const double h = m / 60 + (time.isValid() ? time.hour() % 12 : 0);
  return {h, m, s};
}

AnalogClock::Angles AnalogClock::angles(const Hands& hands) {
  return {hands.hours / 12 * twoPi, hands.minutes / 60 * twoPi, hands.seconds / 60 * twoPi};
}

AnalogClock::Tick AnalogClock::tick(int index, double radius) {
  if (index % 3 == 0) return {0.74 * radius, 0.88 * radius, 0.7, 1.6};
  return {0.8 * radius, 0.88 * radius, 0.3, 1.0};
}

// Sine for x and minus cosine for y make angle 0 point up: a quarter turn at distance 10 lands 10
// to the right of the centre.
QPointF AnalogClock::pointAt(QPointF centre, double angle, double distance) {
  return {centre.x() + distance * std::sin(angle), centre.y() - distance * std::cos(angle)};
}

void AnalogClock::paint(QPainter& p, const QRectF& rect, const QTime& time) {
  // The shorter side sets the radius, so the dial stays round and centred in an oblong rectangle.
  const double r = std::min(rect.width(), rect.height()) / 2;
  const QPointF centre = rect.center();
  // The dial never changes; only the hands move.
  static PaintCache dials(4);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF dial(centre - QPointF(r, r), QSizeF(2 * r, 2 * r));
  dials.paint(p, dial, {}, [&](QPainter& layer) {
    paintFace(layer, dial.topLeft(), r);
    paintTicks(layer, centre, r);
  });
  paintHands(p, centre, r, angles(hands(time)));
  p.restore();
}
