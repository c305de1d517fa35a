// The resting wing's team over a published snapshot: what it shows and when
// it gives way to the live activity, the badge going when a review's window
// ends without a new snapshot, and robots that get frames only while they
// move, the island rests and motion is not reduced.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "CodexCompactWorkers.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"
#include "TeamSnapshots.h"

namespace {

using TeamSnapshots::connected;
using TeamSnapshots::worker;

class CompactWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    CodexCompactWorkers::Services s;
    s.snapshot = &snapshot;
    s.now = [this] { return CodexDate{700000000.0 + scheduler.now()}; };
    s.scheduler = &scheduler;
    s.clock = &clock;
    s.reduceMotion = &reduceMotion;
    s.engine.scheduler = &scheduler;
    strip = std::make_unique<CodexCompactWorkers>(s);
    strip->onChanged = [this] { ++changes; };
  }

  // Paints the wing; true when the live activity was asked to draw.
  bool paintWing() {
    QImage image(34, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    bool live = false;
    strip->paint(p, QRectF(0, 0, 34, 32), 1, [&](QPainter&, const QRectF&) { live = true; });
    return live;
  }

  ManualScheduler scheduler;
  CodexFrameClock clock{scheduler};
  Published<bool> reduceMotion{false};
  Published<CodexSnapshot> snapshot;
  std::unique_ptr<CodexCompactWorkers> strip;
  int changes = 0;
};

}  // namespace

TEST_F(CompactWorkers, TheLiveActivityShowsOnlyWithoutWorkersOrWaitingDecisions) {
  EXPECT_TRUE(paintWing());
  snapshot.set(connected({worker("a", CodexWorkerPhase::ready)}));  // ended: not active
  EXPECT_TRUE(paintWing());

  snapshot.set(connected({worker("a", CodexWorkerPhase::working)}));
  EXPECT_FALSE(paintWing());
  EXPECT_FALSE(strip->badge());

  // A lead-session approval alone: a centred 20-point badge and no robots.
  CodexSnapshot held = connected();
  held.mainApprovals = {TeamSnapshots::approval("M1")};
  snapshot.set(held);
  EXPECT_FALSE(paintWing());
  EXPECT_FALSE(strip->workers());
  ASSERT_TRUE(strip->badge());
  EXPECT_EQ(strip->badgeFrame(QRectF(0, 0, 34, 32)), QRectF(7, 6, 20, 20));
  EXPECT_EQ(strip->tap()->kind, CodexCompactStrip::Tap::Kind::reviewMain);

  // Beside a robot it shrinks into the top trailing corner.
  held.workers = {worker("a", CodexWorkerPhase::working)};
  snapshot.set(held);
  EXPECT_EQ(strip->badgeFrame(QRectF(0, 0, 34, 32)), QRectF(21, 0, 13, 13));
}

TEST_F(CompactWorkers, AReviewStopsWaitingWhenItsWindowEndsWithoutANewSnapshot) {
  CodexSnapshot s = connected();
  // Just made: it counts at once, without the banner's two-second grace.
  s.mainReviews = {TeamSnapshots::review("k", CodexDate{700000000.0 + scheduler.now()})};
  snapshot.set(s);
  ASSERT_TRUE(strip->badge());
  EXPECT_FALSE(strip->badge()->confirmed);
  EXPECT_EQ(strip->badge()->symbol, "questionmark");
  EXPECT_EQ(strip->tap()->kind, CodexCompactStrip::Tap::Kind::openCodex);
  const int before = changes;
  scheduler.advance(299);
  EXPECT_TRUE(strip->badge());
  scheduler.advance(2);
  EXPECT_FALSE(strip->badge());
  EXPECT_GT(changes, before);
  EXPECT_TRUE(paintWing());
}

TEST_F(CompactWorkers, RobotsAskForFramesOnlyWhileTheyMoveAndTheIslandRests) {
  int frames = 0;
  strip->onFrame = [&] { ++frames; };
  snapshot.set(connected({worker("a", CodexWorkerPhase::working), worker("b", CodexWorkerPhase::queued)}));
  EXPECT_FALSE(clock.isTicking()) << "not shown yet";
  strip->setShown(true);
  EXPECT_TRUE(clock.isTicking());
  scheduler.advance(0.5);
  EXPECT_GT(frames, 10);
  paintWing();

  reduceMotion.set(true);
  EXPECT_FALSE(clock.isTicking()) << "reduce motion stills the robots";
  reduceMotion.set(false);
  EXPECT_TRUE(clock.isTicking());

  strip->setShown(false);
  EXPECT_FALSE(clock.isTicking());
  strip->setShown(true);
  snapshot.set(connected({worker("b", CodexWorkerPhase::queued)}));
  EXPECT_FALSE(clock.isTicking()) << "a queued robot stands still";
  EXPECT_FALSE(paintWing());
}
