/*
 * Checks how IslandRuntimeActivity turns system notices and a power reading into published
 * activity and low-power values. Tests post to one of two notification centres, and a single
 * switched-off pair is enough to make the result inactive. The fixture holds the centres, the
 * power flag and the recorded activity values, so a test changes the input, posts, then reads the
 * outcome.
 */
#include "IslandRuntimeActivity.h"

#include <gtest/gtest.h>

#include <vector>

#include "NotificationCenter.h"
#include "QtTestSupport.h"

namespace P = PlatformNotification;

class RuntimeActivity : public ::testing::Test {
 protected:
  RuntimeActivity() { testApplication(); }

  std::unique_ptr<IslandRuntimeActivity> make(bool hidden) {
    // The callback reads the fixture's field whenever it is called, so a test can flip `lowPower`
    // after creation.
    auto a = std::make_unique<IslandRuntimeActivity>(workspace, application, [this] { return lowPower; }, hidden);
    subscription = a->isActive().subscribeToChanges([this](const bool& v) { changes.push_back(v); });
    return a;
  }

  NotificationCenter workspace;
  NotificationCenter application;
  bool lowPower = false;
  std::vector<bool> changes;
  Subscription subscription;
};

TEST_F(RuntimeActivity, CreatedHiddenItStaysInactiveUntilUnhidden) {
  auto a = make(true);
  EXPECT_FALSE(a->isActive()());
  application.post(P::applicationDidUnhide);
  EXPECT_TRUE(a->isActive()());
}

TEST_F(RuntimeActivity, EachFlagFollowsItsPairAndOnlyChangesArePublished) {
  auto a = make(false);
  workspace.post(P::screensDidSleep);
  EXPECT_FALSE(a->isActive()());
  workspace.post(P::screensDidWake);
  EXPECT_TRUE(a->isActive()());

  // Asleep, then another user takes the seat, then awake: still inactive.
  workspace.post(P::willSleep);
  workspace.post(P::sessionDidResignActive);
  workspace.post(P::didWake);
  EXPECT_FALSE(a->isActive()());
  workspace.post(P::sessionDidBecomeActive);
  EXPECT_TRUE(a->isActive()());

  // Events are not counted: two hides, one unhide.
  application.post(P::applicationDidHide);
  application.post(P::applicationDidHide);
  application.post(P::applicationDidUnhide);
  EXPECT_TRUE(a->isActive()());
  // Six values from nine posts: the session's resigning, the wake that follows it and the second
  // hide leave the result as it was.
  EXPECT_EQ(changes, (std::vector<bool>{false, true, false, true, false, true}));

  // The other centre's names do not count on this one.
  application.post(P::screensDidSleep);
  EXPECT_TRUE(a->isActive()());
}

TEST_F(RuntimeActivity, LowPowerIsReadOnEachPowerNoticeAndPublishedWhenItChanges) {
  lowPower = true;
  auto a = make(false);
  EXPECT_TRUE(a->lowPower()());
  EXPECT_EQ(a->frameRateLimit(), 30);
  int published = 0;
  auto s = a->lowPower().subscribeToChanges([&](const bool&) { ++published; });
  application.post(P::powerStateDidChange);
  EXPECT_EQ(published, 0);
  lowPower = false;
  application.post(P::powerStateDidChange);
  EXPECT_EQ(published, 1);
  EXPECT_EQ(a->frameRateLimit(), 60);
  EXPECT_TRUE(a->isActive()());
}

TEST_F(RuntimeActivity, AReleasedWatcherHearsNothing) {
  auto a = make(false);
  // Both centres outlive the activity here, so the posts below must not reach the destroyed
  // object; finishing normally is the whole check.
  a.reset();
  workspace.post(P::willSleep);
  application.post(P::powerStateDidChange);
}
