// The outfits and the sleep mask, worn on the head above the eyes. Each
// piece is rebuilt every frame from the head's pose, shaded alike (diagonal
// gradient, faint outline, sheen), and the pieces that rest on the head cast
// a shadow on the body.

#include <QLinearGradient>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "BotDrawing.h"
#include "BotEngine.h"
#include "BotSprites.h"
#include "OutfitGeometry.h"

using namespace BotDrawing;

namespace {

// The body's size and the head's pose, as every piece reads them.
struct Head {
  Outfit outfit;
  double R, rx, ry, yaw, pitch, roll;
  double T;  // the hat line
  bool restingBody;  // the body has its own shape, not one morphing
};

// The shadow a piece casts on the body, `shape` (made for a hat line at 0)
// moved down to the hat line and by `dy` more.
void hatShadow(QPainter& p, const Head& h, const QPainterPath& shape, double dy, const QPainterPath& body) {
  if (h.restingBody)
    shadowOnBody(p, {BotSprites::Part::hatShadow, h.R, h.rx, h.ry, {int(h.outfit)}}, shape, h.T + dy, body, 0.2, h.R);
  else shadowOnBody(p, shape.translated(0, h.T + dy), body, 0.2, h.R);
}

// A hat that only moves with the nod, drawn by `paint` for a hat line at 0
// inside `bounds`, from an image kept per step of the head's turn when
// `turns` (its parts slide by at most 0.05 R with the turn: a step moves
// them by at most a third of a pixel).
void drawKeptHat(QPainter& p, const Head& h, bool turns, QRectF bounds,
                 const std::function<void(QPainter&, const Head&)>& paint) {
  const double stepsPerTurn = turns ? std::ceil(0.05 * h.R * BotSprites::pixelScale(p) * 3) : 0;
  const int step = int(std::lround(std::sin(h.yaw) * stepsPerTurn));
  Head atZero = h;
  atZero.T = 0;
  atZero.yaw = stepsPerTurn > 0 ? std::asin(std::clamp(step / stepsPerTurn, -1.0, 1.0)) : 0;
  const double margin = std::max(outlineWidth(h.R), 0.05 * h.R) + 0.5;
  p.translate(0, h.T);
  BotSprites::draw(p, {BotSprites::Part::hat, h.R, h.rx, h.ry, {int(h.outfit), step}},
                   bounds.adjusted(-margin, -margin, margin, margin), [&](QPainter& ip) { paint(ip, atZero); });
  p.translate(0, -h.T);
}

QColor hex(QRgb rgb, double alpha = 1) { return withAlpha(QColor::fromRgb(rgb), alpha); }

QPainterPath ellipse(double x, double y, double w, double h) {
  QPainterPath path;
  path.addEllipse(QRectF(x, y, w, h));
  return path;
}

// The closed brim of the beanie and the Santa hat.
QPainterPath hatBrim(double rx, double R, double top) {
  QPainterPath path;
  path.moveTo(-0.98 * rx, top + 0.53 * R);
  path.cubicTo(-0.78 * rx, top - 0.02 * R, 0.78 * rx, top - 0.02 * R, 0.98 * rx, top + 0.53 * R);
  path.quadTo(1.06 * rx, top + 0.63 * R, 0.98 * rx, top + 0.73 * R);
  path.cubicTo(0.72 * rx, top + 0.23 * R, -0.72 * rx, top + 0.23 * R, -0.98 * rx, top + 0.73 * R);
  path.quadTo(-1.06 * rx, top + 0.63 * R, -0.98 * rx, top + 0.53 * R);
  path.closeSubpath();
  return path;
}

QPainterPath capPath(const Head& h, bool santa) {
  const double rx = h.rx, R = h.R, T = h.T;
  QPainterPath path;
  path.moveTo(-0.98 * rx, T + 0.53 * R);
  if (santa) {
    // A cone whose tip leans right.
    path.cubicTo(-0.9 * rx, T - 0.66 * R, 0.24 * rx, T - 0.72 * R, 0.62 * rx, T - 0.43 * R);
    path.quadTo(0.36 * rx, T - 0.04 * R, 0.98 * rx, T + 0.53 * R);
  } else {
    path.cubicTo(-0.98 * rx, T - 0.91 * R, 0.98 * rx, T - 0.91 * R, 0.98 * rx, T + 0.53 * R);
  }
  path.cubicTo(0.78 * rx, T - 0.02 * R, -0.78 * rx, T - 0.02 * R, -0.98 * rx, T + 0.53 * R);
  path.closeSubpath();
  return path;
}

void drawBrimRibs(QPainter& p, const Head& h, const QPainterPath& brim) {
  QPainterPath ribs;
  for (int i = -7; i <= 7; ++i) {
    const double x = 0.94 * i / 7.0 * h.rx;
    ribs.addPath(segment({x, h.T}, {x, h.T + 0.85 * h.R}));
  }
  p.save();
  p.setClipPath(brim, Qt::IntersectClip);
  stroke(p, ribs, hex(0x000000, 0.09), std::max(0.013 * h.R, 0.4));
  p.restore();
}

void drawCapRibs(QPainter& p, const Head& h, const QPainterPath& cap) {
  QPainterPath ribs;
  for (int i = -4; i <= 4; ++i) {
    const double x = 0.19 * i * h.rx + 0.05 * h.R * std::sin(h.yaw);
    ribs.moveTo(0.28 * x, h.T - 0.51 * h.R);
    ribs.quadTo(0.95 * x, h.T - 0.16 * h.R, x, h.T + 0.5 * h.R);
  }
  p.save();
  p.setClipPath(cap, Qt::IntersectClip);
  strokeRound(p, ribs, hex(0xFFFFFF, 0.12), std::max(0.012 * h.R, 0.4));
  p.restore();
}

void drawPompom(QPainter& p, QPointF centre, double R) {
  const double r = 0.14 * R;
  paintPiece(p, ellipse(centre.x() - r, centre.y() - r, 2 * r, 2 * r), {0xFFFFFF, 0xF4EAE4, 0xC6B8B4}, R);
}

// The cap, its brim and pompom of the beanie or the Santa hat, for a hat
// line at 0.
void drawCapPieces(QPainter& p, const Head& h, bool santa) {
  const QPainterPath cap = capPath(h, santa);
  const QPainterPath brim = hatBrim(h.rx, h.R, h.T);
  const bool ribs = !santa && OutfitGeometry::showsRibs(h.R);
  if (santa) paintPiece(p, cap, {0xFF807C, 0xD94B55, 0x9C2D40}, h.R);
  else paintPiece(p, cap, {0xF6A08A, 0xD87968, 0xA54F4B}, h.R);
  if (ribs) drawCapRibs(p, h, cap);
  if (santa) paintPiece(p, brim, {0xFFFFFF, 0xECE9E6, 0xBCB8B8}, h.R);
  else paintPiece(p, brim, {0xF4AA92, 0xCD7766, 0xAA554E}, h.R);
  if (ribs) drawBrimRibs(p, h, brim);
  drawPompom(p, santa ? QPointF(0.62 * h.rx, h.T - 0.43 * h.R) : QPointF(0.05 * h.R * std::sin(h.yaw), h.T - 0.54 * h.R),
             h.R);
}

// The beanie and the Santa hat: a cap over a brim, with a pompom; the
// turn slides the beanie's ribs and pompom.
void drawCap(QPainter& p, const Head& h, const QPainterPath& body, bool santa) {
  hatShadow(p, h, hatBrim(h.rx, h.R, 0), 0, body);
  Head atZero = h;
  atZero.T = 0;
  const QRectF bounds = capPath(atZero, santa).controlPointRect().united(hatBrim(h.rx, h.R, 0).controlPointRect());
  drawKeptHat(p, h, !santa, bounds, [santa](QPainter& ip, const Head& at) { drawCapPieces(ip, at, santa); });
}

QPainterPath bowLoop(double s, double R) {
  QPainterPath path;
  path.moveTo(0, 0);
  path.cubicTo(0.18 * s * R, -0.12 * R, 0.37 * s * R, -0.38 * R, 0.43 * s * R, -0.22 * R);
  path.quadTo(0.56 * s * R, 0, 0.44 * s * R, 0.24 * R);
  path.cubicTo(0.34 * s * R, 0.34 * R, 0.16 * s * R, 0.08 * R, 0, 0);
  return path;
}

// The loops and the knot, in the bow's own frame.
void drawBowPieces(QPainter& p, double R) {
  for (double s : {-1.0, 1.0}) {
    paintPiece(p, bowLoop(s, R), {0xFFAAC6, 0xE77CA5, 0xAD477A}, R);
    QPainterPath crease;
    crease.moveTo(0.11 * s * R, 0);
    crease.quadTo(0.2 * s * R, 0.03 * R, 0.35 * s * R, 0.08 * R);
    strokeRound(p, crease, hex(0x8D3866, 0.35), std::max(0.025 * R, 0.4));
  }
  paintPiece(p, roundedRect(QRectF(-0.105 * R, -0.12 * R, 0.21 * R, 0.24 * R), 0.075 * R),
             {0xF897BA, 0xCD648F, 0xA44370}, R);
}

// Tied on the right of the head, in a frame of its own, where it keeps its
// shape: drawn from a kept image through that frame. Both loops' shadows go
// first, under one clip: the right one's reaches the left loop only under
// the knot.
void drawBow(QPainter& p, const Head& h, const QPainterPath& body) {
  const double R = h.R, turn = std::sin(h.yaw);
  QTransform frame;
  frame.translate(0.55 * h.rx + 0.12 * R * turn, h.T + 0.12 * R);
  frame.rotateRadians(0.2 - 0.1 * turn);
  p.save();
  p.setTransform(frame, true);
  p.save();
  p.setClipPath(frame.inverted().map(body), Qt::IntersectClip);
  for (double s : {-1.0, 1.0}) dropShadow(p, bowLoop(s, R), 0.2, R);
  p.restore();
  const double margin = outlineWidth(R) + 0.5;
  BotSprites::draw(p, {BotSprites::Part::hat, R, h.rx, h.ry, {int(h.outfit)}},
                   QRectF(-0.58 * R, -0.4 * R, 1.16 * R, 0.76 * R).adjusted(-margin, -margin, margin, margin),
                   [R](QPainter& ip) { drawBowPieces(ip, R); });
  p.restore();
}

void drawLens(QPainter& p, const QRectF& rect, const QPainterPath& body, double R) {
  const QPainterPath lens = roundedRect(rect, 0.4 * rect.height());
  shadowOnBody(p, lens, body, 0.16, R);
  paintPiece(p, lens, {0x63778A, 0x293747, 0x141C2B}, R);
  stroke(p, lens, hex(0x343944), std::max(0.04 * R, 0.6));
  const double x = rect.x(), y = rect.y(), w = rect.width(), hh = rect.height();
  p.save();
  p.setClipPath(lens, Qt::IntersectClip);
  strokeRound(p, segment({x + 0.45 * w, y + 0.1 * hh}, {x + 0.75 * w, y + 0.55 * hh}), hex(0xFFFFFF, 0.23),
              std::max(0.035 * R, 0.6));
  p.restore();
}

// They fade out while the sleep mask fades in.
void drawSunglasses(QPainter& p, const Head& h, const QPainterPath& body, double sleepMask) {
  const double fade = 1 - std::min(sleepMask, 1.0);
  if (fade <= 0) return;
  const double R = h.R;
  const auto a = OutfitGeometry::eyeAnchors(h.yaw, h.pitch, h.roll, h.rx, h.ry);
  p.save();
  p.setClipPath(body, Qt::IntersectClip);
  p.setOpacity(p.opacity() * fade);
  QPainterPath temples = segment({-h.rx, a.left.y() - 0.14 * R}, a.left);
  temples.addPath(segment({h.rx, a.right.y() - 0.14 * R}, a.right));
  strokeRound(p, temples, hex(0x343844), std::max(0.065 * R, 0.8));
  QPainterPath bridge;
  bridge.moveTo(a.left.x(), a.left.y() - 0.04 * R);
  bridge.quadTo((a.left.x() + a.right.x()) / 2, a.left.y() - 0.16 * R, a.right.x(), a.right.y() - 0.04 * R);
  strokeRound(p, bridge, hex(0x383D49), std::max(0.055 * R, 0.8));
  const double lensH = OutfitGeometry::lensHeight(R, a.elevation);
  for (double s : {-1.0, 1.0}) {
    const auto w = OutfitGeometry::lensWidth(R, h.yaw, a.elevation, s);
    if (!w) continue;
    const QPointF anchor = s < 0 ? a.left : a.right;
    drawLens(p, QRectF(anchor.x() - *w / 2, anchor.y() - lensH / 2, *w, lensH), body, R);
  }
  p.restore();
}

// In the hat's own frame: the cone, its gold stripes and its pompom.
void drawPartyHatPieces(QPainter& p, double R) {
  QPainterPath cone;
  cone.moveTo(-0.38 * R, 0);
  cone.quadTo(-0.18 * R, -0.6 * R, -0.03 * R, -0.87 * R);
  cone.quadTo(0.18 * R, -0.6 * R, 0.38 * R, 0);
  cone.quadTo(0, 0.15 * R, -0.38 * R, 0);
  cone.closeSubpath();
  paintPiece(p, cone, {0xB8A6F7, 0x8A72CD, 0x59448D}, R);
  p.save();
  p.setClipPath(cone, Qt::IntersectClip);
  for (int k = 0; k < 3; ++k) {
    const double y = -(0.18 + 0.23 * k) * R;
    QPainterPath stripe;
    stripe.moveTo(-0.42 * R, y);
    stripe.quadTo(0, y + 0.13 * R, 0.42 * R, y - 0.04 * R);
    QLinearGradient gold(-0.4 * R, y, 0.4 * R, y);
    gold.setColorAt(0, hex(0xD5A861));
    gold.setColorAt(1, hex(0xFFE2A4));
    stroke(p, stripe, gold, 0.075 * R);
  }
  p.restore();
  paintPiece(p, ellipse(-0.12 * R, -R, 0.18 * R, 0.18 * R), {0xFFD0DC, 0xEC8FAA, 0xBC5E81}, R);
}

// Set on the left of the head, squashed on small mascots. The hat keeps its
// shape in its own frame, so it is drawn from a kept image through that frame.
void drawPartyHat(QPainter& p, const Head& h, const QPainterPath& body) {
  const double R = h.R;
  hatShadow(p, h, ellipse(-0.18 * h.rx - 0.39 * R, 0, 0.78 * R, 0.15 * R), 0.07 * R, body);
  p.save();
  p.translate(-0.18 * h.rx + 0.1 * R * std::sin(h.yaw), h.T + 0.1 * R);
  p.rotate(-0.12 * 180 / std::numbers::pi);
  p.scale(1, OutfitGeometry::partyHatHeight(R));
  const double margin = outlineWidth(R) + 0.5;
  BotSprites::draw(p, {BotSprites::Part::hat, R, h.rx, h.ry, {int(h.outfit)}},
                   QRectF(-0.42 * R, -R, 0.84 * R, 1.08 * R).adjusted(-margin, -margin, margin, margin),
                   [R](QPainter& ip) { drawPartyHatPieces(ip, R); });
  p.restore();
}

// For a hat line at 0; the turn moves the middle point.
void drawCrownPieces(QPainter& p, const Head& h) {
  const double R = h.R, rx = h.rx;
  const double b = 0.13 * R, H = 0.49 * R;
  paintPiece(p, ellipse(-0.5 * rx, b - 0.09 * R, rx, 0.19 * R), {0xBB8A3E, 0x805024}, R);
  QPainterPath crown;
  crown.moveTo(-0.5 * rx, b);
  crown.lineTo(-0.54 * rx, b - 0.77 * H);
  crown.lineTo(-0.25 * rx, b - 0.42 * H);
  crown.lineTo(0.05 * R * std::sin(h.yaw), b - H);
  crown.lineTo(0.25 * rx, b - 0.42 * H);
  crown.lineTo(0.54 * rx, b - 0.77 * H);
  crown.lineTo(0.5 * rx, b);
  crown.quadTo(0, b + 0.15 * R, -0.5 * rx, b);
  crown.closeSubpath();
  paintPiece(p, crown, {0xFFE9A4, 0xE6BC64, 0xAB7737}, R);
  QPainterPath band;
  band.moveTo(-0.46 * rx, b - 0.035 * R);
  band.quadTo(0, b + 0.1 * R, 0.46 * rx, b - 0.035 * R);
  strokeRound(p, band, hex(0xFFF0BA, 0.8), std::max(0.025 * R, 0.4));
  paintPiece(p, ellipse(-0.06 * R, b - 0.19 * R, 0.12 * R, 0.14 * R), {0xABD9DB, 0x468B98, 0x8D3866}, R);
}

void drawCrown(QPainter& p, const Head& h, const QPainterPath& body) {
  const double R = h.R, rx = h.rx;
  hatShadow(p, h, ellipse(-0.5 * rx, 0.04 * R, rx, 0.19 * R), 0, body);
  drawKeptHat(p, h, true, QRectF(-0.54 * rx, -0.36 * R, 1.08 * rx, 0.64 * R), drawCrownPieces);
}

// For a hat line at 0.
void drawPumpkinPieces(QPainter& p, const Head& h) {
  const double R = h.R, u = 0.83 * h.rx;
  const double c = -0.04 * R, t = c - 0.25 * R;
  for (double o : {-0.26, 0.26, 0.0}) paintPiece(p, ellipse((o - 0.27) * u, t, 0.54 * u, 0.5 * R), {0xFFD08E, 0xEA9951, 0xBB6036}, R);
  QPainterPath stem;
  stem.moveTo(0, c - 0.215 * R);
  stem.quadTo(-0.02 * R, t - 0.08 * R, 0.07 * R, t - 0.15 * R);
  strokeRound(p, stem, hex(0x6C7752), std::max(0.075 * R, 0.8));
  QPainterPath leaf;
  leaf.moveTo(0, c - 0.225 * R);
  leaf.quadTo(0.1 * R, t - 0.24 * R, 0.28 * R, t - 0.05 * R);
  leaf.quadTo(0.15 * R, t + 0.07 * R, 0, c - 0.225 * R);
  paintPiece(p, leaf, {0xABB980, 0x697B50}, R);
}

void drawPumpkin(QPainter& p, const Head& h, const QPainterPath& body) {
  const double R = h.R, u = 0.83 * h.rx;
  hatShadow(p, h, ellipse(-0.45 * u, 0, 0.9 * u, 0.12 * R), 0.1 * R, body);
  drawKeptHat(p, h, false, QRectF(-0.53 * u, -0.56 * R, 1.06 * u, 0.77 * R), drawPumpkinPieces);
}

}  // namespace

