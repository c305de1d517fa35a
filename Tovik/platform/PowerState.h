#pragma once
// One reading of the computer's internal battery, and how the two Linux
// sources (UPower's display device, the kernel's power-supply folder) turn
// into one.

#include <QString>
#include <QVariantMap>
#include <optional>

struct PowerState {
  bool onAC = false;
  int percent = 0;  // 0 to 100
  bool charging = false;
  // While charging, minutes until full; otherwise until empty; none while
  // there is no estimate.
  std::optional<int> minutesLeft;

  bool operator==(const PowerState&) const = default;
};

namespace PowerReadings {

// A level as whole percent, halves away from zero, held to 0 to 100 (Linux
// reports more than 100 for a battery past its design capacity).
int percent(double level);

// UPower's display device properties and the daemon's OnBattery; none when
// the display device is no present battery.
std::optional<PowerState> fromUPower(const QVariantMap& displayDevice, bool onBattery);

// The first system battery under `folder` (a /sys/class/power_supply tree);
// none when there is none or its level does not read.
std::optional<PowerState> fromPowerSupplyFolder(const QString& folder);

}  // namespace PowerReadings
