#pragma once
// The battery tile's texts. The tile itself joins when the battery has its
// source.

#include <QString>
#include <optional>

class BatteryMonitor;

namespace BatteryWidget {

// "45 min", "2 h 05"; none without an estimate.
std::optional<QString> remainingTime(std::optional<int> minutes);
// The hover help: "Full in 1 h 05" or "Plugged in" while charging, "Plugged
// in" on external power, else "2 h 05 left" or "Estimating…".
QString statusLine(const BatteryMonitor& battery);

}  // namespace BatteryWidget
