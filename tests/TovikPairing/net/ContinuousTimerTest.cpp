/*
 * Checks the two clocks behind the pairing timeouts. The system clock's timers fire from the Qt
 * event loop, so those tests wait in real time; the manual clock runs due callbacks inside
 * advance() and needs no event loop.
 */
#include "TovikPairing/ContinuousTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestSupport.h"

using namespace TovikPairing;
using namespace PairingNetTest;
using namespace std::chrono_literals;

TEST(ContinuousTimerTest, TheSystemTimerFiresOnceAtItsLatestDeadline) {
  application();
  SystemContinuousTime time;
  auto timer = time.makeTimer();
  int fired = 0;
  ContinuousTime firedAt{};
  // The second start() replaces this deadline; the callback given here must not run as well.
  timer->start(time.now() + 10s, [&] { ++fired; });
  const ContinuousTime deadline = time.now() + 60ms;
  timer->start(deadline, [&] {
    ++fired;
    firedAt = time.now();
  });
  EXPECT_TRUE(timer->isActive());
  ASSERT_TRUE(waitUntil([&] { return fired > 0; }));
  EXPECT_GE(firedAt, deadline);
  EXPECT_FALSE(timer->isActive());
  spin(100ms);
  EXPECT_EQ(fired, 1);
}

TEST(ContinuousTimerTest, APassedDeadlineFiresFromTheEventLoopAndStopCancels) {
  application();
  SystemContinuousTime time;
  auto late = time.makeTimer();
  auto stopped = time.makeTimer();
  bool lateFired = false, stoppedFired = false;
  late->start(time.now() - 1s, [&] { lateFired = true; });
  // Even a deadline in the past must not call back from within start(), where the caller may not
  // be ready for it.
  EXPECT_FALSE(lateFired);
  stopped->start(time.now(), [&] { stoppedFired = true; });
  // This timer is already due, but the event loop has not run yet, so stop() still cancels it.
  stopped->stop();
  EXPECT_FALSE(stopped->isActive());
  ASSERT_TRUE(waitUntil([&] { return lateFired; }));
  spin(50ms);
  EXPECT_FALSE(stoppedFired);
}

TEST(ContinuousTimerTest, TheManualClockFiresDueTimersInDeadlineOrder) {
  ManualContinuousTime time;
  const ContinuousTime start = time.now();
  auto first = time.makeTimer(), second = time.makeTimer(), later = time.makeTimer();
  std::vector<std::string> fired;
  second->start(start + 20s, [&] {
    fired.push_back("second");
    EXPECT_EQ(time.now(), start + 20s);
    first->start(time.now() + 5s, [&] { fired.push_back("again"); });
  });
  first->start(start + 10s, [&] { fired.push_back("first"); });
  later->start(start + 60s, [&] { fired.push_back("later"); });
  // The clock stops at each deadline on the way: 10 s, then 20 s, where the callback sets first
  // again for 25 s. That still lies within the 30 s and fires in the same call, while later, at 60
  // s, stays active.
  time.advance(30s);
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "second", "again"}));
  EXPECT_EQ(time.now(), start + 30s);
  EXPECT_TRUE(later->isActive());
  later.reset();  // a released timer never fires
  // The clock reaches 90 s, past the deadline of the released timer.
  time.advance(60s);
  EXPECT_EQ(fired.size(), 3u);
}
