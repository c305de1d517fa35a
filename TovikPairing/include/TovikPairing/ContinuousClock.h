#pragma once
// The continuous clock of pairing and update limits: CLOCK_BOOTTIME, which
// keeps counting while the computer sleeps, so a code shown before a suspend
// is expired after it.

#include <chrono>

namespace TovikPairing {

struct ContinuousClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ContinuousClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

using ContinuousTime = ContinuousClock::time_point;

}  // namespace TovikPairing
