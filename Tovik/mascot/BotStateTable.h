#pragma once
// The mascot's look and motion per state (one row per BotState), and the
// fixed colours of its body and ink.

#include <QColor>
#include <QPointF>
#include <optional>

#include "BadgeType.h"
#include "BotState.h"
#include "EyeShape.h"

struct BotStateCfg {
  QColor color;          // the state colour the body blends toward
  double tint = 0;       // how strongly that colour tints the body
  EyeShape eye = EyeShape::pill;
  std::optional<BadgeType> badge;
  QColor badgeColor;     // kept with the row; the badge draws in its own colour
  QColor glow;           // kept with the row; no halo is drawn from it
  double glowOpacity = 0;
  bool bounces = false;  // hops in place
  bool scans = false;    // looks left and right
  bool breathes = false;
  bool zz = false;       // sleeps with rising z's
  bool sweat = false;
  std::optional<QPointF> look;  // fixed look blended into the pointer's
  double tilt = 0;              // lean in radians
};

namespace BotStates {
// The row of a state; every state has one.
const BotStateCfg& cfg(BotState state);
}  // namespace BotStates

namespace TovikConst {
const QColor& baseTop();     // upper stop of the body gradient
const QColor& baseBottom();  // lower stop of the body gradient
const QColor& ink();         // eyes and marks
const QColor& miniInk();     // ink of the small variant
}  // namespace TovikConst
