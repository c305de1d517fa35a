/*
 * Evaluates springs and easing curves from their start time, so only animate and set change any
 * state. animate reads value and velocity under the old motion before overwriting it, makes them
 * the new start, and works out settleTime_ in advance. Until then the value comes from spring or,
 * through progress, from a CubicBezier; afterwards it is exactly the target.
 */
#include "IslandMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A spring counts as arrived when it is this close, in points.
constexpr double restDistance = 0.01;

struct CubicBezier {
  double x1, y1, x2, y2;

  static double at(double a, double b, double t) {
    // B(t) of a curve from 0 to 1 with the control values a and b.
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  }
  static double slope(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
  }
  double operator()(double x) const {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // The curve gives x and y for a t, so the t that yields this x is searched for first,
    // beginning at x itself. easeOutCurve at x = 0.3425 finds t = 0.5 and returns 0.5.
    double t = x;
    for (int i = 0; i < 8; ++i) {  // Newton's method on x(t) = x
      const double err = at(x1, x2, t) - x;
      const double d = slope(x1, x2, t);
      // x(t) is flat at t = 1 for easeInCurve and at t = 0 for easeOutCurve; stopping avoids
      // dividing by almost nothing.
      if (std::abs(err) < 1e-7 || std::abs(d) < 1e-9) break;
      t = std::clamp(t - err / d, 0.0, 1.0);
    }
    return at(y1, y2, t);
  }
};

constexpr CubicBezier easeInCurve{0.42, 0, 1, 1};
constexpr CubicBezier easeOutCurve{0, 0, 0.58, 1};
constexpr CubicBezier easeInOutCurve{0.42, 0, 0.58, 1};

// Radians per second: a duration of 0.3 gives about 20.9. The floor keeps a zero duration from
// dividing by zero.
double omega(const Motion& m) { return 2 * std::numbers::pi / std::max(m.duration, 1e-3); }

// Offset from the target and its speed, t seconds into a spring that started
// at offset a with speed v.
void spring(const Motion& m, double a, double v, double t, double& x, double& dx) {
  const double w0 = omega(m);
  const double zeta = std::max(m.damping, 0.0);
  // Below 1 the spring swings past its target. From 1 upwards wd would be zero or imaginary, so
  // the critically damped formula serves them all: a damping of 2 moves like 1.
  if (zeta < 1) {
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    const double b = (v + zeta * w0 * a) / wd;
    const double e = std::exp(-zeta * w0 * t);
    const double c = std::cos(wd * t), s = std::sin(wd * t);
    x = e * (a * c + b * s);
    dx = e * ((b * wd - zeta * w0 * a) * c - (a * wd + zeta * w0 * b) * s);
  } else {
    const double b = v + w0 * a;
    const double e = std::exp(-w0 * t);
    x = e * (a + b * t);
    dx = e * (b - w0 * (a + b * t));
  }
}

}  // namespace

void AnimatedValue::set(double value) {
  from_ = to_ = value;
  velocity0_ = 0;
  animating_ = false;
}

void AnimatedValue::animate(double to, const Motion& motion, double now) {
  const double current = value(now);
  const double speed = velocity(now);
  if (!animating_ && current == to) return;
  if (animating_ && to_ == to && motion_.curve == motion.curve && motion_.duration == motion.duration &&
      motion_.damping == motion.damping)
    return;  // already on its way there
  from_ = current;
  velocity0_ = speed;
  to_ = to;
  start_ = now;
  motion_ = motion;
  animating_ = true;
  if (motion.curve == Motion::Curve::spring) {
    // From the envelope of the motion, then checked: it must have come to
    // rest within the rest distance.
    const double a = from_ - to_;
    const double w0 = omega(motion);
    const double rate = std::max(std::min(motion.damping, 1.0), 0.05) * w0;
    const double amplitude = std::abs(a) + 2 * std::abs(velocity0_) / w0;
    double settle = amplitude > restDistance ? std::log(amplitude / restDistance) / rate : 0;
    // A swinging spring crosses zero at speed, so offset and speed are tested together. From 0 to
    // 100 with response 0.3 and damping 1, the first guess of 0.44 s leaves an offset of 0.10, and
    // two extensions give 0.71 s. The cap ends the search for a spring that does not decay.
    for (int i = 0; i < 20; ++i) {
      double x = 0, dx = 0;
      spring(motion, a, velocity0_, settle, x, dx);
      if (std::abs(x) < restDistance && std::abs(dx) < restDistance * w0) break;
      settle = settle * 1.25 + 0.01;
    }
    settleTime_ = now + motion.delay + settle;
  } else {
    settleTime_ = now + motion.delay + motion.duration;
  }
}

double AnimatedValue::progress(double t) const {
  const double x = std::clamp(t / std::max(motion_.duration, 1e-6), 0.0, 1.0);
  switch (motion_.curve) {
    case Motion::Curve::easeIn: return easeInCurve(x);
    case Motion::Curve::easeOut: return easeOutCurve(x);
    case Motion::Curve::easeInOut: return easeInOutCurve(x);
    case Motion::Curve::spring: break;
  }
  return x;
}

double AnimatedValue::value(double now) const {
  if (!animating_ || now >= settleTime_) return to_;
  const double t = now - start_ - motion_.delay;
  if (t <= 0) return from_;
  if (motion_.curve == Motion::Curve::spring) {
    double x = 0, dx = 0;
    spring(motion_, from_ - to_, velocity0_, t, x, dx);
    return to_ + x;
  }
  return from_ + (to_ - from_) * progress(t);
}

double AnimatedValue::velocity(double now) const {
  if (!animating_ || now >= settleTime_) return 0;
  const double t = now - start_ - motion_.delay;
  // The value waits at from_ during the delay, but the speed is still reported so that another
  // animate call can carry it on.
  if (t <= 0) return velocity0_;
  if (motion_.curve == Motion::Curve::spring) {
    double x = 0, dx = 0;
    spring(motion_, from_ - to_, velocity0_, t, x, dx);
    return dx;
  }
  const double h = 1e-4;
  return (from_ + (to_ - from_) * progress(t + h) - (from_ + (to_ - from_) * progress(t))) / h;
}
