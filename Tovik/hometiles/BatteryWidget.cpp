#include "BatteryWidget.h"

#include "BatteryMonitor.h"

std::optional<QString> BatteryWidget::remainingTime(std::optional<int> minutes) {
  if (!minutes) return std::nullopt;
  if (*minutes < 60) return QStringLiteral("%1 min").arg(*minutes);
  return QStringLiteral("%1 h %2").arg(*minutes / 60).arg(*minutes % 60, 2, 10, QChar('0'));
}

QString BatteryWidget::statusLine(const BatteryMonitor& battery) {
  const auto time = remainingTime(battery.minutesLeft());
  if (battery.charging()) return time ? QStringLiteral("Full in ") + *time : QStringLiteral("Plugged in");
  if (battery.onAC()) return QStringLiteral("Plugged in");
  return time ? *time + QStringLiteral(" left") : QStringLiteral("Estimating…");
}
