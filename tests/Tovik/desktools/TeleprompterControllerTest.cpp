// The teleprompter's controller on a fake clock and a headless desktop: the
// scroll timer follows presentation, playback and the island's activity, a
// stall never makes the text jump, and the hide hot key is held exactly
// while presented, with its notice when the desktop refuses it.

#include <gtest/gtest.h>

#include "HeadlessDesktopInput.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"
#include "TeleprompterController.h"
#include "TeleprompterModel.h"
#include "UserDefaults.h"
#include "VirtualKey.h"

namespace {

constexpr double tick = TeleprompterController::tickInterval;

class TeleprompterControllerTest : public ::testing::Test {
 protected:
  TeleprompterControllerTest() {
    testApplication();
    input.offerGrabs(true);
    controller.onPresent = [this] { ++presents; };
    controller.onHide = [this] { ++hides; };
  }

  // Presented with a long script, playing.
  void reading() {
    model.setScript(QStringLiteral("Good evening."));
    controller.present();
    model.updateBounds(10000, 200);
    model.togglePlayback();
    ASSERT_TRUE(model.isPlaying());
  }
  void pressHideKey() {
    input.keyDown(TeleprompterController::hideKey.keyCode, TeleprompterController::hideKey.flags);
  }

  HeadlessDesktopInput input;
  ManualScheduler scheduler;
  double stall = 0;  // how far the uptime runs ahead of the timer's clock
  Published<bool> islandActive{true};
  MemoryUserDefaults defaults;
  TeleprompterModel model{defaults};
  TeleprompterController controller{
      model, {.input = &input,
              .scheduler = &scheduler,
              .islandActive = &islandActive,
              .uptime = [this] { return scheduler.now() + stall; }}};
  int presents = 0;
  int hides = 0;
};

TEST_F(TeleprompterControllerTest, PresentingOpensEmptyScriptsForWritingAndTextForReading) {
  controller.present();
  EXPECT_TRUE(model.isEditing());
  EXPECT_TRUE(controller.isPresented());
  controller.present();  // already presented: only the island is asked again
  EXPECT_EQ(presents, 2);
  controller.setPresented(false);
  model.setScript(QStringLiteral("Text"));
  model.updateBounds(1000, 200);
  model.seek(300);
  controller.present();
  EXPECT_FALSE(model.isEditing());
  EXPECT_EQ(model.offset(), 0);  // leaving editing starts from the top
}

TEST_F(TeleprompterControllerTest, TheTimerRunsOnlyWhilePresentedPlayingAndActive) {
  EXPECT_FALSE(controller.timerRuns());
  reading();
  EXPECT_TRUE(controller.timerRuns());
  scheduler.advance(1);
  EXPECT_NEAR(model.offset(), 28, 0.5);

  islandActive.set(false);
  EXPECT_FALSE(controller.timerRuns());
  model.togglePlayback();
  model.togglePlayback();
  EXPECT_FALSE(controller.timerRuns());  // playing, but nobody can see it

  islandActive.set(true);
  EXPECT_TRUE(controller.timerRuns());
  model.togglePlayback();
  EXPECT_FALSE(controller.timerRuns());
  model.togglePlayback();
  controller.setPresented(false);
  EXPECT_FALSE(controller.timerRuns());
  EXPECT_FALSE(model.isPlaying());  // hiding pauses
  EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(TeleprompterControllerTest, AStallMovesAtMostATenthOfASecondOfText) {
  reading();
  scheduler.advance(tick);
  const double before = model.offset();
  stall = 2;  // the computer slept between two ticks
  scheduler.advance(tick);
  EXPECT_LE(model.offset() - before, 0.1 * model.speed()() + 1e-9);
  EXPECT_GT(model.offset(), before);
}

TEST_F(TeleprompterControllerTest, TimeSpentInactiveIsNeverScrolledThrough) {
  reading();
  scheduler.advance(0.5);
  const double before = model.offset();
  islandActive.set(false);
  scheduler.advance(30);
  stall = 30;
  islandActive.set(true);
  scheduler.advance(tick);
  EXPECT_NEAR(model.offset() - before, tick * model.speed()(), 1e-6);
}

TEST_F(TeleprompterControllerTest, TheHideKeyIsHeldWhilePresentedAndHidesTheTeleprompter) {
  EXPECT_FALSE(input.isGrabbed(TeleprompterController::hideKey));
  reading();
  EXPECT_TRUE(input.isGrabbed(TeleprompterController::hideKey));
  EXPECT_EQ(model.shortcutNotice(), std::nullopt);
  pressHideKey();
  EXPECT_FALSE(controller.isPresented());
  EXPECT_FALSE(model.isPlaying());
  EXPECT_FALSE(controller.timerRuns());
  EXPECT_EQ(hides, 1);
  EXPECT_FALSE(input.isGrabbed(TeleprompterController::hideKey));

  int otherKeys = 0;
  input.onKeyDown = [&](const DesktopInput::KeyPress&) { ++otherKeys; };
  pressHideKey();  // hidden: the keys belong to whoever has the keyboard
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(otherKeys, 1);
}

TEST_F(TeleprompterControllerTest, ARefusedGrabShowsTheNoticeUntilALaterOneSucceeds) {
  input.offerGrabs(false);
  controller.present();
  EXPECT_EQ(model.shortcutNotice(),
            QStringLiteral("Hide shortcut unavailable. Use Escape while Tovik has focus, or switch to Home."));
  EXPECT_TRUE(controller.isPresented());  // works without the key
  controller.setPresented(false);
  input.offerGrabs(true);
  controller.setPresented(true);
  EXPECT_EQ(model.shortcutNotice(), std::nullopt);
  EXPECT_TRUE(controller.holdsHideKey());
}

TEST_F(TeleprompterControllerTest, TheIslandsHotKeyAndTheHideKeyHoldTogether) {
  const DesktopInput::KeyPress islandKey{VirtualKey::letterN, VirtualKey::commandFlag | VirtualKey::shiftFlag};
  ASSERT_TRUE(input.setHotKey(islandKey));
  int islandKeys = 0;
  input.onKeyDown = [&](const DesktopInput::KeyPress& k) { islandKeys += k.keyCode == islandKey.keyCode; };
  controller.present();
  input.keyDown(islandKey.keyCode, islandKey.flags);
  EXPECT_EQ(islandKeys, 1);
  EXPECT_TRUE(controller.isPresented());
  pressHideKey();
  EXPECT_FALSE(controller.isPresented());
  EXPECT_EQ(input.hotKey()->keyCode, islandKey.keyCode);
}

}  // namespace
