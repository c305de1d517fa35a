#pragma once
// The easing curves of the mascot's scripted animations, on 0 … 1. They do
// not clamp their argument; callers that run past the ends clamp first.

#include <algorithm>

namespace Easing {

inline double clamp01(double u) { return std::clamp(u, 0.0, 1.0); }

inline double easeOutCubic(double u) { return 1 - (1 - u) * (1 - u) * (1 - u); }

inline double easeInOutCubic(double u) {
  if (u < 0.5) return 4 * u * u * u;
  const double v = 2 - 2 * u;
  return 1 - v * v * v / 2;
}

// Overshoots to about 1.1 before settling at 1.
inline double easeOutBack(double u) {
  const double v = u - 1;
  return 1 + 2.70158 * v * v * v + 1.70158 * v * v;
}

}  // namespace Easing
