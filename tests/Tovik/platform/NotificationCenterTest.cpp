/*
 * Checks who is called, when and on which thread after a post. On the main thread observers run
 * inside post itself, while a post from another thread waits for the main event loop.
 */
#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <QThread>
#include <thread>

#include "QtTestSupport.h"

TEST(NotificationCenter, DeliversByNameWithTheObjectAtOnce) {
  NotificationCenter center;
  QVariant got;
  int others = 0;
  center.addObserver("a", [&](const Notification& n) { got = n.object; });
  center.addObserver("b", [&](const Notification&) { ++others; });
  center.post("a", 1.5);
  EXPECT_EQ(got.toDouble(), 1.5);
  EXPECT_EQ(others, 0);
}

TEST(NotificationCenter, ObserverRemovedByAnotherDuringDeliveryIsNotCalled) {
  NotificationCenter center;
  NotificationCenter::Token second = 0;
  int secondCalls = 0;
  // The token is captured by reference because it is only known once the second observer has been
  // added, on the next line.
  center.addObserver("x", [&](const Notification&) { center.removeObserver(second); });
  second = center.addObserver("x", [&](const Notification&) { ++secondCalls; });
  center.post("x");
  center.post("x");
  EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, PostFromAnotherThreadArrivesOnTheMainThread) {
  testApplication();
  NotificationCenter center;
  QThread* deliveredOn = nullptr;
  center.addObserver("late", [&](const Notification&) { deliveredOn = QThread::currentThread(); });
  std::thread([&] { center.post("late"); }).join();
  EXPECT_EQ(deliveredOn, nullptr);  // queued, not run on the posting thread
  ASSERT_TRUE(waitUntil([&] { return deliveredOn != nullptr; }));
  EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

TEST(NotificationCenter, QueuedPostToAReleasedCentreIsDropped) {
  testApplication();
  int calls = 0;
  {
    NotificationCenter center;
    center.addObserver("gone", [&](const Notification&) { ++calls; });
    // Joining makes sure the post was queued while the centre still lived; the events run only
    // after it is destroyed, when the observer must not be called.
    std::thread([&] { center.post("gone"); }).join();
  }
  drainEvents();
  EXPECT_EQ(calls, 0);
}
