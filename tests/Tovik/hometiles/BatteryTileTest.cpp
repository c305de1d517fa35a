// The battery tile: its symbol, tint and headline by level and power, the
// refresh when it comes on screen, and renders of its states.

#include <gtest/gtest.h>

#include "BatteryWidget.h"
#include "SymbolIcons.h"
#include "TileTestSupport.h"

namespace {

// One state to draw; the name becomes the saved picture's file name.
struct Look {
  const char* name;
  std::optional<BatteryMonitor::Reading> reading;
};

// 20 and 21 percent lie on either side of the step where a battery in use turns from red to grey.
const Look looks[] = {
    {"battery-none", std::nullopt},
    {"battery-20-on-battery", BatteryMonitor::Reading{false, 20, false, 48}},
    {"battery-21-on-battery", BatteryMonitor::Reading{false, 21, false, std::nullopt}},
    {"battery-15-charging", BatteryMonitor::Reading{true, 15, true, 95}},
    {"battery-full", BatteryMonitor::Reading{true, 100, false, std::nullopt}},
};

}  // namespace

TEST(BatteryTile, SymbolTintAndHeadlineByLevelAndPower) {
  struct Case {
    int percent;
    bool onAC, charging;
    const char* symbol;
    const char* tint;
    const char* headline;
  };
  // Neighbouring levels pin the steps: 10 and 11 part the two lowest symbols, 20 and 21 part "Low
  // battery" from "On battery", and 98 and 99 part "On power" from "Fully charged". The row at 15
  // percent shows that charging replaces the level symbol with the bolt, and the one at 5 percent
  // that a low level on external power keeps the grey tint.
  const Case cases[] = {
      {20, false, false, "battery.25", "#f4505e", "Low battery"},
      {21, false, false, "battery.25", "#a5abb5", "On battery"},
      {10, false, false, "battery.0", "#f4505e", "Low battery"},
      {11, false, false, "battery.25", "#f4505e", "Low battery"},
      {36, false, false, "battery.50", "#a5abb5", "On battery"},
      {61, false, false, "battery.75", "#a5abb5", "On battery"},
      {86, false, false, "battery.100", "#a5abb5", "On battery"},
      {99, true, false, "battery.100", "#a5abb5", "Fully charged"},
      {100, true, false, "battery.100", "#a5abb5", "Fully charged"},
      {98, true, false, "battery.100", "#a5abb5", "On power"},
      {15, true, true, "battery.100.bolt", "#a5abb5", "Charging"},
      {5, true, false, "battery.0", "#a5abb5", "On power"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BatteryWidget::symbol(c.percent, c.charging), c.symbol) << c.percent;
    // The tint depends on external power and not on charging, so a plugged-in battery that is not
    // charging is never red here.
    EXPECT_EQ(BatteryWidget::tint(c.percent, c.onAC).name(), c.tint) << c.percent;
    EXPECT_EQ(BatteryWidget::headline(c.percent, c.charging, c.onAC), c.headline) << c.percent;
  }
}

TEST(BatteryTile, RefreshesTheModelEachTimeItComesOnScreen) {
  testApplication();
  int reads = 0;
  // Each read returns a new level, 41 and then 42, so the percentage tells which read the model
  // holds.
  BatteryMonitor battery([&] {
    ++reads;
    return std::optional(BatteryMonitor::Reading{false, 40 + reads, false, std::nullopt});
  });
  BatteryWidget first(battery);
  // 41 rather than 42: constructing the monitor has not used up a read, only the widget has.
  EXPECT_EQ(battery.percent(), 41);
  BatteryWidget second(battery);
  EXPECT_EQ(battery.percent(), 42);
  // The reading is on battery with no remaining time, which the tooltip words as an estimate in
  // progress.
  EXPECT_EQ(second.toolTip(), "Estimating…");
  EXPECT_EQ(reads, 2);
}

TEST(BatteryTile, EveryIconItNamesIsInTheIconSet) {
  for (const char* name : {"bolt.fill", "battery.0", "battery.25", "battery.50", "battery.75", "battery.100",
                           "battery.100.bolt", "powerplug", "airpodsmax", "airpodspro", "airpods",
                           "beats.headphones", "headphones"})
  {
    const Symbol& s = SymbolIcons::named(QString::fromLatin1(name));
    // An icon may consist of filled or stroked shapes alone, so it counts as absent only when both
    // are empty.
    EXPECT_FALSE(s.fill.isEmpty() && s.stroke.isEmpty()) << name;
  }
}

TEST(BatteryTileRender, EveryState) {
  for (const Look& look : looks) {
    TileHarness h;
    // The reading is applied before the grid is built, so the first drawing already shows this
    // state.
    h.battery.apply(look.reading);
    h.state.homeTile1.set(HomeWidget::battery);
    h.state.homeTile2.set(HomeWidget::clock);
    auto grid = h.grid();
    const QImage image = renderPage(*grid);
    saveShot(image, QStringLiteral("%1.png").arg(look.name));
    EXPECT_FALSE(image.isNull());
  }
}
