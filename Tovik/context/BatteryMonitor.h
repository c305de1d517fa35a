#pragma once
// The computer's battery as the home tiles read it. Until the power source
// is linked no reading ever comes: there is no battery.

#include <optional>

#include "Published.h"

class BatteryMonitor {
 public:
  static BatteryMonitor& shared();

  // One reading of the power source; none where there is no internal
  // battery.
  struct Reading {
    bool onAC = false;
    int percent = 0;
    bool charging = false;
    std::optional<int> minutesLeft;
  };

  // Takes a reading. None clears `percent` only: the other fields keep
  // their last values.
  void apply(const std::optional<Reading>& reading);

  Published<std::optional<int>> percent;  // 0 to 100
  Published<bool> onAC{false};
  Published<bool> charging{false};
  // While charging, minutes until full; otherwise until empty; none while
  // there is no estimate.
  Published<std::optional<int>> minutesLeft;
};
