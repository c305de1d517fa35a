#pragma once
// Keyframed motion of one named mascot property: the easing curves and the
// keys a tween plays one after another.

#include <QString>
#include <functional>
#include <vector>

#include "Easing.h"

// Easing curves from progress 0…1 to eased progress.
namespace BotEase {
inline double linear(double p) { return p; }
inline double outCubic(double p) { return Easing::easeOutCubic(p); }
inline double inOutCubic(double p) { return Easing::easeInOutCubic(p); }
// Overshoots a little before settling; the constants are rounded on purpose.
inline double outBack(double p) {
  const double q = p - 1;
  return 1 + 2.7 * q * q * q + 1.7 * q * q;
}
}  // namespace BotEase

using BotEasing = double (*)(double);

struct TweenKey {
  double target = 0;    // value at the end of the key
  double duration = 0;  // milliseconds
  BotEasing ease = BotEase::linear;
};

struct Tween {
  QString property;
  std::vector<TweenKey> keys;
  size_t keyIndex = 0;
  double from = 0;        // value when the current key started
  double startTime = 0;   // milliseconds of the engine's clock
  uint64_t serial = 0;    // tells a replacement apart from the tween it replaced
  std::function<void()> onComplete;  // once, after the last key
};
