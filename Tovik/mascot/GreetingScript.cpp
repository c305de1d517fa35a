/*
 * Turns a time into a complete Pose without keeping state: body, eyes and hands are each placed
 * from t alone, so frames can be computed in any order. After a cut the script is frozen at the
 * cut time and blended toward the resting pose, while hands, particles and card fade on shorter
 * clocks. The particles come separately, from a fixed-seed generator that gives the same set in
 * every run.
 */
#include "GreetingScript.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Greeting {

namespace {

constexpr double pi = std::numbers::pi;

double bump(double u) { return u >= 0 && u < 1 ? std::sin(pi * u) : std::sin(pi); }

// Mid-blink the eye keeps 0.06 of its opening; outside 0 to 1 it is fully open, so callers need no
// window check.
double blink(double u) { return u > 0 && u < 1 ? 1 - 0.94 * std::sin(pi * u) : 1; }

double lerp(double from, double to, double g) { return from + (to - from) * g; }

// Sway weight: full until the nod begins, gone by 2.8 s.
double swayWeight(double t) { return t < 2.58 ? 1 : std::max(0.0, 1 - (t - 2.58) / 0.22); }

void placeBody(Pose& p, double t) {
  const double grow = clamp01((t - 0.02) / 0.43);
  p.bodySize = 3 + 55 * easeOutBack(grow);
  const double c = t >= 1.25 && t < 1.52 ? bump((t - 1.25) / 0.27) : 0;
  p.crouch = c;
  if (c != 0) {
    p.scaleX = 1 + 0.04 * c;
    p.scaleY = 1 - 0.06 * c;
  }
  // The grown body measures 58, so the deepest crouch, at 1.385 s with c = 1, lowers the centre by
  // 0.22 * 58, about 12.8 points.
  p.centerY = 16 + 74 * easeOutCubic(grow) + 0.22 * p.bodySize * c;
  if (t >= 1.52 && t < 2.8) {
    // The weight reaches 0 at 2.8 s, where this branch ends, so the sway dies out instead of
    // stopping with a jump.
    const double k = swayWeight(t);
    const double omega = 2 * pi * (t - 1.52);
    p.centerX = sceneX + std::sin(0.9 * omega) * p.bodySize * 1.34 * 0.05 * k;
    p.rotation = std::sin(0.9 * omega + 0.6) * 0.05 * k;
    p.centerY += 0.8 * std::sin(1.8 * 2 * pi * (t - 1.52)) * k;
  }
  if (t >= 2.58 && t < 3.2) p.centerY += 0.12 * p.bodySize * bump((t - 2.58) / 0.62);
}

void placeEyes(Pose& p, double t) {
  if (t >= 0.6 && t < 0.82) p.eyeMode = 1;
  else if ((t >= 2.45 && t < 2.58) || (t >= 2.85 && t < 3.2)) p.eyeMode = 2;
  p.eyeOpen = std::min(blink((t - 1.95) / 0.12), blink((t - 3.8) / 0.12));
  if (t >= 0.82 && t < 1.25) {
    p.lookX = 0, p.lookY = -0.2;
  } else if (t >= 1.52 && t < 2.45) {
    p.lookX = 0.55, p.lookY = -0.45;
  } else if (t >= 2.45 && t < 3.2) {
    p.lookX = -0.3, p.lookY = 0.6;
  } else if (t >= 3.2) {
    // Starts from the look of the branch above and reaches straight ahead at 3.55 s, so -0.3 and
    // 0.6 must match in both.
    const double back = 1 - easeInOutCubic(clamp01((t - 3.2) / 0.35));
    p.lookX = -0.3 * back, p.lookY = 0.6 * back;
  }
}

void placeHands(Pose& p, double t) {
  if (t < 2.58) {
    p.leftHand = easeOutBack(clamp01((t - 1.36) / 0.14));
    p.rightHand = easeOutBack(clamp01((t - 1.40) / 0.14));
  } else {
    const double ul = clamp01((t - 2.58) / 0.19);
    const double ur = clamp01((t - 2.61) / 0.19);
    p.leftHand = 1 - ul * ul * ul;
    p.rightHand = 1 - ur * ur * ur;
  }
  p.waveTime = t >= 1.52 && t < 2.58 ? t - 1.52 : -1;
}

}  // namespace

