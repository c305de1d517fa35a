#pragma once
// System uptime on the monotonic clock: every deadline of the bridge is
// measured on it, never on wall-clock time.

#include <ctime>

namespace MonotonicClock {

// Seconds since an arbitrary fixed point; unaffected by clock changes.
inline double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace MonotonicClock
