/*
 * Pins down who hears an assignment to a Published value, and in what order. Callbacks append to
 * local vectors or counters, which are compared once the assignments are done, so delivery has to
 * finish inside set().
 */
#include "Published.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Published, SubscriberGetsCurrentValueThenOnlyRealChanges) {
  Published<int> value(1);
  std::vector<int> seen;
  auto sub = value.subscribe([&](const int& v) { seen.push_back(v); });
  value.set(1);  // unchanged: not published
  value.set(2);
  value.set(2);
  value.set(3);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(Published, ObserverRunsOnEveryAssignmentAfterSubscribers) {
  Published<int> value(0);
  std::vector<std::string> order;
  value.setDidSet([&](const int& v) { order.push_back("didSet " + std::to_string(v)); });
  auto sub = value.subscribeToChanges([&](const int& v) { order.push_back("sink " + std::to_string(v)); });
  // Equal to the value already held, so the sink stays quiet and "didSet 0" stands alone ahead of
  // the pair for 4.
  value.set(0);
  value.set(4);
  EXPECT_EQ(order, (std::vector<std::string>{"didSet 0", "sink 4", "didSet 4"}));
}

TEST(Published, ObserverMayAssignAgainToLimitTheValue) {
  Published<double> value(15);
  value.setDidSet([&](const double& v) {
    // set(2) reaches the sink first, then this assigns 5 from inside the observer; the nested run
    // sees 5 < 5 fail, which ends the recursion.
    if (v < 5) value.set(5);
  });
  std::vector<double> seen;
  auto sub = value.subscribeToChanges([&](const double& v) { seen.push_back(v); });
  value.set(2);
  EXPECT_EQ(value(), 5);
  EXPECT_EQ(seen, (std::vector<double>{2, 5}));
}

TEST(Published, CancelledSubscriptionHearsNothingEvenWhenCancelledDuringDelivery) {
  Published<int> value(0);
  // Declared ahead of the first callback, which captures it by reference and cancels it before its
  // turn in the same delivery.
  Subscription second;
  int firstCalls = 0;
  int secondCalls = 0;
  auto first = value.subscribeToChanges([&](const int&) {
    ++firstCalls;
    second.cancel();
  });
  second = value.subscribeToChanges([&](const int&) { ++secondCalls; });
  value.set(1);
  value.set(2);
  EXPECT_EQ(firstCalls, 2);
  EXPECT_EQ(secondCalls, 0);
}

TEST(Published, SubscriptionMayOutliveTheValue) {
  Subscription sub;
  {
    Published<int> value(0);
    sub = value.subscribe([](const int&) {});
  }
  sub.cancel();  // must not touch the released value
  EXPECT_FALSE(sub.isActive());
}
