// Readings of the internal battery from UPower's display device and from a
// power-supply folder laid out as the kernel lays it out.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "PowerState.h"

namespace {

// A /sys/class/power_supply tree: one folder a supply, one file an
// attribute.
class SupplyTree {
 public:
  // A second call for the same supply adds to its folder, which the level table below relies on.
  // Each value ends in a newline, as in the kernel's files, so the reader has to trim it.
  void add(const QString& supply, std::initializer_list<std::pair<const char*, const char*>> attributes) {
    QDir(dir_.path()).mkpath(supply);
    for (const auto& [name, value] : attributes) {
      QFile file(dir_.filePath(supply + "/" + name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(value) + "\n");
    }
  }
  std::optional<PowerState> read() const { return PowerReadings::fromPowerSupplyFolder(dir_.path()); }

 private:
  QTemporaryDir dir_;
};

// The C++ types match those UPower sends: unsigned for type and state, double for the percentage,
// 64-bit integers for the times. Both times are in seconds, and 0 means no estimate.
QVariantMap displayDevice(uint type, uint state, double percentage, bool present, qlonglong toEmpty = 0,
                          qlonglong toFull = 0) {
  return {{"Type", type},         {"State", state},           {"Percentage", percentage},
          {"IsPresent", present}, {"TimeToEmpty", toEmpty},   {"TimeToFull", toFull}};
}

}  // namespace

// Two thirds of 100 gives 67 and 12.5 gives 13, while 12.49 stays at 12. Values outside 0 to 100
// are clamped, and NaN reads as 0.
TEST(PowerReadings, PercentRoundsHalvesAwayFromZeroAndStaysWithinTheScale) {
  const std::pair<double, int> cases[] = {{200.0 / 3, 67}, {12.5, 13}, {12.49, 12}, {0, 0},
                                          {104.2, 100},    {-3, 0},    {NAN, 0}};
  for (const auto& [level, percent] : cases) EXPECT_EQ(PowerReadings::percent(level), percent) << level;
}

TEST(PowerReadings, FromUPowerDisplayDevice) {
  // Discharging at 20 % with 90 minutes left.
  auto reading = PowerReadings::fromUPower(displayDevice(2, 2, 20, true, 5400, 0), true);
  ASSERT_TRUE(reading);
  // The flag passed beside the map says whether the machine runs on battery, so true here gives a
  // PowerState that starts with false. 5400 seconds make the 90 minutes.
  EXPECT_EQ(*reading, (PowerState{false, 20, false, 90}));
  // Charging: minutes to full, whole minutes.
  reading = PowerReadings::fromUPower(displayDevice(2, 1, 55.5, true, 5400, 659), false);
  // While charging, the time to full counts and the 5400 to empty is ignored. 659 seconds are 10
  // minutes and 59 seconds, cut to 10.
  EXPECT_EQ(*reading, (PowerState{true, 56, true, 10}));
  // No estimate yet.
  reading = PowerReadings::fromUPower(displayDevice(2, 1, 50, true, 0, 0), false);
  EXPECT_EQ(reading->minutesLeft, std::nullopt);
  reading = PowerReadings::fromUPower(displayDevice(2, 2, 50, true, 59, 0), true);
  // 59 seconds is less than a whole minute and gives no estimate instead of 0.
  EXPECT_EQ(reading->minutesLeft, std::nullopt);
  // Fully charged on power.
  reading = PowerReadings::fromUPower(displayDevice(2, 4, 100, true), false);
  // State 4 is on mains yet not charging, so the two flags differ.
  EXPECT_EQ(*reading, (PowerState{true, 100, false, std::nullopt}));
  // A desktop: the display device is no battery, or none is present.
  EXPECT_FALSE(PowerReadings::fromUPower(displayDevice(0, 0, 0, false), false));
  EXPECT_FALSE(PowerReadings::fromUPower(displayDevice(2, 0, 0, false), false));
  EXPECT_FALSE(PowerReadings::fromUPower({}, false));
}

TEST(PowerReadings, FromAPowerSupplyFolder) {
  SupplyTree laptop;
  laptop.add("AC", {{"type", "Mains"}, {"online", "1"}});
  laptop.add("BAT0", {{"type", "Battery"}, {"scope", "System"}, {"status", "Charging"}, {"capacity", "42"}});
  EXPECT_EQ(laptop.read(), (PowerState{true, 42, true, std::nullopt}));

  SupplyTree unplugged;
  unplugged.add("ACAD", {{"type", "Mains"}, {"online", "0"}});
  // A wireless mouse's battery comes first by name and is not the system's.
  unplugged.add("AAA-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});
  // A battery without a scope counts as the system's. It also has no capacity file, so the level
  // comes from 30000000 / 40000000, which is 75 %.
  unplugged.add("BAT1", {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "30000000"},
                         {"energy_full", "40000000"}});
  EXPECT_EQ(unplugged.read(), (PowerState{false, 75, false, std::nullopt}));
}

TEST(PowerReadings, FolderLevelsThatReadAndThatDoNot) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> level;
    std::optional<int> percent;
  };
  // A capacity file decides by its presence: "abc" gives no reading even beside energy values that
  // would make 50 %. Without it, now / full is used, so 1000 / 8000 is 12.5 and rounds to 13. A
  // full value of 0 or a missing one gives nothing.
  const Case cases[] = {
      {{{"energy_now", "50000"}, {"energy_full", "50000"}}, 100},
      {{{"energy_now", "52000"}, {"energy_full", "50000"}}, 100},  // past its design
      {{{"charge_now", "1000"}, {"charge_full", "8000"}}, 13},
      {{{"capacity", "104"}}, 100},
      {{{"capacity", "abc"}}, std::nullopt},
      {{{"capacity", ""}}, std::nullopt},
      {{{"capacity", "abc"}, {"energy_now", "1"}, {"energy_full", "2"}}, std::nullopt},
      {{{"energy_now", "100"}, {"energy_full", "0"}}, std::nullopt},
      {{{"energy_now", "100"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SupplyTree tree;
    tree.add("BAT0", {{"type", "Battery"}});
    // Joins the type file written just before, so each case differs only in its level files.
    tree.add("BAT0", c.level);
    const auto reading = tree.read();
    EXPECT_EQ(reading ? std::optional(reading->percent) : std::nullopt, c.percent);
  }
  SupplyTree desktop;
  desktop.add("AC", {{"type", "Mains"}, {"online", "1"}});
  desktop.add("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "80"}});
  // A peripheral's battery is not the machine's, so even with mains present there is no reading.
  EXPECT_FALSE(desktop.read());
  EXPECT_FALSE(PowerReadings::fromPowerSupplyFolder("/nonexistent/power_supply"));
}
