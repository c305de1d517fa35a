// The layers around the body: headphones, umbrella, badge and particles.

#include <QLinearGradient>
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

QColor hex(QRgb rgb) { return QColor::fromRgb(rgb); }

// The umbrella opened to `open` (0…1), its shaft at the origin.
void drawUmbrellaPieces(QPainter& p, double R, double rx, double ry, double open) {
  // The half-width goes from 0.301 rx when shut (0.35 × 0.86) to 0.86 rx when fully open.
  const double W = (0.65 * open + 0.35) * 0.86 * rx;
  const double Y = -ry - 0.58 * R, b = Y + 0.02 * R;
  // drawUmbrella moves the origin right by 0.19 rx; taking that off here puts the handle 1.1 rx
  // from the body's centre, just past its side.
  const double P = 1.1 * rx - 0.19 * rx;

  QPainterPath shaft;
  shaft.moveTo(0, Y - 0.2 * R);
  shaft.lineTo(P, 0.32 * ry);
  shaft.quadTo(P - 0.09 * R, 0.54 * ry, P - 0.18 * R, 0.32 * ry);
  strokeRound(p, shaft, hex(0x707B91), std::max(0.045 * R, 0.8));

  QPainterPath canopy;
  canopy.moveTo(-W, b);
  // A quadratic curve rises about half as far as its control point: fully open, the control is
  // 0.88 R above Y but the cloth peaks near 0.43 R. The point where the ribs meet follows the same
  // halving, so change the two together.
  canopy.quadTo(0, Y - (0.76 * open + 0.12) * R, W, b);
  const double scallop = Y - 0.11 * R;
  canopy.quadTo(0.75 * W, scallop, 0.5 * W, b);
  canopy.quadTo(0.25 * W, scallop, 0, b);
  canopy.quadTo(-0.25 * W, scallop, -0.5 * W, b);
  canopy.quadTo(-0.75 * W, scallop, -W, b);
  canopy.closeSubpath();
  paintPiece(p, canopy, {0xB2CBF5, 0x799BD6, 0x4768A8}, R);

  p.save();
  // The ribs start slightly above the cloth's peak and have round ends; the clip trims what would
  // poke out.
  p.setClipPath(canopy, Qt::IntersectClip);
  const QPointF top(0, Y - (0.38 * open + 0.06) * R);
  for (double side : {-1.0, 1.0}) {
    QPainterPath rib;
    rib.moveTo(top);
    rib.quadTo(side * 0.2 * W, Y - 0.18 * R, side * 0.5 * W, b);
    strokeRound(p, rib, QColor::fromRgbF(1, 1, 1, 0.24f), std::max(0.018 * R, 0.4));
  }
  p.restore();
}

// Opened this far, the umbrella is drawn fully open.
constexpr double umbrellaOpen = 0.995;

}  // namespace

// draw calls this twice, before the body for the band and after it for the cups, so that the head
// sits between them. Both calls derive the same fade and drop from headphones: at 0.5 they are 70%
// opaque and 0.45 R above their place.
void BotEngine::drawHeadphones(QPainter& p, const QPainterPath& body, double R, double rx, double ry,
                               bool behind) const {
  p.save();
  p.setOpacity(p.opacity() * std::min(headphones * 1.4, 1.0));
  p.translate(0, -0.9 * R * (1 - headphones));
  if (behind) {
    const bool hat = outfit == Outfit::beanie || outfit == Outfit::santa;
    drawHeadband(p, R, rx, ry, hat);
  } else {
    // Both shadows go down before either cup, so a shadow cannot darken a finished cup.
    for (double s : {-1.0, 1.0}) drawEarCupShadow(p, body, R, rx, ry, s);
    for (double s : {-1.0, 1.0}) drawEarCup(p, R, rx, ry, s);
  }
  p.restore();
}

void BotEngine::drawHeadband(QPainter& p, double R, double rx, double ry, bool overHat) {
  // The middle of the band rises by three quarters of the lift, so a hat raises it by 0.27 R to
  // make room.
  const double lift = (overHat ? 0.48 : 0.12) * R;
  QPainterPath band;
  band.moveTo(-1.03 * rx, -0.02 * R);
  band.cubicTo(-1.09 * rx, -1.62 * ry - lift, 1.09 * rx, -1.62 * ry - lift, 1.03 * rx, -0.02 * R);
  const double margin = 0.07 * R;
  // Whatever changes the picture has to be in the key: the sizes and the hat, but not the fade or
  // drop, which are already set on the painter. The margin is half the widest stroke.
  BotSprites::draw(p, {BotSprites::Part::headband, R, rx, ry, {overHat}},
                   band.controlPointRect().adjusted(-margin, -margin, margin, margin), [&](QPainter& ip) {
                     strokeRound(ip, band, hex(0x596273), 0.14 * R);
                     QLinearGradient metal(-rx, 0, rx, -ry);
                     metal.setColorAt(0, hex(0x8F9AAC));
                     metal.setColorAt(0.5, hex(0xEEF0F5));
                     metal.setColorAt(1, hex(0xB5BECD));
                     strokeRound(ip, band, metal, 0.095 * R);
                   });
}

