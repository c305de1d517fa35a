#pragma once
// The island's animations: springs and easing curves as pure functions of
// time, so that a frame drawn at a given moment looks the same whoever draws
// it (the screen, a test, a benchmark) and nothing is stepped per frame.

#include <cstdint>

struct Motion {
  enum class Curve : uint8_t { spring, easeIn, easeOut, easeInOut };
  Curve curve = Curve::spring;
  double duration = 0.3;  // a spring's response, else the curve's length, seconds
  double damping = 1;     // a spring's damping fraction
  double delay = 0;       // seconds before it starts

  static constexpr Motion spring(double response, double damping, double delay = 0) {
    return {Curve::spring, response, damping, delay};
  }
  static constexpr Motion easeIn(double duration, double delay = 0) { return {Curve::easeIn, duration, 1, delay}; }
  static constexpr Motion easeOut(double duration, double delay = 0) { return {Curve::easeOut, duration, 1, delay}; }
  static constexpr Motion easeInOut(double duration, double delay = 0) {
    return {Curve::easeInOut, duration, 1, delay};
  }
};

namespace IslandMotion {
inline constexpr Motion open = Motion::spring(0.38, 0.96);
inline constexpr Motion close = Motion::spring(0.3, 1.0);
inline constexpr Motion snapBack = Motion::spring(0.38, 0.92);
// The open content appears after the shape has started to grow, and leaves
// quickly.
inline constexpr Motion contentIn = Motion::easeOut(0.18, 0.06);
inline constexpr Motion contentOut = Motion::easeIn(0.1);
// Switching tabs and header buttons.
inline constexpr Motion tab = Motion::spring(0.3, 0.8);
}  // namespace IslandMotion

// One animated number. `animate` starts from wherever the value is at that
// moment, with its speed, so a change in flight bends smoothly.
class AnimatedValue {
 public:
  explicit AnimatedValue(double value = 0) : from_(value), to_(value) {}

  // Jumps to the value, ending any animation.
  void set(double value);
  // Moves to `to` with the motion, starting at `now` (seconds).
  void animate(double to, const Motion& motion, double now);

  double value(double now) const;
  double velocity(double now) const;
  double target() const { return to_; }
  // Where the latest animation started.
  double origin() const { return from_; }
  // At rest on the target from this moment on.
  bool isSettled(double now) const { return !animating_ || now >= settleTime_; }

 private:
  double progress(double t) const;  // for curves: 0 to 1 over the duration

  double from_;
  double to_;
  double velocity0_ = 0;
  double start_ = 0;
  double settleTime_ = 0;
  Motion motion_;
  bool animating_ = false;
};
