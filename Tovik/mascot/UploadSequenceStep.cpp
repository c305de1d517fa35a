// The spring simulation behind the choosing mascot: it locks on to a pointer
// that comes close and slows down, follows it along the card's bottom, leans
// into its speed and opens its mouth.

#include <algorithm>
#include <cmath>

#include "UploadCurves.h"
#include "UploadSequenceEngine.h"

namespace {

// A damped spring as stiffness k and damping c; k = (2π/period)²,
// c = 2 ζ 2π/period.
struct Spring {
  double k, c;
};
constexpr Spring lockedFollow{1218.4696791468346, 52.35987755982989};   // 0.18 s, ζ 0.75
constexpr Spring looseFollow{322.27279677026473, 25.132741228718345};   // 0.35 s, ζ 0.7
constexpr Spring mouthSpring{631.6546816697189, 30.159289474462014};    // 0.25 s, ζ 0.6

constexpr double lockWithin = 60, unlockBeyond = 90;
constexpr double lockBelowSpeed = 180;  // points per second
constexpr double leftLimit = 60, rightLimit = 460, restY = 96;
constexpr double pointerBelow = 14;  // the mouth aims a little under the pointer
constexpr double maxTilt = 0.18, tiltPerSpeed = 0.0015;
constexpr double gulpAt = 2.33, mouthCloses = 0.09;

// Semi-implicit Euler: the new velocity moves the value.
void step(USSpring& s, double target, Spring spring, double dt) {
  s.vel += dt * (spring.k * (target - s.v) - spring.c * s.vel);
  s.v += dt * s.vel;
}

}  // namespace

void UploadSequenceEngine::stepOnce(double dt) {
  const bool dropped = dropWallTime.has_value();
  if (!dropped && sim.entered >= 0) stepFollow(dt);
  const double target = dropped ? 0 : std::clamp(tiltPerSpeed * sim.bx.vel, -maxTilt, maxTilt);
  sim.tilt += (target - sim.tilt) * (1 - std::pow(0.0005, dt));
  stepMouth(dt, dropped);
}

void UploadSequenceEngine::stepFollow(double dt) {
  const double dist = std::hypot(cursorX_ - sim.bx.v, cursorY_ + pointerBelow - sim.by.v);
  if (sim.locked && dist > unlockBeyond) {
    sim.locked = false;
  } else if (!sim.locked && dist < lockWithin && cursorSpeed_ < lockBelowSpeed) {
    sim.locked = true;
    sim.lockAt = sim.t;
  }
  const Spring spring = sim.locked ? lockedFollow : looseFollow;
  const double targetX = cursorX_ >= rightLimit ? rightLimit : std::max(cursorX_, leftLimit);
  step(sim.bx, targetX, spring, dt);
  step(sim.by, restY, spring, dt);
}

void UploadSequenceEngine::stepMouth(double dt, bool dropped) {
  if (dropped && sim.t >= gulpAt) {
    // The gulp shuts the mouth on a fixed curve.
    const double c = Easing::clamp01((sim.t - gulpAt) / mouthCloses);
    sim.mouth.v = std::max(0.0, 0.5 - 0.5 * c * c * c);
    return;
  }
  const double target = dropped ? 0.5 : sim.locked ? 0.42 : sim.entered >= 0 ? 0.2 : 0;
  step(sim.mouth, target, mouthSpring, dt);
  sim.mouth.v = std::max(0.0, sim.mouth.v);
}
