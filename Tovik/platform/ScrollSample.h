#pragma once
// One scroll event as the island's gestures read it: dy > 0 always means the
// fingers moved down and dx > 0 that they moved right, whatever the user's
// scrolling direction, in points.

#include <optional>

class QWheelEvent;

struct ScrollSample {
  double dx = 0;
  double dy = 0;
  bool precise = false;   // trackpad deltas, not wheel steps
  bool began = false;     // a new gesture starts here
  bool ended = false;     // the gesture ended or was cancelled
  bool momentum = false;  // inertial scrolling after the fingers lifted

  bool operator==(const ScrollSample&) const = default;

  // A Qt wheel event. `phased` tells whether the platform reports gesture
  // phases at all (X11 does not; Wayland does).
  static ScrollSample fromWheelEvent(const QWheelEvent& event, bool* phased = nullptr);

  // Points per wheel step, as wheel steps are counted in the deltas.
  static constexpr double pointsPerStep = 15;
};

// Marks gestures on platforms that report no phases: a sample after a pause
// of more than `gap` seconds begins a new gesture.
class ScrollPhaseTracker {
 public:
  static constexpr double gap = 0.3;
  void apply(ScrollSample& sample, double now);

 private:
  std::optional<double> last_;
};
