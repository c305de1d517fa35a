/*
 * Builds the ten state rows once, on the first lookup, and hands out references to them from then
 * on. Each row comes from one helper that spreads a single colour over body, badge and glow; idle
 * alone is adjusted afterwards. The fixed colours below are likewise made on first use and kept.
 */
#include "BotStateTable.h"

#include <array>

namespace {

using Kind = BadgeType::Kind;

QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(r, g, b, a); }

struct Flags {
  bool bounces = false, scans = false, breathes = false, zz = false;
};

// A row whose badge, badge colour and glow are all in the state colour.
BotStateCfg row(QColor color, double tint, EyeShape eye, std::optional<Kind> badge, double glowOpacity,
                Flags flags = {}, std::optional<QPointF> look = {}, double tilt = 0) {
  // Fields not set here, such as sweat, keep their defaults in each row.
  BotStateCfg c;
  c.color = color;
  c.tint = tint;
  c.eye = eye;
  if (badge) c.badge = BadgeType{*badge, color};
  c.badgeColor = badge ? color : Qt::white;
  c.glow = color;
  c.glowOpacity = glowOpacity;
  c.bounces = flags.bounces;
  c.scans = flags.scans;
  c.breathes = flags.breathes;
  c.zz = flags.zz;
  c.look = look;
  c.tilt = tilt;
  return c;
}

// In the order of BotStates::allCases.
std::array<BotStateCfg, 10> makeTable() {
  BotStateCfg idle = row(rgb(0.902, 0.914, 0.933), 0, EyeShape::pill, {}, 0.25);
  // Replaces the state colour as glow; the 0.35 alpha is separate from glowOpacity, which stays
  // 0.25.
  idle.glow = rgb(1, 1, 1, 0.35);
  // Position is the only link to a state. A row left out would still compile, shift those after it
  // and leave a default row last.
  return {
      idle,
      row(rgb(0.231, 0.62, 1), 0.72, EyeShape::pill, Kind::dots, 0.55),
      row(rgb(0.545, 0.361, 0.965), 0.72, EyeShape::pill, Kind::dots, 0.5, {}, QPointF(0.55, 0.55)),
      row(rgb(0.388, 0.396, 0.949), 0.72, EyeShape::pill, Kind::dots, 0.55, {.scans = true}),
      row(rgb(0.961, 0.647, 0.141), 0.78, EyeShape::wide, Kind::bang, 0.6, {.bounces = true}),
      row(rgb(0.133, 0.827, 0.933), 0.75, EyeShape::pill, Kind::question, 0.55, {}, {}, 0.17),
      row(rgb(0.957, 0.314, 0.369), 0.78, EyeShape::flat, Kind::dot, 0.55),
      row(rgb(0.204, 0.831, 0.6), 0.35, EyeShape::happy, Kind::dot, 0.5),
      row(rgb(0.58, 0.635, 0.722), 0.32, EyeShape::closed, {}, 0.2, {.breathes = true, .zz = true}),
      row(rgb(0.957, 0.447, 0.714), 0.7, EyeShape::spiral, {}, 0.55),
  };
}

}  // namespace

const BotStateCfg& BotStates::cfg(BotState state) {
  static const std::array<BotStateCfg, 10> table = makeTable();
  // The enum's number is the index, so 0 gives idle; at() throws for 10 or more.
  return table.at(static_cast<size_t>(state));
}

const QColor& TovikConst::baseTop() {
  static const QColor c = rgb(0.929, 0.929, 0.937);
  return c;
}

const QColor& TovikConst::baseBottom() {
  static const QColor c = rgb(0.769, 0.773, 0.792);
  return c;
}

const QColor& TovikConst::ink() {
  static const QColor c = rgb(0.102, 0.082, 0.071);
  return c;
}

const QColor& TovikConst::miniInk() {
  static const QColor c = rgb(0.063, 0.075, 0.102);
  return c;
}