// Shared by the cup and its shadow so that they nod together; s is -1 for the left side and 1 for
// the right.
QRectF BotEngine::earCupRect(double R, double rx, double ry, double s) const {
  const QPointF centre(0.98 * s * rx, 0.06 * R * std::sin(pitch) - 0.08 * ry);
  return {centre.x() - 0.12 * R, centre.y() - 0.29 * R, 0.24 * R, 0.58 * R};
}

void BotEngine::drawEarCupShadow(QPainter& p, const QPainterPath& body, double R, double rx, double ry,
                                 double s) const {
  const QRectF cup = earCupRect(R, rx, ry, s);
  // While the body morphs, its outline changes and the shadow is worked out directly. At rest the
  // keyed form is used, with the cup's height passed apart from the shape, so nodding does not
  // alter the key.
  if (morph >= morphShown) {
    shadowOnBody(p, roundedRect(cup, 0.105 * R), body, 0.22, R);
    return;
  }
  shadowOnBody(p, {BotSprites::Part::earCupShadow, R, rx, ry, {s < 0 ? -1 : 1}},
               roundedRect(cup.translated(0, -cup.center().y()), 0.105 * R), cup.center().y(), body, 0.22, R);
}

void BotEngine::drawEarCup(QPainter& p, double R, double rx, double ry, double s) const {
  const QPointF centre = earCupRect(R, rx, ry, s).center();
  // The cup is laid out around its own centre and the painter is moved there, which keeps pitch
  // out of the key.
  const QRectF cup(-0.12 * R, -0.29 * R, 0.24 * R, 0.58 * R);
  const QRectF cushion = cup.translated(s * 0.09 * R, 0).adjusted(0.005 * R, 0.035 * R, -0.005 * R, -0.035 * R);
  const double margin = outlineWidth(R);
  p.translate(centre);
  BotSprites::draw(p, {BotSprites::Part::earCup, R, rx, ry, {s < 0 ? -1 : 1}},
                   cup.united(cushion).adjusted(-margin, -margin, margin, margin), [&](QPainter& ip) {
                     paintPiece(ip, roundedRect(cup, 0.105 * R), {0x697080, 0x303542, 0x222733}, R);
                     paintPiece(ip, roundedRect(cushion, 0.1 * R), {0xF5B8CC, 0xDC8FA9, 0xAF5B7D}, R);
                     // This leaves only the lambda, so the translation is still undone below.
                     if (R <= smallMascotR) return;
                     const double x = cushion.center().x() + 0.025 * R;
                     strokeRound(ip, segment({x, cushion.top() + 0.08 * R}, {x, cushion.bottom() - 0.08 * R}),
                                 QColor::fromRgbF(1, 1, 1, 0.3f), std::max(0.015 * R, 0.4));
                   });
  // drawHeadphones draws the second cup with the same painter, so the origin has to go back.
  p.translate(-centre);
}

void BotEngine::drawUmbrella(QPainter& p, double R, double rx, double ry) const {
  if (R <= smallMascotR) return;
  p.save();
  p.setOpacity(p.opacity() * std::min(umbrella * 1.3, 1.0));
  p.translate(0.19 * rx, 0);
  // Once open (its last step of opening is a few hundredths of a point), it
  // keeps its shape: drawn from a kept image.
  if (umbrella < umbrellaOpen) {
    drawUmbrellaPieces(p, R, rx, ry, umbrella);
  } else {
    // The bounds follow the fully open shape: its highest control point is 1.46 R above -ry, it
    // spans -0.86 rx to 0.91 rx, and the handle's control point is at 0.54 ry. Change them along
    // with drawUmbrellaPieces.
    const double top = -ry - 1.48 * R, margin = 0.05 * R + 0.5;
    BotSprites::draw(p, {BotSprites::Part::umbrella, R, rx, ry},
                     QRectF(-0.86 * rx, top, 1.77 * rx, 0.54 * ry - top).adjusted(-margin, -margin, margin, margin),
                     [&](QPainter& ip) { drawUmbrellaPieces(ip, R, rx, ry, 1); });
  }
  p.restore();
}

