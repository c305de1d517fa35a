#include "GreetingDrawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "Color.h"
#include "DevicePixels.h"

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

constexpr double bodyExponent = 3.2;

// Whether `r` lies well within the body outline of half-size hw x hh, so
// that a clip to the outline would change none of its pixels: the outline
// is convex, so its corners tell.
bool wellWithinBody(const QRectF& r, double hw, double hh) {
  // A pixel's antialiasing, and the polygon's chords inside the curve.
  const QRectF reach = r.adjusted(-1, -1, 1, 1);
  for (QPointF c : {reach.topLeft(), reach.topRight(), reach.bottomLeft(), reach.bottomRight()})
    if (std::pow(std::abs(c.x()) / hw, bodyExponent) + std::pow(std::abs(c.y()) / hh, bodyExponent) > 0.95) return false;
  return true;
}

QRectF cheek(double side, double hw, double hh) {
  const double g = hw / 1.14;
  const QPointF centre(side * 0.55 * hw, 0.2 * hh);
  const QPointF radii(0.17 * g, 0.1 * g);
  return {centre - radii, centre + radii};
}

void drawCheeks(QPainter& p, double hw, double hh) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(1.0f, 0.471f, 0.588f, 0.2f));
  for (double side : {-1.0, 1.0}) p.drawEllipse(cheek(side, hw, hh));
}

// An eye's centre and its size e.
QPointF eyeCentre(double side, double hw, double hh, const Pose& pose) {
  const double y = hh * (0.12 + 0.28 * pose.lookY + 1.25 * pose.crouch);
  return {side * 0.19 * pose.bodySize + 0.42 * hw * pose.lookX, y};
}

// What an eye may cover, open or as an arc with its round caps.
QRectF eyeReach(double side, double hw, double hh, const Pose& pose) {
  const double e = 0.06 * pose.bodySize;
  const QPointF c = eyeCentre(side, hw, hh, pose);
  const QPointF reach(2 * e, 2 * e);
  return {c - reach, c + reach};
}

