// The body, its eyes, the cheeks, the hands and the file slot.

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "BotDrawing.h"
#include "BotEngine.h"
#include "BotSprites.h"

using namespace BotDrawing;

namespace {

constexpr double pi = std::numbers::pi;

// Zero counts as positive, so a direction along an axis still gets a definite corner in boxPoint.
double signOf(double v) { return v < 0 ? -1 : 1; }

// The part of `outline` (a polygon) inside `window`, cut edge by edge against
// the window's four sides. Clipping to this rasterises only the window, not
// the whole outline; inside the window the edges are the same.
QPolygonF cutToWindow(const QPolygonF& outline, const QRectF& window) {
  // Each pass keeps the points on the inner side of one window edge and adds a point where the
  // outline crosses it. An outline wholly outside the window ends up empty.
  QPolygonF shape = outline, cut;
  const auto side = [&](auto inside, auto crossing) {
    cut.clear();
    for (qsizetype i = 0; i < shape.size(); ++i) {
      // The index wraps, so the edge from the last point to the first is cut too.
      const QPointF a = shape[i], b = shape[(i + 1) % shape.size()];
      if (inside(a)) cut << a;
      // A crossing is computed only when the ends lie on different sides of the line, so the
      // divisors in atX and atY cannot be zero.
      if (inside(a) != inside(b)) cut << crossing(a, b);
    }
    // The result of this side becomes the input for the next one.
    std::swap(shape, cut);
  };
  const auto atX = [](double x) {
    // Interpolates along the edge: from (0, 0) to (10, 20), cutting at x = 4 gives (4, 8).
    return [x](QPointF a, QPointF b) { return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x())); };
  };
  const auto atY = [](double y) {
    return [y](QPointF a, QPointF b) { return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y); };
  };
  side([&](QPointF q) { return q.x() >= window.left(); }, atX(window.left()));
  side([&](QPointF q) { return q.x() <= window.right(); }, atX(window.right()));
  side([&](QPointF q) { return q.y() >= window.top(); }, atY(window.top()));
  side([&](QPointF q) { return q.y() <= window.bottom(); }, atY(window.bottom()));
  return shape;
}

// Clips to `body` where it matters: within `window`, which holds all that
// is drawn next.
void clipToBodyWithin(QPainter& p, const QPainterPath& body, const QRectF& window) {
  QPainterPath part;
  part.addPolygon(cutToWindow(body.toFillPolygon(), window));
  // Intersecting keeps a clip that is already set. The clip stays on the painter, so callers wrap
  // this in save and restore.
  p.setClipPath(part, Qt::IntersectClip);
}

// Where the ray from the centre in direction (c, s) meets the rounded box the
// body morphs into: half-width R, half-height 0.94 R, corner radius 0.42 R.
QPointF boxPoint(double c, double s, double R) {
  constexpr double eps = 0.000001;
  const double sx = signOf(c), sy = signOf(s);
  // The centre of the corner's arc in the ray's quadrant: R - 0.42 R across and 0.94 R - 0.42 R
  // down.
  const double Cx = 0.58 * R * sx, Cy = 0.52 * R * sy;
  const double dc = c * Cx + s * Cy;
  // Ray against circle, with (c, s) of length one. A negative value means the ray misses the
  // corner's circle: straight down gives -0.16 R², so the flat edge below answers with (0, 0.94
  // R).
  const double disc = dc * dc - (Cx * Cx + Cy * Cy) + (0.42 * R) * (0.42 * R);
  if (disc >= 0) {
    const double t = dc + std::sqrt(disc);
    // The larger root is the far side of the circle. It counts only beyond the arc's centre both
    // ways, since the rest of the circle lies inside the box; eps lets points on the joins through
    // despite rounding.
    if (t > eps && std::abs(t * c) >= 0.58 * R - eps && std::abs(t * s) >= 0.52 * R - eps) return {t * c, t * s};
  }
  if (std::abs(s) > eps) {
    const double t = 0.94 * R * sy / s;
    if (t > eps && std::abs(t * c) <= 0.58 * R + eps) return {t * c, 0.94 * R * sy};
  }
  const double x = R * sx;
  if (std::abs(c) > eps) {
    const double t = x / c;
    if (t > eps && std::abs(t * s) <= 0.52 * R + eps) return {x, t * s};
  }
  // If rounding defeats all three tests, the box's square corner stands in.
  return {x, 0.94 * R * sy};
}

