#include "UploadSequenceEngine.h"

#include <gtest/gtest.h>

namespace {

struct Timeline : ::testing::Test {
  Timeline() { engine.clock = [this] { return now; }; }
  double now = 500;
  UploadSequenceEngine engine;
};

TEST_F(Timeline, ChoosingCountsFromEntryAndADropWaitsAtTheCapUntilSaved) {
  EXPECT_EQ(engine.tRef(now), 0);  // inactive
  engine.enterZone(10, 20);
  now += 0.4;
  EXPECT_NEAR(engine.tRef(now), 1.95, 1e-9);
  const QUuid id = engine.performDrop(2.4);
  EXPECT_NEAR(engine.tRef(now), 1.95, 1e-9);
  now += 100;
  EXPECT_NEAR(engine.tRef(now), 5.41, 1e-9);  // 0.9 x 2.4 + 3.25

  engine.confirmSaved(QUuid::createUuid());  // stale
  EXPECT_FALSE(engine.saveConfirmed);
  engine.confirmSaved(id);
  EXPECT_NEAR(engine.tRef(now), 5.41, 1e-9);  // goes on from the cap without a jump
  now += 0.24;
  EXPECT_NEAR(engine.tRef(now), 5.65, 1e-9);  // P for 2.4 s
}

TEST_F(Timeline, ANewDropMakesTheOldIdStaleAndClearingEndsAll) {
  engine.enterZone(0, 0);
  const QUuid first = engine.performDrop(2.4);
  const QUuid second = engine.performDrop(2.4);
  EXPECT_NE(first, second);
  engine.confirmSaved(first);
  EXPECT_FALSE(engine.saveConfirmed);
  engine.clear();
  EXPECT_FALSE(engine.isActive || engine.dropID || engine.dropWallTime);
  engine.confirmSaved(second);  // no drop any more
  EXPECT_FALSE(engine.saveConfirmed);
}

}  // namespace
