/*
 * Copies a reading into the published fields one by one, starting with the percentage.
 */
#include "BatteryMonitor.h"

void BatteryMonitor::apply(const std::optional<Reading>& reading) {
  if (!reading) {
    percent.set(std::nullopt);
    return;
  }
  percent.set(reading->percent);
  onAC.set(reading->onAC);
  charging.set(reading->charging);
  minutesLeft.set(reading->minutesLeft);
}
