/*
 * Runs the upload sequence on a hand-driven clock and checks its timeline, its spring simulation
 * and the numbers each frame hands to the painter. Two time scales meet here: frameAt takes the
 * scheduler's time, while computeFrame and advance take a place on the timeline, where entering
 * the zone is 1.55 and a drop is 1.95. Tests enter the zone first, then move the pointer or drop,
 * and confirm a save with the id the drop returned. The last test checks the curves behind the
 * frames on their own.
 */
#include "UploadSequenceEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ManualScheduler.h"
#include "UploadCurves.h"

namespace {

constexpr double frozen = UploadSequenceEngine::choosingFrozenAt;

struct Engine : ::testing::Test {
  // Declared before the engine, which is constructed with it and so has to be destroyed first.
  ManualScheduler scheduler;
  UploadSequenceEngine engine{scheduler};

  // Displayed frames at `fps` for `seconds` of the scheduler's clock.
  USFrame run(double seconds, double fps = 60) {
    USFrame f;
    // The last step is cut to what is left, and the small limit keeps a rounding remainder from
    // adding another: 0.05 s at 60 frames a second is three steps, not four.
    for (double left = seconds; left > 1e-9; left -= 1 / fps) {
      scheduler.advance(std::min(left, 1 / fps));
      f = engine.frameAt(scheduler.now());
    }
    return f;
  }
};

TEST_F(Engine, ChoosingCountsFromEntryAndADropWaitsAtTheCapUntilSaved) {
  EXPECT_EQ(engine.tRef(), 0);  // inactive
  engine.enterZone(10, 20);
  scheduler.advance(0.4);
  // 1.55 at entry plus the 0.4 s that have passed.
  EXPECT_NEAR(engine.tRef(), 1.95, 1e-9);
  const QUuid id = engine.performDrop(2.4);
  EXPECT_NEAR(engine.tRef(), 1.95, 1e-9);
  scheduler.advance(100);
  EXPECT_NEAR(engine.tRef(), 5.41, 1e-9);  // 0.9 x 2.4 + 3.25

  engine.confirmSaved(QUuid::createUuid());  // stale
  EXPECT_FALSE(engine.saveConfirmed);
  engine.confirmSaved(id);
  // The 100 s of waiting are not made up for: time is counted on from 5.41, so 0.24 s later it is
  // 5.65.
  EXPECT_NEAR(engine.tRef(), 5.41, 1e-9);  // goes on from the cap without a jump
  scheduler.advance(0.24);
  EXPECT_NEAR(engine.tRef(), 5.65, 1e-9);  // P for 2.4 s
}

TEST_F(Engine, ANewDropMakesTheOldIdStaleAndClearingEndsAll) {
  engine.enterZone(0, 0);
  const QUuid first = engine.performDrop(2.4);
  const QUuid second = engine.performDrop(2.4);
  EXPECT_NE(first, second);
  // The second drop was given an id of its own, so a save that finishes late for the first can't
  // complete it.
  engine.confirmSaved(first);
  EXPECT_FALSE(engine.saveConfirmed);
  engine.clear();
  EXPECT_FALSE(engine.isActive || engine.dropID || engine.dropWallTime);
  engine.confirmSaved(second);  // no drop any more
  EXPECT_FALSE(engine.saveConfirmed);
}

// The outputs along one dropped timeline with the default 2.4 s upload
// (P = 5.65, G0 = 5.9, G1 = 6.35); the mascot entered at its home.
TEST_F(Engine, DroppedTimelineTable) {
  engine.enterZone(54, 96);
  engine.performDrop(2.4);
  // Every getter returns a double, so flags and eye shapes fit the same table: true is 1, and a
  // tolerance of 0 asks for the exact value.
  struct Row {
    double t;
    const char* what;
    std::function<double(const USFrame&)> get;
    double expected;
    double tolerance;
  };
  // progressLead is 3.25, so P is 5.65 and G1 is 6.35. At the cap, (5.41 - 3.25) / 2.4 = 0.9 of
  // the upload time has passed, which the progress curve turns into 0.92296. y grows downward, so
  // the hop to 102 is 8 above the bar's 110.
  const double P = UploadSequenceEngine::progressLead + 2.4, G1 = P + 0.7;
  const Row rows[] = {
      {5.41, "progress at the cap", [](const USFrame& f) { return f.progress; }, 0.92296, 1e-5},
      {5.41, "ball at the cap", [](const USFrame& f) { return f.x; }, 449.49, 0.005},
      {5.41, "ball on the bar", [](const USFrame& f) { return f.y; }, 110, 0},
      {5.41, "ball size", [](const USFrame& f) { return f.d; }, 14, 0},
      {P, "ball at the end", [](const USFrame& f) { return f.x; }, 484, 1e-9},
      {P, "full bar", [](const USFrame& f) { return f.progress; }, 1, 1e-9},
      {P, "check starts", [](const USFrame& f) { return f.check; }, 0, 1e-12},
      {P + 0.1, "check overshoots", [](const USFrame& f) { return f.check; }, 1.029, 0.001},
      {P + 0.15, "flash peaks", [](const USFrame& f) { return f.flash; }, 1, 1e-12},
      {P + 0.1, "hop", [](const USFrame& f) { return f.y; }, 102, 1e-9},
      {G1, "home x", [](const USFrame& f) { return f.x; }, 54, 1e-9},
      {G1, "home y", [](const USFrame& f) { return f.y; }, 96, 1e-9},
      {G1, "home size", [](const USFrame& f) { return f.d; }, 46, 1e-9},
      {G1, "card shown", [](const USFrame& f) { return f.chooseAlpha; }, 1, 1e-9},
      {P + 0.4, "card starts", [](const USFrame& f) { return f.chooseAlpha; }, 0, 1e-9},
      {G1 + 0.29, "content eye", [](const USFrame& f) { return double(f.eye); }, double(USEyeShape::content), 0},
      {G1 + 0.3, "eye back", [](const USFrame& f) { return double(f.eye); }, double(USEyeShape::pill), 0},
      {G1 + 0.5, "wash fading", [](const USFrame& f) { return f.greenWash > 0; }, 1, 0},
      {G1 + 0.6, "wash gone", [](const USFrame& f) { return f.greenWash; }, 0, 1e-12},
      {G1 + 0.6, "bar gone", [](const USFrame& f) { return f.barAlpha + f.barReveal; }, 0, 0},
      {2.2, "swallowing", [](const USFrame& f) { return f.suck; }, 0.17 / 0.3, 1e-9},
      {2.5, "file gone", [](const USFrame& f) { return f.fileVisible; }, 0, 0},
      {3.1, "zone gone", [](const USFrame& f) { return f.zoneAlpha; }, 0, 0},
      {2.0, "impact squash", [](const USFrame& f) { return f.sy < 1 && f.sx > 1; }, 1, 0},
  };
  for (const Row& row : rows) {
    // Nothing was confirmed, yet the rows go past 5.41: the cap is kept by tRef, while
    // computeFrame takes the time it is given. The rows also jump back, from G1 + 0.6 to 2.2, so a
    // frame must not depend on the one computed before it.
    const USFrame f = engine.computeFrame(row.t);
    EXPECT_NEAR(row.get(f), row.expected, row.tolerance) << row.what << " at " << row.t;
  }
  EXPECT_EQ(engine.computeFrame(P).progEnd, P);
  EXPECT_EQ(engine.computeFrame(P).growEnd, G1);
}

TEST_F(Engine, ChoosingFrameOpensThenFreezesWhileTheSpringsRun) {
  engine.enterZone(54, 96);
  // The clock hasn't moved since entry, so this is the frame at 1.55, before any opening.
  const USFrame entry = engine.computeFrame(engine.tRef());
  EXPECT_NEAR(entry.morph, 0, 1e-9);
  EXPECT_EQ(entry.x, 54);
  EXPECT_EQ(entry.y, 96);
  EXPECT_EQ(entry.d, 62);
  EXPECT_EQ(entry.eye, USEyeShape::pill);
  EXPECT_TRUE(entry.zoneOver);
  EXPECT_EQ(entry.zoneAlpha, 1);
  EXPECT_EQ(entry.textAlpha, 1);
  EXPECT_EQ(entry.greenWash, 0.22);
  EXPECT_EQ(engine.computeFrame(frozen).morph, 1);

  // Long after the frozen instant the time-driven outputs are those of it.
  const USFrame late = engine.computeFrame(4);
  // The simulation isn't advanced between the two frames, so a difference could come only from the
  // time passed in.
  const USFrame still = engine.computeFrame(frozen);
  // The frame still reports the time it was asked for; just the outputs derived from it stand
  // still.
  EXPECT_EQ(late.t, 4);
  for (auto get : {&USFrame::morph, &USFrame::suck, &USFrame::zoneAlpha, &USFrame::barReveal, &USFrame::progress,
                   &USFrame::sx, &USFrame::greenWash, &USFrame::chooseAlpha})
    EXPECT_EQ(late.*get, still.*get);
  EXPECT_TRUE(late.fileVisible);
}

TEST_F(Engine, TheMascotFollowsThePointerWithinTheCardAndLocksOnWhenItSlows) {
  engine.enterZone(600, 300);  // far right, below the card
  run(3);
  // The pointer is at 600 but the mascot stops at 460; further down, a pointer at -40 leaves it at
  // 60. These are the ends of its way.
  EXPECT_NEAR(engine.sim.bx.v, 460, 0.5);
  EXPECT_NEAR(engine.sim.by.v, 96, 0.5);  // y always springs back
  EXPECT_FALSE(engine.sim.locked);

  engine.updateCursor(-40, 80);
  run(3);
  EXPECT_NEAR(engine.sim.bx.v, 60, 0.5);

  // A pointer resting just above the mascot's mouth: it locks on, opens wide
  // and hops once.
  engine.updateCursor(200, 82);
  scheduler.advance(0.5);
  // Speed comes from the distance between two reports, so a resting pointer has to be reported
  // again: no distance in 0.5 s gives 0.
  engine.updateCursor(200, 82);  // at rest
  const USFrame f = run(2);
  EXPECT_TRUE(engine.sim.locked);
  EXPECT_EQ(f.eye, USEyeShape::cup);
  EXPECT_NEAR(engine.sim.mouth.v, 0.42, 0.01);
  EXPECT_NEAR(engine.sim.bx.v, 200, 0.5);
  EXPECT_GT(engine.sim.lockAt, 0);
  // The lock came after the frame froze: no hop.
  EXPECT_EQ(f.hop, 0);
  EXPECT_NEAR(f.mouthRect.x + f.mouthRect.w / 2, f.x, 1e-9);
  EXPECT_GT(f.mouthRect.h, 0);
  EXPECT_LT(f.textAlpha, 1);  // the mascot stands over the drop text

  engine.updateCursor(460, 82);  // a jump away unlocks at once
  // updateCursor only notes the new place; the lock is given up in the next simulation step.
  // advance takes timeline time, hence the count from sim.t.
  engine.advance(engine.sim.t + UploadSequenceEngine::maxStep);
  EXPECT_FALSE(engine.sim.locked);
}

TEST_F(Engine, ALockWhileTheFrameStillRunsHops) {
  engine.enterZone(54, 82);
  run(0.05);
  // Stops the test here if there is no lock, since the time computed from lockAt would mean
  // nothing.
  ASSERT_TRUE(engine.sim.locked);
  const USFrame f = engine.computeFrame(engine.sim.lockAt + 0.075);
  // Negative is upward, 0.075 s after the lock. Only three frames have passed since entry, so
  // unlike the lock in the test before, this one falls within the running part.
  EXPECT_NEAR(f.hop, -5, 1e-9);
}

TEST_F(Engine, PointerSpeedIsMeasuredOverAtLeastAMillisecond) {
  engine.enterZone(0, 0);
  scheduler.advance(0.1);
  engine.updateCursor(30, 40);
  // From (0, 0) to (30, 40) is a distance of 50, covered in 0.1 s.
  EXPECT_NEAR(engine.cursorSpeed(), 500, 1e-6);
  scheduler.advance(0.0005);
  engine.updateCursor(300, 40);
  // 270 in half a millisecond would come out as 540000, so the last speed is kept. The position is
  // taken over all the same.
  EXPECT_NEAR(engine.cursorSpeed(), 500, 1e-6);
  EXPECT_EQ(engine.cursorX(), 300);
}

TEST_F(Engine, ACatchUpAfterAStallEndsWhereSteadyFramesDo) {
  UploadSequenceEngine steady(scheduler);
  engine.enterZone(300, 90);
  steady.enterZone(300, 90);
  // Steps of 1/144 s from 1.55 to 2.55. The other engine covers the same second in one call, and
  // can end within 0.001 of this only if it divides the gap into small spring steps.
  for (int i = 1; i <= 144; ++i) steady.advance(1.55 + i / 144.0);
  engine.advance(2.55);
  EXPECT_NEAR(engine.sim.t, 2.55, 1e-9);
  EXPECT_NEAR(engine.sim.bx.v, steady.sim.bx.v, 1e-3);
  EXPECT_NEAR(engine.sim.mouth.v, steady.sim.mouth.v, 1e-3);
  // A drop moves the simulation clock back to the drop instant.
  engine.performDrop(2.4);
  // Back from the 2.55 just reached; a later advance counts from here.
  EXPECT_EQ(engine.sim.t, 1.95);
}

TEST_F(Engine, FinishingChoosingClearsShortlyAfterUnlessANewDropCame) {
  engine.finishChoosing();  // no drop: nothing scheduled
  EXPECT_EQ(scheduler.pendingCount(), 0);

  engine.enterZone(54, 96);
  engine.performDrop(2.4);
  engine.finishChoosing();
  // The two checks enclose the delay: still active after 0.21 s, cleared by 0.23 s.
  scheduler.advance(0.21);
  EXPECT_TRUE(engine.isActive);
  scheduler.advance(0.02);
  EXPECT_FALSE(engine.isActive || engine.dropID);

  engine.enterZone(54, 96);
  engine.performDrop(2.4);
  engine.finishChoosing();
  engine.performDrop(2.4);  // a newer drop
  // Well past the moment at which the first drop's clearing was due; that clearing must not end
  // the newer drop.
  scheduler.advance(0.3);
  EXPECT_TRUE(engine.isActive);

  // An engine gone before its clearing is due is left alone.
  auto gone = std::make_unique<UploadSequenceEngine>(scheduler);
  gone->enterZone(0, 0);
  gone->performDrop(2.4);
  gone->finishChoosing();
  gone.reset();
  // Passes the due time with the engine destroyed. There is nothing left to compare, so a failure
  // would show only as a crash or in a memory checker.
  scheduler.advance(0.3);
}

TEST_F(Engine, IdleFrameWhileInactive) {
  const USFrame f = engine.frameAt(scheduler.now());
  EXPECT_EQ(f.cursorX, 600);
  EXPECT_EQ(f.x, 54);
  EXPECT_EQ(f.d, 62);
  EXPECT_FALSE(f.zoneOver);
  // With no drop the end marks come from the default upload of 2.4 s: 3.25 + 2.4, and 0.7 more for
  // growEnd.
  EXPECT_EQ(f.progEnd, 5.65);
  EXPECT_EQ(f.growEnd, 6.35);
}

TEST(UploadCurves, ProgressAndGulpKeys) {
  // 0.9 lies a third of the way from 0.85 to 1, and the rise there is cubic: 0.92 + 0.08 / 27 =
  // 0.922963, where a straight line would give about 0.947.
  const std::pair<double, double> progress[] = {{0, 0}, {0.4, 0.6}, {0.85, 0.92}, {0.9, 0.922963}, {1, 1}};
  for (auto [x, y] : progress) EXPECT_NEAR(usProgressCurve(x), y, 1e-6) << x;
  EXPECT_EQ(usSqueezeX(2.0), 0.97);
  EXPECT_EQ(usSqueezeY(2.33), 1.06);
  EXPECT_NEAR(usSqueezeX(2.40), 1.14, 1e-12);
  EXPECT_NEAR(usSqueezeY(2.53), 1.10, 1e-12);
  // By 2.7 the squeeze is over, and a factor of 1 changes nothing.
  EXPECT_EQ(usSqueezeX(2.7), 1);
}

}  // namespace
