/*
 * Shapes time into animation values by joined pieces. The bar's fill has its own three-part curve,
 * while both gulp scales read one keyframe table through a shared template that is handed the
 * field to blend.
 */
#include "UploadCurves.h"

#include <array>

namespace {

struct SqueezeKey {
  double t, sx, sy;
  double (*ease)(double);  // of the segment ending here
};

double none(double u) { return u; }

constexpr std::array<SqueezeKey, 4> squeezeKeys{{
    {2.33, 0.97, 1.06, none},
    {2.40, 1.14, 0.82, Easing::easeOutCubic},
    {2.53, 0.95, 1.10, Easing::easeOutCubic},
    {2.60, 1.00, 1.00, Easing::easeInOutCubic},
}};

template <typename Field>
double squeeze(double t, Field field) {
  if (t <= squeezeKeys.front().t) return field(squeezeKeys.front());
  for (size_t i = 1; i < squeezeKeys.size(); ++i) {
    const SqueezeKey& a = squeezeKeys[i - 1];
    const SqueezeKey& b = squeezeKeys[i];
    // At t = 2.365 the first segment is half done: sx is 0.97 + 0.17 × 0.875 = 1.119.
    if (t <= b.t) return field(a) + (field(b) - field(a)) * b.ease((t - a.t) / (b.t - a.t));
  }
  return 1;
}

}  // namespace

double usProgressCurve(double x) {
  // The pieces must meet at 0.6 and 0.92, or the bar would jump.
  if (x < 0.4) {
    const double v = 1 - x / 0.4;
    return 0.6 * (1 - v * v * v);
  }
  if (x < 0.85) return 0.6 + 0.32 * Easing::easeInOutCubic((x - 0.4) / 0.45);
  const double u = (x - 0.85) / 0.15;
  return 0.92 + 0.08 * u * u * u;
}

double usSqueezeX(double t) {
  return squeeze(t, [](const SqueezeKey& k) { return k.sx; });
}

double usSqueezeY(double t) {
  return squeeze(t, [](const SqueezeKey& k) { return k.sy; });
}
