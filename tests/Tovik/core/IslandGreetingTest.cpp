// The launch greeting in the island: its cues and completion on the fake
// clock, the cut when the island leaves the greeting, the hand-over to the
// island's own mascot, and the frame rate it asks for.

#include "IslandTestFixture.h"

#include <QDir>
#include <QImage>
#include <QPainter>

namespace {

using State = IslandStateMachine::State;

class IslandGreeting : public IslandFixture {
 protected:
  void SetUp() override {
    makeController();
    record({NotificationName::greetComplete, NotificationName::greetingInterrupt});
    controller->fsm().enter(State::greeting);
    drainEvents();
    controller->rootView()->sync();
    start = clock.now();
  }
  IslandContainer& container() { return controller->rootView()->container(); }
  // Moves to `t` seconds since the greeting started, frame by frame.
  void until(double t) {
    while (clock.now() < start + t - 1e-9) {
      clock.advance(std::min(1.0 / 60, start + t - clock.now()));
      drainEvents();
    }
  }
  int count(const QString& name) const { return postedNames().count(name); }
  QStringList greetingSounds() const {
    QStringList out;
    for (const QString& s : sounds)
      if (s == "new-greet" || s == "new-blip") out << s;
    return out;
  }

  QImage render() {
    QImage image(QSize(720, 340), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    controller->rootView()->render(&image);
    return image;
  }

  // The top of the panel, one frame under the other, on a light desktop.
  static void saveCut(const std::vector<QImage>& frames) {
    QImage sheet(720, int(frames.size()) * 60, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(220, 222, 226));
    QPainter p(&sheet);
    for (size_t i = 0; i < frames.size(); ++i) p.drawImage(QPoint(0, int(i) * 60), frames[i].copy(0, 0, 720, 56));
    p.end();
    const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(sheet.save(dir + "/island-greeting-cut.png"));
  }

  double start = 0;
};

}  // namespace

TEST_F(IslandGreeting, PlaysThroughThenRestsWithTheRobotShrunkIntoTheMascotsPlace) {
  EXPECT_TRUE(container().greeting().isShown());
  EXPECT_TRUE(controller->rootView()->isDrawingFrames());
  until(4.7);
  EXPECT_EQ(greetingSounds(), (QStringList{"new-greet", "new-blip"}));
  EXPECT_EQ(count(NotificationName::greetComplete), 1);
  // The island rests soon after; the greeting is cut on the way out and the
  // mascot takes over where the robot ends up.
  until(6.5);
  EXPECT_EQ(controller->fsm().state(), State::rest);
  EXPECT_EQ(count(NotificationName::greetingInterrupt), 1);
  EXPECT_FALSE(container().greeting().isShrinking(clock.now()));
  EXPECT_DOUBLE_EQ(container().mascotOpacity(clock.now()), 1);
  EXPECT_EQ(count(NotificationName::greetComplete), 1);
}

TEST_F(IslandGreeting, LeavingEarlyCutsTheGreetingAndHandsOverAfterTheShrink) {
  until(2.0);
  controller->collapse();
  drainEvents();
  EXPECT_EQ(count(NotificationName::greetingInterrupt), 1);
  EXPECT_NEAR(container().greeting().cutTime(), 2.0, 1e-6);
  until(2.2);
  // Still shrinking over the resting island; the mascot waits.
  EXPECT_TRUE(container().greeting().isShrinking(clock.now()));
  EXPECT_DOUBLE_EQ(container().mascotOpacity(clock.now()), 0);
  EXPECT_TRUE(controller->rootView()->isDrawingFrames());
  // The robot is drawn over the resting island's left end.
  const QImage frame = render();
  const QRectF island = container().drawnFrame(clock.now());
  int bright = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = int(island.left()); x < int(island.left()) + 50; ++x) bright += qGray(frame.pixel(x, y)) > 200;
  EXPECT_GT(bright, 20);

  until(2.4);
  EXPECT_FALSE(container().greeting().isShrinking(clock.now()));
  EXPECT_DOUBLE_EQ(container().mascotOpacity(clock.now()), 1);
  saveCut({frame, render()});
  until(6);
  EXPECT_EQ(greetingSounds(), QStringList{"new-greet"});
  EXPECT_EQ(count(NotificationName::greetComplete), 0);
}

TEST_F(IslandGreeting, KeepsToThirtyFramesInLowPowerAndItsCuesNeedNoFrames) {
  EXPECT_EQ(container().frameRate(clock.now()), 60);
  lowPower = true;
  notifications.post(PlatformNotification::powerStateDidChange);
  EXPECT_EQ(container().frameRate(clock.now()), 30);
  // Nobody sees it: no frames, but the cues still come on time.
  workspaceCenter.post(PlatformNotification::screensDidSleep);
  until(0.5);
  EXPECT_FALSE(controller->rootView()->isDrawingFrames());
  until(4.7);
  EXPECT_EQ(greetingSounds(), (QStringList{"new-greet", "new-blip"}));
  EXPECT_EQ(count(NotificationName::greetComplete), 1);
}