void BotEngine::drawOutfit(QPainter& p, Outfit outfit, const QPainterPath& body, double R, double rx, double ry) const {
  const Head h{outfit, R, rx, ry, yaw, pitch, roll, OutfitGeometry::hatLine(R, ry, pitch), morph < morphShown};
  switch (outfit) {
    case Outfit::beanie: drawCap(p, h, body, false); break;
    case Outfit::santa: drawCap(p, h, body, true); break;
    case Outfit::bow: drawBow(p, h, body); break;
    case Outfit::sunglasses: drawSunglasses(p, h, body, sleepMask); break;
    case Outfit::partyHat: drawPartyHat(p, h, body); break;
    case Outfit::crown: drawCrown(p, h, body); break;
    case Outfit::pumpkin: drawPumpkin(p, h, body); break;
  }
}

void BotEngine::drawSleepMask(QPainter& p, const QPainterPath& body, double R, double rx, double ry) const {
  const auto place = OutfitGeometry::sleepMask(sleepMask, R);
  const auto a = OutfitGeometry::eyeAnchors(yaw, pitch, roll, rx, ry);
  const QPointF q((a.left.x() + a.right.x()) / 2, a.left.y());
  p.save();
  p.setClipPath(body, Qt::IntersectClip);
  p.setOpacity(p.opacity() * place.opacity);
  p.translate(0, -place.lift);
  p.save();
  p.setClipPath(body, Qt::IntersectClip);
  QPainterPath strap;
  strap.moveTo(-rx, q.y() - 0.1 * R);
  strap.quadTo(q.x(), q.y() + 0.13 * R, rx, q.y() - 0.1 * R);
  stroke(p, strap, hex(0x4E587C), 0.1 * R);
  p.restore();
  const double w = (a.right.x() - a.left.x()) + 0.72 * R, h = 0.57 * R;
  const QRectF rect(q.x() - w / 2, q.y() - h / 2, w, h);
  const QPainterPath mask = roundedRect(rect, 0.43 * h);
  shadowOnBody(p, mask, body, 0.16, R);
  paintPiece(p, mask, {0x8C96BE, 0x606D98, 0x414D75}, R);
  if (OutfitGeometry::showsStitching(R)) {
    const double wO = outlineWidth(R), inset = 0.045 * R;
    QPen stitch(hex(0xFFFFFF, 0.24), wO, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    stitch.setMiterLimit(10);
    // Dashes are measured in pen widths.
    stitch.setDashPattern({0.035 * R / wO, 0.045 * R / wO});
    p.strokePath(roundedRect(rect.adjusted(inset, inset, -inset, -inset), 0.35 * h), stitch);
  }
  QPainterPath eyes;
  for (const QPointF& anchor : {a.left, a.right}) {
    eyes.moveTo(anchor.x() - 0.1 * R, q.y() - 0.015 * R);
    eyes.quadTo(anchor.x(), q.y() + 0.12 * R, anchor.x() + 0.1 * R, q.y() - 0.015 * R);
  }
  strokeRound(p, eyes, hex(0xE4E5F2), std::max(0.035 * R, 0.65));
  p.restore();
}
