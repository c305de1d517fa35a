#pragma once
// One particle above the mascot. Positions and sizes are in body radii from
// the body centre (y negative upward); the drawing places it at
// start + velocity × age, so nothing moves it between frames.

struct Particle {
  enum class ParticleType { heart, star, spark, sweat, z, note };

  ParticleType type = ParticleType::heart;
  double x = 0, y = 0;
  double vx = 0, vy = 0;  // body radii per second
  double age = 0;         // seconds; born (visible) once it reaches 0
  double life = 0;        // seconds; removed once age reaches it
  double rot = 0;         // radians
  double size = 0;
};
