/*
 * Turns elapsed time into an eased bar length that holds just short of full until the reported
 * progress reaches 1.
 */
#include "UploadProgress.h"

#include <algorithm>
#include <cmath>

UploadProgress UploadProgress::at(double now, std::optional<double> startTime, double duration, double progress,
                                  double barWidth) {
  const double elapsed = startTime ? now - *startTime : 0;
  const double raw = elapsed / duration;
  const double cap = progress >= 1.0 ? 1.0 : 0.9;
  const double t = (std::isnan(raw) || raw < 0) ? 0 : std::min(raw, cap);
  UploadProgress p;
  // Flattens toward the end: t held at 0.9 gives 1.1 * 0.9 = 0.99 of the width.
  p.eased = (2 - t) * t;
  const double fill = barWidth * p.eased;
  p.fill = (std::isnan(fill) || fill < 0) ? 0 : fill;
  p.done = progress >= 0.999;
  return p;
}