// The spiral eye of width w, unturned.
QPainterPath spiralShape(double w) {
  QPainterPath spiral;
  // 70 points over about 2.2 turns, with the radius growing from 0.06 w to about 0.86 w.
  for (int i = 0; i * 0.2 < 4.4 * pi; ++i) {
    const double a = i * 0.2, r = 0.058 * w * a + 0.06 * w;
    const QPointF point(r * std::cos(a), r * std::sin(a));
    if (i == 0) spiral.moveTo(point);
    else spiral.lineTo(point);
  }
  return spiral;
}

// An eye's line, named by what shapes it.
BotSprites::Key eyeKey(EyeShape shape, double w, double h, double side) {
  // The stroke width is not in the key because for a given shape it is a fixed multiple of w. A
  // new shape whose line depends on anything else needs that added here.
  return {BotSprites::Part::eye, w, h, 0, {int(shape), side < 0 ? -1 : 1}};
}

}  // namespace

// All three passes take their measures from here, so they line up when given the same size. The
// scale follows the width alone: 100 points wide gives R = 30, rx = 34.2 and ry = 26.4.
BotEngine::DrawFrame BotEngine::drawFrame(QSizeF size) const {
  const double R = 0.3 * size.width();
  return {R, 1.14 * R, 0.88 * R, size.width() / 2 + ox * R, size.height() / 2 + particleOverhang / 2 + oy * R + 0.06 * R};
}

QPainterPath BotEngine::tovikPath(double rx, double ry, double morph, double R) {
  QPainterPath path;
  // 2 / 2.7, which makes |x/rx|^2.7 equal cos² and |y/ry|^2.7 equal sin², so the points lie on the
  // superellipse that faceInsideBody tests against. Change both together.
  constexpr double exponent = 20.0 / 27.0;
  for (int i = 0; i <= 72; ++i) {
    const double a = i / 72.0 * 2 * pi;
    const double c = std::cos(a), s = std::sin(a);
    // The sign is put back separately, because pow of a negative number with a fractional exponent
    // is not a number.
    QPointF point(signOf(c) * std::pow(std::abs(c), exponent) * rx, signOf(s) * std::pow(std::abs(s), exponent) * ry);
    // Slides the point straight towards the box's outline, reaching it at morph 1.
    if (morph >= morphShown) point += (boxPoint(c, s, R) - point) * morph;
    if (i == 0) path.moveTo(point);
    else path.lineTo(point);
  }
  path.closeSubpath();
  return path;
}

void BotEngine::drawAllPasses(QPainter& p, QSizeF size) const {
  // The order is the stacking: hands under the body, badge and particles over it.
  drawHandsBehind(p, size);
  draw(p, size);
  drawHandsAndExtras(p, size);
}

// Pass 1 ---------------------------------------------------------------------

void BotEngine::drawHandsBehind(QPainter& p, QSizeF size) const {
  const DrawFrame f = drawFrame(size);
  if (hands <= 0.01 || f.R <= 14) return;
  const double a = 0.3 * f.ry * hands, b = 0.26 * f.ry * hands;
  const double t = now();
  // A waveStart of zero or less means no wave.
  const bool waving = waveStart > 0 && t >= waveStart && t < waveUntil;
  const double u = t - waveStart;
  for (double s : {-1.0, 1.0}) {
    double x = s * 1.08 * sx * f.rx, y = 0.7 * sy * f.ry, angle = 0;
    if (waving && s > 0) {
      // Eases the hand from rest to the waving path over the first 0.18 of the wave, fast at
      // first: halfway through that time it has covered 87.5% of the distance.
      const double k = 1 - std::pow(1 - std::min(u / 0.18, 1.0), 3);
      const double tx = 1.1 * sx * f.rx + 0.12 * f.ry * std::cos(13 * u);
      const double ty = -0.15 * sy * f.ry - 0.28 * f.ry * std::sin(13 * u);
      x += (tx - x) * k;
      y += (ty - y) * k;
      angle = (0.35 * std::sin(13 * u) - 0.5) * k;
    } else if (waving) {
      y += 0.08 * f.ry * std::sin(6 * u);
    }
    // The hands are drawn outside draw's transform, so their positions are turned by tilt here; sx
    // and sy are already in x and y.
    const double ct = std::cos(tilt), st = std::sin(tilt);
    drawHand(p, f.cx + x * ct - y * st, f.cy + x * st + y * ct, angle, a, b);
  }
}