void drawEyes(QPainter& p, double hw, double hh, const Pose& pose) {
  const QColor ink = gHex(u"#1A1412", 1);
  const double e = 0.06 * pose.bodySize;
  for (double side : {-1.0, 1.0}) {
    const QPointF c = eyeCentre(side, hw, hh, pose);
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

// Where a particle that may touch `reach` lies against the card.
enum class OnCard { inside, edge, beyond };

OnCard onCard(const QRectF& reach) {
  const QRectF card = cardRect();
  if (!reach.intersects(card)) return OnCard::beyond;
  // Wholly within the card's straight-edged middle, a point clear of the
  // edge, the clip would change none of its pixels at any scale.
  const QRectF across = card.adjusted(1, cardRadius + 1, -1, -cardRadius - 1);
  const QRectF down = card.adjusted(cardRadius + 1, 1, -cardRadius - 1, -1);
  return across.contains(reach) || down.contains(reach) ? OnCard::inside : OnCard::edge;
}

// The square of each ring's dot alive at t, with its opacity (the dots are
// white), to `draw`.
template <typename Draw>
void forEachRingDot(double t, const Pose& pose, Draw draw) {
  for (const Ring& ring : greetParticles().rings) {
    const double f = (t - ring.t0) / 1.35;
    if (!(f > 0 && f < 1)) continue;
    const double r = 14 + 366 * easeOutCubic(f);
    const double a = std::min(f / 0.08, 1.0) * (1 - f) * pose.particleFade * pose.cardAlpha;
    if (a <= 0) continue;
    for (const RingDot& dot : ring.dots) {
      const double x = sceneX + (1 + dot.j) * r * std::cos(dot.a);
      const double y = sceneY + (1 + dot.j) * r * 0.34 * std::sin(dot.a);
      draw(QRectF(x, y, dot.s, dot.s), float(dot.al * a));
    }
  }
}

constexpr double streakWidth = 1.6;

// Each streak alive at t as its line and pen colour, to `draw`.
template <typename Draw>
void forEachStreak(double t, const Pose& pose, Draw draw) {
  for (const Streak& streak : greetParticles().streaks) {
    const double f = (t - streak.t0) / 0.6;
    if (!(f > 0 && f < 1)) continue;
    const double h = 10 + 0.9 * streak.sp * easeOutCubic(f);
    const QPointF dir(std::cos(streak.a), 0.42 * std::sin(streak.a));
    const QPointF centre(sceneX, sceneY);
    draw(QLineF(centre + dir * (h - streak.len), centre + dir * h), gHex(streak.col, (1 - f) * pose.particleFade));
  }
}

void drawStreak(QPainter& p, const QLineF& line, const QColor& color) {
  p.setPen(QPen(color, streakWidth, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(line);
}

QColor white(float alpha) { return QColor::fromRgbF(1, 1, 1, alpha); }

struct Square {
  QRectF rect;
  float alpha;
};

// Hundreds of dots a frame, each a fill whose setting up costs far more
// than its few pixels: laid into one picture of the device's pixels instead,
// each pixel at the share of it a square covers, and that copied once. Dots
// laid over one another and then over what lies beneath show as if each
// were laid over it in turn. Through a transform that turns, each is filled.
void fillWhiteSquares(QPainter& p, const std::vector<Square>& squares) {
  if (squares.empty()) return;
  const QTransform toDevice = p.deviceTransform();
  if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0) {
    for (const Square& s : squares) p.fillRect(s.rect, white(s.alpha));
    return;
  }
  QRectF reach;
  for (const Square& s : squares) reach |= toDevice.mapRect(s.rect);
  const QRect pixels = visibleDevicePixels(p, reach);
  if (pixels.isEmpty()) return;
  thread_local QImage picture;
  QImage part = keptPixels(picture, pixels.size());
  part.fill(Qt::transparent);
  for (const Square& s : squares) {
    const QRectF d = toDevice.mapRect(s.rect).translated(-QPointF(pixels.topLeft()));
    const int left = std::max(0, int(std::floor(d.left()))), right = std::min(part.width(), int(std::ceil(d.right())));
    const int top = std::max(0, int(std::floor(d.top()))), bottom = std::min(part.height(), int(std::ceil(d.bottom())));
    for (int y = top; y < bottom; ++y) {
      const double coverY = std::min(d.bottom(), y + 1.0) - std::max(d.top(), double(y));
      auto* row = reinterpret_cast<uint32_t*>(part.scanLine(y));
      for (int x = left; x < right; ++x) {
        const double coverX = std::min(d.right(), x + 1.0) - std::max(d.left(), double(x));
        const int dot = int(std::lround(255 * s.alpha * coverX * coverY));
        if (dot <= 0) continue;
        // White over white: every channel of the premultiplied pixel alike.
        const uint32_t under = row[x] & 0xff;
        const uint32_t over = uint32_t(dot) + (under * uint32_t(255 - dot) + 127) / 255;
        row[x] = over * 0x01010101u;
      }
    }
  }
  drawOnDevicePixels(p, part, pixels.topLeft());
}

}  // namespace

QPainterPath cardPath() {
  QPainterPath path;
  path.addRoundedRect(cardRect(), cardRadius, cardRadius);
  return path;
}

QPainterPath tovikPath(double hw, double hh) {
  QPainterPath path;
  for (int i = 0; i <= 96; ++i) {
    const double a = 2 * pi * i / 96;
    const QPointF point(signedPower(std::cos(a), 2 / bodyExponent) * hw, signedPower(std::sin(a), 2 / bodyExponent) * hh);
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
  // Clipped to the body only when a cheek or an eye reaches its edge: a
  // clip to a curve costs more than the face.
  bool within = true;
  for (double side : {-1.0, 1.0})
    within = within && wellWithinBody(cheek(side, hw, hh), hw, hh) && wellWithinBody(eyeReach(side, hw, hh, pose), hw, hh);
  if (!within) p.setClipPath(body, Qt::IntersectClip);
  drawCheeks(p, hw, hh);
  drawEyes(p, hw, hh, pose);
  p.restore();
}

void drawParticles(QPainter& p, double t, const Pose& pose) {
  if (!(pose.cardAlpha > 0 || pose.particleFade < 1)) return;
  forEachRingDot(t, pose, [&](const QRectF& square, float alpha) { p.fillRect(square, white(alpha)); });
  forEachStreak(t, pose, [&](const QLineF& line, const QColor& color) { drawStreak(p, line, color); });
}

// Most particles fly wholly within the card or wholly beyond it: only those
// across its edge are drawn through a clip to its outline, which makes
// every fill many times dearer, and those beyond it not at all.
void drawParticlesOnCard(QPainter& p, double t, const Pose& pose) {
  if (!(pose.cardAlpha > 0 || pose.particleFade < 1)) return;
  std::vector<Square> inside, atEdge;
  forEachRingDot(t, pose, [&](const QRectF& square, float alpha) {
    switch (onCard(square.adjusted(-1, -1, 1, 1))) {
      case OnCard::inside: inside.push_back({square, alpha}); break;
      case OnCard::edge: atEdge.push_back({square, alpha}); break;
      case OnCard::beyond: break;
    }
  });
  fillWhiteSquares(p, inside);
  // The streaks cross one another near the middle: all are drawn in their
  // order, clipped together if one needs it.
  struct Line {
    QLineF line;
    QColor color;
  };
  std::vector<Line> streaks;
  bool streakAtEdge = false;
  forEachStreak(t, pose, [&](const QLineF& line, const QColor& color) {
    const double pen = streakWidth / 2 + 1;
    const OnCard where = onCard(QRectF(line.p1(), line.p2()).normalized().adjusted(-pen, -pen, pen, pen));
    if (where == OnCard::beyond) return;
    streakAtEdge = streakAtEdge || where == OnCard::edge;
    streaks.push_back({line, color});
  });
  if (!atEdge.empty() || streakAtEdge) {
    p.save();
    p.setClipPath(cardPath(), Qt::IntersectClip);
    for (const Square& s : atEdge) p.fillRect(s.rect, white(s.alpha));
    if (streakAtEdge)
      for (const Line& l : streaks) drawStreak(p, l.line, l.color);
    p.restore();
  }
  if (!streakAtEdge)
    for (const Line& l : streaks) drawStreak(p, l.line, l.color);
}

QColor gHex(QStringView hex, double alpha) {
  QColor c = Color::hex(hex);
  c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
  return c;
}

}  // namespace Greeting
