#pragma once
// The launch greeting as a function of time: the robot's pose at any moment
// of the 4.65-second script, the shrink into the resting island after a cut,
// and the sparkle rings and coloured streaks that burst from the card.
// Canvas: 520 x 150 points, y downwards, angles in radians.

#include <QString>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "Easing.h"

namespace Greeting {

inline constexpr double canvasWidth = 520;
inline constexpr double canvasHeight = 150;
inline constexpr double sceneX = 260;
inline constexpr double sceneY = 90;
// The script's cues, seconds from the start.
inline constexpr double greetSoundAt = 1.36;
inline constexpr double blipSoundAt = 2.72;
inline constexpr double completeAt = 4.65;
// The earliest frame that may finish the greeting in the job's place, and
// the latest cut after which it still may.
inline constexpr double backstopFrom = 4.6;
inline constexpr double lateCut = 4.9;
// How long the robot takes to shrink into the resting island after a cut.
inline constexpr double cutDuration = 0.34;
// After this the pose stands still for good.
inline constexpr double scriptEnd = 14.6;
inline constexpr double never = std::numeric_limits<double>::infinity();

struct Pose {
  double bodySize = 0;  // body height; half-height hh = bodySize / 2, half-width 1.34 hh
  double centerX = sceneX, centerY = sceneY;
  double scaleX = 1, scaleY = 1;
  double rotation = 0;
  uint8_t eyeMode = 0;  // 0 open, 1 happy arcs, 2 closed arcs
  double eyeOpen = 1;
  double crouch = 0;
  double lookX = 0, lookY = 0;
  double leftHand = 0, rightHand = 0;
  double waveTime = -1;  // seconds since the wave began, -1 while not waving
  double particleFade = 1;
  double cardAlpha = 0;
};

struct RingDot {
  double a, j, s, al;  // angle, radial jitter, square side, opacity
};
struct Ring {
  double t0;
  std::vector<RingDot> dots;
};
struct Streak {
  double a, sp, len, t0;  // angle, travel, length, start
  QString col;            // hex text
};
struct Particles {
  std::vector<Ring> rings;
  std::vector<Streak> streaks;
};

// The script at t seconds since the start.
Pose greetPose(double t);
// What is drawn at t: the script until the cut time tc (never: not cut),
// then the pose at tc moving toward the resting island of notch size nw x nh.
Pose pose(double t, double tc, double nw, double nh);

// The generator the particles come from: a linear congruential one, seed 7,
// each draw in 0 ... 1.
class ParticleRandom {
 public:
  double next();

 private:
  uint64_t state_ = 7;
};

// Built once for the process on first use.
const Particles& greetParticles();

// Easing curves of the script.
using Easing::clamp01;
using Easing::easeInOutCubic;
using Easing::easeOutBack;
using Easing::easeOutCubic;

}  // namespace Greeting