void BotEngine::drawHand(QPainter& p, double x, double y, double angle, double a, double b) const {
  p.save();
  p.translate(x, y);
  if (angle != 0) p.rotate(angle * 180 / pi);
  QLinearGradient g(0.7 * a, -0.85 * b, -0.8 * a, 0.9 * b);
  g.setColorAt(0, bodyColor ? lightened(*bodyColor, 0.35) : TovikConst::baseTop());
  g.setColorAt(1, bodyColor ? fromComponents(components(*bodyColor)) : TovikConst::baseBottom());
  QPainterPath hand;
  hand.addEllipse(QPointF(0, 0), a, b);
  p.fillPath(hand, g);
  p.strokePath(hand, QPen(QColor(0, 0, 0, 20), 1, Qt::SolidLine, Qt::FlatCap));
  p.restore();
}

// Pass 2 ---------------------------------------------------------------------

void BotEngine::draw(QPainter& p, QSizeF size) const {
  const DrawFrame f = drawFrame(size);
  p.save();
  p.translate(f.cx, f.cy);
  // Turning before scaling makes the squash act along the body's own axes. From here on, the
  // origin is the body's centre.
  if (tilt != 0) p.rotate(tilt * 180 / pi);
  p.scale(sx, sy);
  const QPainterPath body = tovikPath(f.rx, f.ry, morph, f.R);
  // The accessories are placed by rx and ry, the measures of the resting shape, so they go once
  // the morph is well under way.
  const bool dressed = morph < 0.2;
  if (headphones > 0.01 && dressed) drawHeadphones(p, body, f.R, f.rx, f.ry, true);
  if (umbrella > 0.01 && dressed) drawUmbrella(p, f.R, f.rx, f.ry);
  drawBody(p, body, f.R);
  // Has to match the strength in drawCheeks, as it also decides whether the cheeks' boxes count
  // for clipping.
  const bool cheeks = (1 - morph) * std::max(blush, tint * 0.5) > 0.01;
  p.save();
  // Once for cheeks and eyes, and only when they reach the edge: clipping is costly.
  const std::vector<QRectF> face = faceBoxes(f.R, f.rx, f.ry, cheeks);
  if (!faceInsideBody(face, f.rx, f.ry)) {
    QRectF window;
    // An empty rectangle united with a box is that box, so the window ends up holding just the
    // face.
    for (const QRectF& box : face) window |= box;
    clipToBodyWithin(p, body, window.adjusted(-1, -1, 1, 1));
  }
  if (cheeks) drawCheeks(p, f.R, f.rx, f.ry);
  drawEyes(p, f.R, f.rx, f.ry);
  p.restore();
  if (outfit && dressed) drawOutfit(p, *outfit, body, f.R, f.rx, f.ry);
  if (headphones > 0.01 && dressed) drawHeadphones(p, body, f.R, f.rx, f.ry, false);
  if (sleepMask > 0.01 && dressed) drawSleepMask(p, body, f.R, f.rx, f.ry);
  if (morph > 0.05) {
    p.save();
    // Drawn last, with a clip of its own, as the face's clip was dropped by the restore above.
    clipToBodyWithin(p, body, slotBounds(f.R));
    drawSlot(p, f.R);
    p.restore();
  }
  p.restore();
}

void BotEngine::drawBody(QPainter& p, const QPainterPath& body, double R) const {
  const double tinted = tint * (1 - morph), hint = (1 - morph) * updateHintShown;
  // Tint and hint use the same 0.01 limits as the test for the kept image below, so that image
  // cannot hold a trace of either.
  const BotBodyShading::Look look{
      bodyColor ? lightened(*bodyColor, 0.16) : TovikConst::baseTop(),
      bodyColor ? scaled(*bodyColor, 0.88) : TovikConst::baseBottom(),
      tinted > 0.01 ? withAlpha(fromComponents(col), tinted * 0.72) : QColor(Qt::transparent),
      hint > 0.01 ? withAlpha(QColor(0xB9, 0xA9, 0xFF), hint * 0.5) : QColor(Qt::transparent),
  };
  const auto fill = [&](QPainter& painter) {
    const QTransform toDevice = painter.deviceTransform();
    // The length of the transformed x axis gives the scale even when the body is turned, which a
    // single matrix entry would not.
    const double pixelsPerPoint =
        std::max(painter.device()->devicePixelRatio(), std::hypot(toDevice.m11(), toDevice.m12()));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillPath(body, bodyShading.brush(look, R, pixelsPerPoint));
    painter.restore();
  };
  // Untinted and in its own shape, the body is one picture from frame to
  // frame, only turned and squashed: copied through the transform, at a
  // third of what filling its outline with the shading costs.
  if (morph < morphShown && tinted <= 0.01 && hint <= 0.01) {
    const QRectF bounds = body.boundingRect();
    // Zero stands for the standard colours; an opaque body colour cannot give it, as its alpha
    // bits are set.
    const int colour = bodyColor ? int(bodyColor->rgba()) : 0;
    BotSprites::draw(p, {BotSprites::Part::body, R, bounds.width(), bounds.height(), {colour}}, bounds, fill);
    return;
  }
  fill(p);
}

