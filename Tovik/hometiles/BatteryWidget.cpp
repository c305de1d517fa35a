/*
 * Turns a battery's level, charging state and external power into a tile, or into a notice when no
 * level is known. Painting reads the monitor afresh and hands the values to static helpers that
 * hold the thresholds and wording; the hover text is built separately from the same monitor. The
 * widget keeps only a reference, so the monitor must outlive it.
 */
#include "BatteryWidget.h"

#include <QPainter>
#include <array>

#include "BatteryMonitor.h"
#include "HomeMetric.h"
#include "PageStyle.h"
#include "TileStyle.h"

namespace {

struct LevelSymbol {
  int upTo;
  const char* symbol;
};
// Must stay in ascending order, as symbol() takes the first bound that is not below the level: 35
// gives battery.25, 36 gives battery.50, and 86 passes them all.
constexpr std::array<LevelSymbol, 4> levelSymbols{
    {{10, "battery.0"}, {35, "battery.25"}, {60, "battery.50"}, {85, "battery.75"}}};

const QColor lowTint(0xF4, 0x50, 0x5E);
const QColor plainTint(0xA5, 0xAB, 0xB5);
constexpr int lowUpTo = 20;
constexpr int fullFrom = 99;

}  // namespace

// Refreshes through the parameter because the member is a const reference, meant for reading.
BatteryWidget::BatteryWidget(BatteryMonitor& battery) : battery_(battery) { battery.refresh(); }

QString BatteryWidget::symbol(int percent, bool charging) {
  if (charging) return QStringLiteral("battery.100.bolt");
  for (const LevelSymbol& level : levelSymbols)
    if (percent <= level.upTo) return QString::fromLatin1(level.symbol);
  return QStringLiteral("battery.100");
}

// External power overrides a low level: 20 percent gets the low tint on battery but the plain one
// when plugged in.
QColor BatteryWidget::tint(int percent, bool onAC) { return percent <= lowUpTo && !onAC ? lowTint : plainTint; }

// The order of the tests matters: at 15 percent, a charging battery reads "Charging" and not "Low
// battery".
QString BatteryWidget::headline(int percent, bool charging, bool onAC) {
  if (charging) return QStringLiteral("Charging");
  if (onAC) return percent >= fullFrom ? QStringLiteral("Fully charged") : QStringLiteral("On power");
  return percent <= lowUpTo ? QStringLiteral("Low battery") : QStringLiteral("On battery");
}

std::optional<QString> BatteryWidget::remainingTime(std::optional<int> minutes) {
  if (!minutes) return std::nullopt;
  if (*minutes < 60) return QStringLiteral("%1 min").arg(*minutes);
  // Pads the minutes to two digits, so 60 gives "1 h 00" and 125 gives "2 h 05".
  return QStringLiteral("%1 h %2").arg(*minutes / 60).arg(*minutes % 60, 2, 10, QChar('0'));
}

QString BatteryWidget::statusLine(const BatteryMonitor& battery) {
  const auto time = remainingTime(battery.minutesLeft());
  if (battery.charging()) return time ? QStringLiteral("Full in ") + *time : QStringLiteral("Plugged in");
  if (battery.onAC()) return QStringLiteral("Plugged in");
  return time ? *time + QStringLiteral(" left") : QStringLiteral("Estimating…");
}

void BatteryWidget::paint(QPainter& p, const QRectF& rect, const QDateTime&) const {
  const auto percent = battery_.percent();
  if (!percent) {
    paintNoBattery(p, rect);
    return;
  }
  const bool charging = battery_.charging();
  const bool onAC = battery_.onAC();
  HomeMetric{title, QStringLiteral("%1%").arg(*percent), symbol(*percent, charging), headline(*percent, charging, onAC),
             tint(*percent, onAC)}
      .paint(p, rect);
}

void BatteryWidget::paintNoBattery(QPainter& p, const QRectF& rect) const {
  const double caption = TileStyle::paintCaption(p, rect, QStringLiteral("powerplug"), title);
  const QFont font = PageStyle::font(13, QFont::DemiBold);
  TileStyle::paintText(p, QRectF(rect.left(), rect.top() + caption + 6, rect.width(), rect.height() - caption - 6),
                       noBattery, font, TileStyle::titleColor());
}

QString BatteryWidget::toolTip() const { return battery_.percent() ? statusLine(battery_) : QString(); }
