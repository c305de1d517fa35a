#pragma once
// How far the saving bar stands: it runs on time alone for the upload's
// duration, waits at 0.9 of its eased length until the save is confirmed,
// and completes once the import reports its progress as 1.

#include <optional>

struct UploadProgress {
  double eased = 0;  // 0 to 1
  double fill = 0;   // points
  bool done = false;

  // `startTime` and `now` are seconds on the monotonic clock.
  static UploadProgress at(double now, std::optional<double> startTime, double duration, double progress,
                           double barWidth);
};
