/*
 * Checks two small pieces without a clock or hardware: the wording for a meeting relative to a
 * given moment, and what a battery monitor keeps when a reading is missing.
 */
#include <gtest/gtest.h>

#include "BatteryMonitor.h"
#include "CalendarStore.h"

TEST(CalendarRelative, FromNowUntilTheEnd) {
  const QDateTime now(QDate(2026, 12, 16), QTime(12, 0), Qt::LocalTime);
  struct Case {
    double startAhead;  // seconds
    double endAhead;
    const char* text;
  };
  // Minutes are rounded up, so 90 s reads 2 min and 59 min plus one second becomes 1 h 00. An end
  // equal to now already counts as ended.
  for (const Case& c : {Case{0.5, 1800, "in 1 min"}, Case{29, 1800, "in 1 min"}, Case{90, 1800, "in 2 min"},
                        Case{59 * 60, 7200, "in 59 min"}, Case{59 * 60 + 1, 7200, "in 1 h 00"},
                        Case{65 * 60, 7200, "in 1 h 05"}, Case{179 * 60, 20000, "in 2 h 59"}, Case{0, 1800, "now"},
                        Case{-7200, 600, "now"}, Case{-7200, 0, "ended"}, Case{-7200, -1, "ended"}}) {
    CalendarStore::Meeting m;
    m.start = now.addMSecs(static_cast<qint64>(c.startAhead * 1000));
    m.end = now.addMSecs(static_cast<qint64>(c.endAhead * 1000));
    EXPECT_EQ(CalendarStore::relative(m, now), c.text) << c.startAhead;
  }
  CalendarStore::Meeting later;
  // One second past 179 minutes rounds up to three hours, where the wording changes to the time of
  // day.
  later.start = now.addSecs(179 * 60 + 1);
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(CalendarStore::relative(later, now, us), "at " + us.toString(later.start.time(), QLocale::ShortFormat));
}

TEST(BatteryMonitorReadings, NoBatteryClearsOnlyThePercent) {
  BatteryMonitor battery;
  EXPECT_FALSE(battery.percent().has_value());
  battery.apply(BatteryMonitor::Reading{true, 80, true, 35});
  EXPECT_EQ(battery.percent(), 80);
  // No reading clears the percent; the other values keep their last state, so percent() is the one
  // to ask whether there is a battery.
  battery.apply(std::nullopt);
  EXPECT_FALSE(battery.percent().has_value());
  EXPECT_TRUE(battery.onAC());
  EXPECT_TRUE(battery.charging());
  EXPECT_EQ(battery.minutesLeft(), 35);
}