void BotEngine::drawCheeks(QPainter& p, double R, double rx, double ry) const {
  const double s = (1 - morph) * std::max(blush, tint * 0.5);
  const QColor cheek = QColor::fromRgbF(1.0f, 0.471f, 0.588f, float(std::min(s * 0.5, 1.0)));
  p.setPen(Qt::NoPen);
  p.setBrush(cheek);
  for (double side : {-1.0, 1.0}) p.drawEllipse(cheekCentre(side, rx, ry), 0.17 * R, 0.1 * R);
}

// An override beats the mood, which counts only when idle, and both beat the configured eye. Past
// half of the morph, chewing and then an opening slot replace whatever was chosen.
EyeShape BotEngine::shownEye() const {
  EyeShape eye = cfg.eye;
  if (eyeOverride) eye = *eyeOverride;
  else if (state == BotState::idle && moodEye) eye = *moodEye;
  if (morph > 0.5) {
    if (isChewing) eye = EyeShape::happy;
    else if (slotHTarget > 0.05 || slotH > 0.1) eye = EyeShape::cup;
  }
  return eye;
}

// Used for both drawing and the clipping test, so the boxes follow the cheeks as yaw moves them.
QPointF BotEngine::cheekCentre(double side, double rx, double ry) const {
  return {std::sin(yaw) * rx * 0.8 + side * 0.55 * rx, 0.2 * ry};
}

std::vector<BotEngine::EyePlace> BotEngine::eyePlaces(double rx, double ry) const {
  // Wraps the angle so that a roll can carry the eyes over the top and round the back. With pitch
  // and roll at zero, the -0.12 sets them about 0.12 ry below the centre.
  const double phi = std::remainder(pitch - 0.12 + roll, 2 * pi);
  const double wrappedPhi = phi >= pi ? phi - 2 * pi : phi;
  std::vector<EyePlace> places;
  for (double sd : {-1.0, 1.0}) {
    const double theta = yaw + sd * 0.37;
    // The product tells how far the eye faces the viewer. At the rim or behind it the eye is left
    // out, so the result holds two, one or no eyes.
    if (std::cos(theta) * std::cos(wrappedPhi) <= 0.04) continue;
    // The flatter box shows less foreshortening: at full morph a factor of 0.5 becomes 0.85.
    auto relax = [this](double v) { return v + (1 - v) * 0.7 * morph; };
    places.push_back({sd, QPointF(std::sin(theta) * std::cos(wrappedPhi) * rx,
                                  -std::sin(wrappedPhi) * ry + (morph > 0 ? 0.14 * ry * morph : 0)),
                      relax(std::max(std::cos(theta), 0.18)), relax(std::max(std::cos(wrappedPhi), 0.18))});
  }
  return places;
}

// Eye shapes reach at most 1.3 times their size from their centre (the
// heart's lobes); the cheeks are ellipses of 0.17 R by 0.1 R.
std::vector<QRectF> BotEngine::faceBoxes(double R, double rx, double ry, bool cheeks) const {
  std::vector<QRectF> boxes;
  // 0.27 R is the larger of the two eye sizes in drawEyes. A shape that reaches further needs a
  // larger factor here, or it could spill over the body's edge unclipped.
  const double reach = 1.3 * 0.27 * R * es;
  for (const EyePlace& eye : eyePlaces(rx, ry)) {
    const QSizeF half(reach * eye.fx, reach * eye.fy);
    boxes.emplace_back(eye.centre - QPointF(half.width(), half.height()), 2 * half);
  }
  if (cheeks)
    for (double side : {-1.0, 1.0})
      boxes.emplace_back(cheekCentre(side, rx, ry) - QPointF(0.17 * R, 0.1 * R), QSizeF(0.34 * R, 0.2 * R));
  return boxes;
}

