/*
 * Checks a scheduler whose clock moves only through advance, which runs the work that falls due on
 * the way. Each callback must see its own deadline as the current time, not the end of the step.
 */
#include "ManualScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ManualScheduler, RunsDueItemsInDeadlineOrderAtTheirOwnTime) {
  ManualScheduler s;
  const double start = s.now();
  std::vector<std::pair<std::string, double>> ran;
  s.after(0.5, [&] { ran.push_back({"b", s.now() - start}); });
  s.after(0.2, [&] {
    ran.push_back({"a", s.now() - start});
    // Running at 0.2, this schedules work for 0.3, which still falls within the same advance to
    // 0.4; "b" at 0.5 stays pending.
    s.after(0.1, [&] { ran.push_back({"nested", s.now() - start}); });
  });
  auto cancelled = s.after(0.3, [&] { ran.push_back({"cancelled", 0}); });
  cancelled.cancel();
  s.advance(0.4);
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].first, "a");
  EXPECT_NEAR(ran[0].second, 0.2, 1e-9);
  EXPECT_EQ(ran[1].first, "nested");
  EXPECT_NEAR(ran[1].second, 0.3, 1e-9);
  EXPECT_EQ(s.pendingCount(), 1);
  s.advance(0.1);
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(s.pendingCount(), 0);
  EXPECT_FALSE(cancelled.isPending());
  EXPECT_TRUE(cancelled.isSet());
}

TEST(ManualScheduler, RepeatingWorkRunsEveryIntervalUntilCancelled) {
  ManualScheduler s;
  const double start = s.now();
  std::vector<double> ticks;
  // Declared before the assignment so that the callback can capture it and cancel itself.
  ScheduledWork repeating;
  repeating = s.every(0.25, [&] {
    ticks.push_back(s.now() - start);
    if (ticks.size() == 3) repeating.cancel();  // may cancel itself
  });
  s.advance(0.6);
  EXPECT_EQ(ticks.size(), 2u);
  s.advance(10);
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_NEAR(ticks[2], 0.75, 1e-9);
  EXPECT_EQ(s.pendingCount(), 0);
}