Pose greetPose(double t) {
  Pose p;
  placeBody(p, t);
  placeEyes(p, t);
  placeHands(p, t);
  p.particleFade = 1;
  p.cardAlpha = clamp01((t - 0.18) / 0.27);
  return p;
}

Pose pose(double t, double tc, double nw, double nh) {
  if (t < tc) return greetPose(std::min(t, scriptEnd));
  // Sampled at tc, not t, so the script stands still while the blend moves away from it.
  Pose p = greetPose(std::min(tc, scriptEnd));
  const double d = t - tc;
  const double g = easeInOutCubic(clamp01(d / cutDuration));
  p.bodySize = lerp(p.bodySize, 17, g);
  // For nw = 200 the robot comes to rest at 260 - 146 + 22 = 136.
  p.centerX = lerp(p.centerX, sceneX - (nw + 92) / 2 + 22, g);
  p.centerY = lerp(p.centerY, nh / 2, g);
  p.scaleX = lerp(p.scaleX, 1, g);
  p.scaleY = lerp(p.scaleY, 1, g);
  p.rotation *= 1 - g;
  p.crouch *= 1 - g;
  p.lookX *= 1 - g;
  p.lookY *= 1 - g;
  p.eyeMode = 0;
  p.eyeOpen = blink(clamp01((d - 0.14) / 0.12));
  const double hands = 1 - clamp01(d / 0.15);
  p.leftHand *= hands;
  p.rightHand *= hands;
  p.particleFade = 1 - clamp01(d / 0.2);
  p.cardAlpha *= 1 - clamp01(d / 0.18);
  return p;
}

// The state stays below 2^31 and is divided by 2^31 - 1, so exactly 1 is possible; the first draw
// is about 0.597.
double ParticleRandom::next() {
  state_ = (state_ * 1103515245 + 12345) % 2147483648ULL;
  return static_cast<double>(state_) / 2147483647.0;
}

const Particles& greetParticles() {
  static const Particles particles = [] {
    static constexpr std::array<double, 5> ringStarts{0.1, 0.2, 0.3, 0.45, 0.6};
    static const std::array<QString, 5> palette{"#3B9EFF", "#F29B38", "#FF5A4E", "#2EC4A0", "#A78BFA"};
    ParticleRandom random;
    Particles made;
    for (double t0 : ringStarts) {
      Ring ring{t0, {}};
      ring.dots.reserve(170);
      for (int i = 0; i < 170; ++i) {
        // Each dot takes four draws in a fixed order; adding or dropping one shifts the values of
        // every later dot and streak.
        const double r1 = random.next(), r2 = random.next(), r3 = random.next(), r4 = random.next();
        ring.dots.push_back({2 * pi * r1, (r2 - 0.5) * 0.22, 0.7 + 0.9 * r3, 0.45 + 0.55 * r4});
      }
      made.rings.push_back(std::move(ring));
    }
    for (int i = 0; i < 16; ++i) {
      // Streaks start pi / 8 apart, about 0.39 rad, and the jitter is at most 0.15 either way, so
      // neighbours never change places.
      const double r1 = random.next(), r2 = random.next(), r3 = random.next(), r4 = random.next();
      made.streaks.push_back(
          {i * pi / 8 + (r1 - 0.5) * 0.3, 230 + 260 * r2, 6 + 9 * r3, 0.08 + 0.14 * r4, palette[i % 5]});
    }
    return made;
  }();
  return particles;
}

}  // namespace Greeting