void BotEngine::drawBadge(QPainter& p, const BadgeType& badge, double R, double cx, double cy) const {
  p.save();
  // The offset follows the body's sx and sy, but the badge itself is neither squashed nor tilted,
  // as draw has restored its transform by then.
  p.translate(cx - sx * 0.72 * R, cy - sy * 0.72 * R);
  p.scale(badgeS, badgeS);
  p.setPen(Qt::NoPen);
  auto disc = [&](double radius, const QColor& colour) {
    p.setBrush(colour);
    p.drawEllipse(QPointF(0, 0), radius, radius);
  };
  switch (badge.kind) {
    case BadgeType::Kind::dots: {
      p.fillPath(roundedRect(QRectF(-0.36 * R, -0.18 * R, 0.72 * R, 0.36 * R), 0.18 * R), badge.color);
      p.setBrush(Qt::white);
      const double t = now();
      for (int i = 0; i < 3; ++i) {
        // The dots swell in turn, each 0.22 of a cycle behind the one before. Cutting off the
        // negative half of the sine lets a dot rest at 0.055 R for half the cycle before it grows
        // to at most 0.077 R.
        const double r = 0.055 * R * (1 + 0.4 * std::max(0.0, std::sin(2 * pi * (2.4 * t - 0.22 * i))));
        p.drawEllipse(QPointF((i - 1) * 0.18 * R, 0), r, r);
      }
      break;
    }
    case BadgeType::Kind::dot:
      // The larger black disc stays visible as a ring around the coloured one.
      disc(0.2 * R, Qt::black);
      disc(0.135 * R, badge.color);
      break;
    case BadgeType::Kind::bang:
    case BadgeType::Kind::question:
      disc(0.3 * R, Qt::black);
      disc(0.23 * R, badge.color);
      drawCentredGlyph(p, badge.kind == BadgeType::Kind::bang ? QStringLiteral("!") : QStringLiteral("?"), 0.32 * R,
                       Qt::white, GlyphWeight::heaviest, QPointF(0, 0.02 * R));
      break;
  }
  p.restore();
}

void BotEngine::drawParticles(QPainter& p, double R, double cx, double cy) const {
  for (const Particle& particle : particles) {
    // A particle that has not started yet is skipped, and so is a life of zero, which would divide
    // by zero below.
    if (particle.age <= 0 || particle.life <= 0) continue;
    const double g = particle.age / particle.life;
    // Fades in over the first fifth of its life and out over the rest: both 0.1 and 0.6 of the way
    // through give half opacity.
    const double opacity = std::clamp(g < 0.2 ? g / 0.2 : 1 - (g - 0.2) / 0.8, 0.0, 1.0);
    if (opacity <= 0) continue;
    const double travel = particle.age * particleVelocityScale;
    p.save();
    // The position is computed from the age in a straight line, in units of 1.3 R, so drawing
    // changes nothing in the particle.
    p.translate(cx + (particle.x + particle.vx * travel) * 1.3 * R, cy + (particle.y + particle.vy * travel) * 1.3 * R);
    p.setOpacity(p.opacity() * opacity);
    drawParticle(p, particle, particle.size * R * (1 + 0.4 * g));
    p.restore();
  }
}

// Expects the origin at the particle's centre. The turns made here are undone by the restore in
// drawParticles.
void BotEngine::drawParticle(QPainter& p, const Particle& particle, double r) const {
  using Type = Particle::ParticleType;
  auto turn = [&](double radians) { p.rotate(radians * 180 / pi); };
  switch (particle.type) {
    case Type::heart:
      turn(std::sin(particle.age * 6) * 0.3);
      p.fillPath(heartShape(r), QColor(0xFF, 0x4D, 0x6D));
      break;
    case Type::star:
      turn(particle.rot + particle.age * 2);
      p.fillPath(starShape(r, 0.45 * r), QColor(0xF7, 0xB3, 0x2B));
      break;
    case Type::spark:
      turn(particle.rot);
      p.fillPath(starShape(0.8 * r, 0.18 * r), Qt::white);
      break;
    case Type::sweat: {
      QPainterPath drop;
      drop.moveTo(0, -r);
      drop.quadTo(0.8 * r, 0.2 * r, 0, 0.6 * r);
      drop.quadTo(-0.8 * r, 0.2 * r, 0, -r);
      p.fillPath(drop, QColor(0x7C, 0xC7, 0xFF));
      break;
    }
    case Type::z:
      drawCentredGlyph(p, QStringLiteral("z"), 1.9 * r, QColor::fromRgbF(0.82f, 0.86f, 0.92f), GlyphWeight::bold);
      break;
    case Type::note:
      turn(std::sin(particle.age * 5) * 0.25);
      // For notes, rot is not an angle but picks one of two glyphs; the rocking comes from the
      // age.
      drawCentredGlyph(p, particle.rot > pi ? QStringLiteral("\u266A") : QStringLiteral("\u266B"), 2.2 * r,
                       QColor(0xFF, 0x6B, 0x9A), GlyphWeight::bold);
      break;
  }
}
