#include "GreetingDrawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Color.h"

namespace Greeting {

namespace {

constexpr double pi = std::numbers::pi;
const QColor bodyColor(245, 246, 248);
const QColor handOutline(0, 0, 0, 20);  // black at 8%

double signedPower(double v, double e) { return std::copysign(std::pow(std::abs(v), e), v); }

// An open arc sampled in screen angles (y downwards), degrees.
QPainterPath arc(QPointF centre, double radius, double fromDeg, double toDeg) {
  QPainterPath path;
  constexpr int steps = 16;
  for (int i = 0; i <= steps; ++i) {
    const double a = (fromDeg + (toDeg - fromDeg) * i / steps) * pi / 180;
    const QPointF point(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
    if (i == 0) path.moveTo(point);
    else path.lineTo(point);
  }
  return path;
}

void fillHand(QPainter& p, const QPainterPath& hand) {
  p.setPen(QPen(handOutline, 0.8));
  p.setBrush(bodyColor);
  p.drawPath(hand);
}

void drawCheeks(QPainter& p, double hw, double hh) {
  const double g = hw / 1.14;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(1.0f, 0.471f, 0.588f, 0.2f));
  for (double side : {-1.0, 1.0})
    p.drawEllipse(QPointF(side * 0.55 * hw, 0.2 * hh), 0.17 * g, 0.1 * g);
}

void drawEyes(QPainter& p, double hw, double hh, const Pose& pose) {
  const QColor ink = gHex(u"#1A1412", 1);
  const double e = 0.06 * pose.bodySize;
  const double y = hh * (0.12 + 0.28 * pose.lookY + 1.25 * pose.crouch);
  for (double side : {-1.0, 1.0}) {
    const QPointF c(side * 0.19 * pose.bodySize + 0.42 * hw * pose.lookX, y);
    if (pose.eyeMode == 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawEllipse(c, e, 1.3 * e * std::max(pose.eyeOpen, 0.12));
      continue;
    }
    QPen pen(ink, 0.95 * e, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (pose.eyeMode == 1) p.drawPath(arc(c + QPointF(0, 0.6 * e), 1.25 * e, 207, 333));
    else p.drawPath(arc(c + QPointF(0, -0.5 * e), 1.25 * e, 27, 153));
  }
}

void drawRings(QPainter& p, double t, const Pose& pose) {
  for (const Ring& ring : greetParticles().rings) {
    const double f = (t - ring.t0) / 1.35;
    if (!(f > 0 && f < 1)) continue;
    const double r = 14 + 366 * easeOutCubic(f);
    const double a = std::min(f / 0.08, 1.0) * (1 - f) * pose.particleFade * pose.cardAlpha;
    if (a <= 0) continue;
    for (const RingDot& dot : ring.dots) {
      const double x = sceneX + (1 + dot.j) * r * std::cos(dot.a);
      const double y = sceneY + (1 + dot.j) * r * 0.34 * std::sin(dot.a);
      p.fillRect(QRectF(x, y, dot.s, dot.s), QColor::fromRgbF(1, 1, 1, float(dot.al * a)));
    }
  }
}

void drawStreaks(QPainter& p, double t, const Pose& pose) {
  for (const Streak& streak : greetParticles().streaks) {
    const double f = (t - streak.t0) / 0.6;
    if (!(f > 0 && f < 1)) continue;
    const double h = 10 + 0.9 * streak.sp * easeOutCubic(f);
    const QPointF dir(std::cos(streak.a), 0.42 * std::sin(streak.a));
    const QPointF centre(sceneX, sceneY);
    p.setPen(QPen(gHex(streak.col, (1 - f) * pose.particleFade), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + dir * (h - streak.len), centre + dir * h);
  }
}

}  // namespace

QPainterPath cardPath() {
  QPainterPath path;
  path.addRoundedRect(QRectF(10, 36, 500, 104), 20, 20);
  return path;
}

QPainterPath tovikPath(double hw, double hh) {
  QPainterPath path;
  for (int i = 0; i <= 96; ++i) {
    const double a = 2 * pi * i / 96;
    const QPointF point(signedPower(std::cos(a), 0.625) * hw, signedPower(std::sin(a), 0.625) * hh);
    if (i == 0) path.moveTo(point);
    else path.lineTo(point);
  }
  path.closeSubpath();
  return path;
}

void drawHandL(QPainter& p, double hw, double hh, const Pose& pose) {
  const double s = pose.leftHand;
  if (s <= 0.01) return;
  const double r = 0.3 * hh * s;
  double y = 0.85 * hh - 0.23 * hh * s;
  if (pose.waveTime >= 0) y += 0.04 * hh * std::sin(6 * pose.waveTime);
  QPainterPath hand;
  hand.addEllipse(QPointF(-0.35 * hw + (-0.65 * hw - 0.44 * hh) * s, y), r, r);
  fillHand(p, hand);
}

void drawHandR(QPainter& p, double hw, double hh, const Pose& pose) {
  const double s = pose.rightHand;
  if (s <= 0.01) return;
  const double w = 0.8 * hh * s, h = 0.44 * hh * s;
  QPointF centre(0.35 * hw + (0.65 * hw + 0.4 * hh) * s, 0.85 * hh - 0.65 * hh * s);
  double rotation = -0.61;
  if (pose.waveTime >= 0) {
    const double theta = 5 * pi * pose.waveTime;
    rotation = 0.21 * std::sin(theta) - 0.61;
    centre += QPointF(0.03 * hh * std::cos(theta), 0.08 * hh * std::sin(theta + 0.8));
  }
  QPainterPath hand;
  const double radius = std::min(w, h) / 2;
  hand.addRoundedRect(QRectF(-w / 2, -h / 2, w, h), radius, radius);
  p.save();
  p.translate(centre);
  p.rotate(rotation * 180 / pi);
  fillHand(p, hand);
  p.restore();
}

void drawTovik(QPainter& p, const Pose& pose) {
  const double hh = pose.bodySize / 2;
  if (hh <= 0.4) return;
  const double hw = 1.34 * hh;
  p.save();
  p.translate(pose.centerX, pose.centerY);
  p.rotate(pose.rotation * 180 / pi);
  p.scale(pose.scaleX, pose.scaleY);
  drawHandL(p, hw, hh, pose);
  drawHandR(p, hw, hh, pose);
  const QPainterPath body = tovikPath(hw, hh);
  p.fillPath(body, bodyColor);
  p.setClipPath(body, Qt::IntersectClip);
  drawCheeks(p, hw, hh);
  drawEyes(p, hw, hh, pose);
  p.restore();
}

void drawParticles(QPainter& p, double t, const Pose& pose) {
  if (!(pose.cardAlpha > 0 || pose.particleFade < 1)) return;
  drawRings(p, t, pose);
  drawStreaks(p, t, pose);
}

QColor gHex(QStringView hex, double alpha) {
  QColor c = Color::hex(hex);
  c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
  return c;
}

}  // namespace Greeting