// The resting body is the superellipse |x/rx|^2.7 + |y/ry|^2.7 = 1, which
// is convex: a box lies inside it when its corners do.
bool BotEngine::faceInsideBody(const std::vector<QRectF>& face, double rx, double ry) const {
  // The formula holds only for the resting outline, so a morphing body is reported as not
  // containing the face and draw clips.
  if (morph >= morphShown) return false;
  constexpr double margin = 1;  // points, well past the edge's antialiasing
  const double a = rx - margin, b = ry - margin;
  auto inside = [&](const QRectF& box) {
    for (const QPointF& c : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
      if (std::pow(std::abs(c.x() / a), 2.7) + std::pow(std::abs(c.y() / b), 2.7) > 1) return false;
    return true;
  };
  // An empty face counts as inside, which spares the clip when there is nothing to draw.
  return std::all_of(face.begin(), face.end(), inside);
}

void BotEngine::drawEyes(QPainter& p, double R, double rx, double ry) const {
  const EyeShape shape = shownEye();
  for (const EyePlace& eye : eyePlaces(rx, ry)) {
    p.save();
    p.translate(eye.centre);
    // Foreshortening is done by the painter, so drawEyeShape works in plain w and h around the
    // eye's centre. The restore also undoes the turns it makes.
    p.scale(eye.fx, eye.fy);
    drawEyeShape(p, shape, 0.25 * R * es, 0.27 * R * es, open, eye.side, R);
    p.restore();
  }
}

void BotEngine::drawEyeShape(QPainter& p, EyeShape shape, double w, double h, double open, double sd,
                             double R) const {
  const QColor ink = TovikConst::ink();
  const double t = now();
  auto pill = [&](double pw, double ph) {
    // Closing stops at 0.3 of the width, so a blink leaves a dash instead of nothing: a width of
    // 10 never gets thinner than 3.
    const double e = std::max(ph * open, 0.3 * pw);
    p.fillPath(roundedRect(QRectF(-pw / 2, -e / 2, pw, e), std::min(e / 2, pw / 2)), ink);
  };
  switch (shape) {
    case EyeShape::pill: pill(w, h); break;
    case EyeShape::wide: pill(w * 1.16, h * 1.12); break;
    case EyeShape::dot: {
      QPainterPath dot;
      dot.addEllipse(QPointF(0, 0), 0.45 * w, 0.45 * w);
      p.fillPath(dot, ink);
      break;
    }
    case EyeShape::line:
      p.rotate(-0.2 * sd * 180 / pi);
      p.fillPath(roundedRect(QRectF(-0.78 * w, -0.21 * w, 1.56 * w, 0.42 * w), 0.21 * w), ink);
      break;
    case EyeShape::flat: p.fillPath(roundedRect(QRectF(-0.72 * w, -0.2 * w, 1.44 * w, 0.4 * w), 0.2 * w), ink); break;
    case EyeShape::happy:
      strokeRoundKept(p, eyeKey(shape, w, h, sd), [&] { return arc(QPointF(0, 0.28 * h), 0.78 * w, 205, 335); }, ink,
                      0.42 * w);
      break;
    case EyeShape::closed:
      strokeRoundKept(p, eyeKey(shape, w, h, sd), [&] { return arc(QPointF(0, -0.08 * h), 0.78 * w, 15, 165); }, ink,
                      0.36 * w);
      break;
    case EyeShape::spiral:
      // It spins: the same spiral turned.
      p.rotate(sd * 9 * t * 180 / pi);
      strokeRoundKept(p, eyeKey(shape, w, h, sd), [&] { return spiralShape(w); }, ink, 0.22 * w);
      break;
    case EyeShape::heart: p.fillPath(heartShape(1.2 * w), QColor(0xFF, 0x4D, 0x6D)); break;
    case EyeShape::star:
      p.rotate(sd * 1.5 * t * 180 / pi);
      p.fillPath(starShape(1.05 * w, 0.46 * w), QColor(0xF7, 0xB3, 0x2B));
      break;
    case EyeShape::tired:
      p.fillPath(roundedRect(QRectF(-0.5 * w, -0.02 * h, w, 0.38 * h), 0.5 * w), ink);
      // The bar starts above the lower piece and overlaps its top, reading as a heavy lid.
      p.fillPath(roundedRect(QRectF(-0.62 * w, -0.1 * h, 1.24 * w, 0.22 * w), 0.11 * w), ink);
      break;
    case EyeShape::wink:
      // The left eye stays a pill and still follows open; the other is a fixed arc.
      if (sd < 0) pill(w, h);
      else
        strokeRoundKept(p, eyeKey(shape, w, h, sd), [&] { return arc(QPointF(0, 0.18 * h), 0.82 * w, 192, 168); },
                        ink, 0.5 * w);
      break;
    case EyeShape::cup: {
      // The corner size is capped at half of each side so that the two lower curves cannot
      // overlap. Fully open, w is the smaller side and they meet in the middle.
      const double e = std::max(h * open, 0.3 * w), k = std::min(e / 2, w / 2);
      QPainterPath cup;
      cup.moveTo(-w / 2, -e / 2);
      cup.lineTo(w / 2, -e / 2);
      cup.lineTo(w / 2, e / 2 - k);
      cup.quadTo(w / 2, e / 2, w / 2 - k, e / 2);
      cup.lineTo(-w / 2 + k, e / 2);
      cup.quadTo(-w / 2, e / 2, -w / 2, e / 2 - k);
      cup.closeSubpath();
      p.fillPath(cup, ink);
      break;
    }
  }
  (void)R;
}

// Follows the top of the body: -0.88 R is -ry at rest, and -0.94 R is the top of the box at full
// morph.
double BotEngine::slotRimY(double R) const { return -(0.88 + 0.06 * morph) * R; }

// All drawSlot touches, with a point to spare for antialiasing.
QRectF BotEngine::slotBounds(double R) const {
  // These repeat the measures in drawSlot and have to change with them, or the clip would cut the
  // slot. The extra 0.5 is half the rim's stroke; the bottom is the lower of the rim's edge and
  // the slot's floor.
  const double y0 = slotRimY(R), halfWidth = 0.9 * R * morph + 0.5;
  const double bottom = std::max(y0 + 1.5, y0 + 0.08 * R * morph + morph * slotH * R);
  return QRectF(QPointF(-halfWidth, y0 + 0.5), QPointF(halfWidth, bottom)).adjusted(-1, -1, 1, 1);
}

void BotEngine::drawSlot(QPainter& p, double R) const {
  const double h = morph * slotH * R, w = morph * 1.8 * R;
  const double y0 = slotRimY(R);
  QPainterPath rim;
  rim.moveTo(-0.9 * R * morph, y0 + 1);
  rim.lineTo(0.9 * R * morph, y0 + 1);
  strokeRound(p, rim, QColor::fromRgbF(1, 1, 1, float(std::min(morph * 0.55, 1.0))), 1);
  // A slot this shallow shows as the rim line alone.
  if (h <= 0.8) return;
  const double top = y0 + 0.08 * R * morph, corner = std::min(h / 2, w / 2);
  QLinearGradient g(0, top, 0, top + h);
  g.setColorAt(0, QColor::fromRgbF(0.027f, 0.031f, 0.039f));
  g.setColorAt(1, QColor::fromRgbF(0.063f, 0.075f, 0.102f));
  p.fillPath(roundedRect(QRectF(-w / 2, top, w, h), corner), g);
  if (h <= 4) return;
  // Keeps the highlight between the rounded corners; the cap leaves it at least 2 points long when
  // the corners meet.
  const double inset = std::min((w - 2) / 2, corner);
  QPainterPath edge;
  // Half a point up, so the one-point line stays inside the slot's floor.
  edge.moveTo(-w / 2 + inset, top + h - 0.5);
  edge.lineTo(w / 2 - inset, top + h - 0.5);
  strokeRound(p, edge, QColor::fromRgbF(1, 1, 1, float(std::min(morph * 0.28, 1.0))), 1);
}

// Pass 3 ---------------------------------------------------------------------

void BotEngine::drawHandsAndExtras(QPainter& p, QSizeF size) const {
  const DrawFrame f = drawFrame(size);
  // The badge goes early in the morph, while particles are drawn throughout; neither turns with
  // tilt.
  if (badge && badgeS > 0.01 && morph < 0.25) drawBadge(p, *badge, f.R, f.cx, f.cy);
  drawParticles(p, f.R, f.cx, f.cy);
}
