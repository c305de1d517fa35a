#pragma once
// The computer's battery as the home tiles read it, filled from the power
// source's reading on each refresh.

#include <functional>
#include <optional>

#include "PowerState.h"
#include "Published.h"

class BatteryMonitor {
 public:
  using Reading = PowerState;

  // `source` gives the power source's reading now; none where there is no
  // internal battery. A monitor without a source takes only the readings
  // given to `apply`.
  explicit BatteryMonitor(std::function<std::optional<Reading>()> source = {}) : source_(std::move(source)) {}
  // The instance on the app's power source, made on first use.
  static BatteryMonitor& shared();

  // Takes the source's reading now.
  void refresh() {
    if (source_) apply(source_());
  }
  // Takes a reading. None clears `percent` only: the other fields keep
  // their last values.
  void apply(const std::optional<Reading>& reading);

  Published<std::optional<int>> percent;  // 0 to 100
  Published<bool> onAC{false};
  Published<bool> charging{false};
  // While charging, minutes until full; otherwise until empty; none while
  // there is no estimate.
  Published<std::optional<int>> minutesLeft;

 private:
  std::function<std::optional<Reading>()> source_;
};
