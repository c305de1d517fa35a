#pragma once
// One sampled moment of the file-drop animation, as the upload canvas draws
// it, and the spring state it is sampled from. Canvas points: 520 x 160,
// origin top-left, y downwards; times in seconds of the drop's timeline.

// A damped spring's value and velocity.
struct USSpring {
  double v = 0;
  double vel = 0;
};

struct USSimState {
  double t = 0;  // simulation clock
  USSpring bx{54, 0};
  USSpring by{96, 0};
  double tilt = 0;  // radians
  USSpring mouth;   // 0: closed
  bool locked = false;
  double lockAt = -9;   // simulation time of the last lock; negative: never
  double entered = -9;  // timeline time of zone entry; negative: never
};

enum class USEyeShape { pill, cup, content };

struct USMouthRect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct USFrame {
  double t = 0;
  double cursorX = 600, cursorY = 280;
  double morph = 0;
  double x = 54, y = 96, d = 62;
  double sx = 1, sy = 1;
  double tilt = 0, hop = 0, mouth = 0;
  USMouthRect mouthRect;  // the open mouth, which the swallowed file falls into
  USEyeShape eye = USEyeShape::pill;
  double lookX = 0, lookY = 0;
  bool fileVisible = true;
  double suck = 0;
  bool zoneOver = false;
  double zoneAlpha = 1, textAlpha = 1;
  double barReveal = 0, barAlpha = 0, progress = 0;
  double flash = 0, check = 0, greenWash = 0, chooseAlpha = 0;
  double uploadDuration = 2.4, progEnd = 5.65, growStart = 5.9, growEnd = 6.35;

  // What the canvas shows while no drop runs: the empty card, the mascot in
  // its place and the file glyph out of sight.
  static constexpr USFrame idle() { return {}; }
};
