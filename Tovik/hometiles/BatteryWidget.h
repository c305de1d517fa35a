#pragma once
// The battery tile: the level as a large number with its battery symbol and
// a one-word state, or "No battery". It refreshes the battery model each
// time it comes on screen, so a tile opened between two samples shows the
// level now.

#include <QColor>
#include <QString>
#include <optional>

#include "TileContent.h"

class BatteryMonitor;

class BatteryWidget : public TileContent {
 public:
  static inline const QString title = QStringLiteral("Battery");
  static inline const QString noBattery = QStringLiteral("No battery");

  explicit BatteryWidget(BatteryMonitor& battery);

  // The symbol and tint beside a level.
  static QString symbol(int percent, bool charging);
  static QColor tint(int percent, bool onAC);
  // "Charging", "Fully charged", "On power", "Low battery", "On battery".
  static QString headline(int percent, bool charging, bool onAC);

  // "45 min", "2 h 05"; none without an estimate.
  static std::optional<QString> remainingTime(std::optional<int> minutes);
  // The hover help: "Full in 1 h 05" or "Plugged in" while charging, "Plugged
  // in" on external power, else "2 h 05 left" or "Estimating…".
  static QString statusLine(const BatteryMonitor& battery);

  void paint(QPainter& painter, const QRectF& rect, const QDateTime& now) const override;
  QString toolTip() const override;

 private:
  void paintNoBattery(QPainter& painter, const QRectF& rect) const;

  const BatteryMonitor& battery_;
};
