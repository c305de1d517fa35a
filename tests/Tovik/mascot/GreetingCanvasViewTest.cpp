// The greeting view on the fake clock: its cues, its completion (by the job
// or by a late frame), the cut and its undoing, restarting, and what it
// draws. Leaves a sheet of frames under the build folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <vector>

#include "GreetingCanvasView.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"

namespace {

constexpr double nw = 184, nh = 32;

class GreetingCanvasViewTest : public ::testing::Test {
 protected:
  GreetingCanvasViewTest() { testApplication(); }

  struct Event {
    QString what;
    double at;  // seconds since the greeting started
  };

  GreetingCanvasView view{{
      .scheduler = &clock,
      .playSound = [this](const QString& name) { events.push_back({name, clock.now() - start}); },
      .onComplete = [this] { events.push_back({"complete", clock.now() - start}); },
  }};

  void appear() {
    start = clock.now();
    view.appear();
  }
  // Moves the clock to `t` seconds since the start.
  void until(double t) { clock.advance(start + t - clock.now()); }

  QImage frame(double dpr = 1) {
    QImage image(QSize(520, 150) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    view.paint(p, QRectF(0, 0, 520, 150), clock.now(), nw, nh);
    return image;
  }

  std::vector<QString> names() const {
    std::vector<QString> out;
    for (const Event& e : events) out.push_back(e.what);
    return out;
  }

  ManualScheduler clock;
  double start = 0;
  std::vector<Event> events;
};

// The bounds of the bright (robot) pixels of a frame, in points.
QRectF brightBounds(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) > 128) box |= QRect(x, y, 1, 1);
  const double dpr = image.devicePixelRatio();
  return QRectF(box.left() / dpr, box.top() / dpr, box.width() / dpr, box.height() / dpr);
}

}  // namespace

TEST_F(GreetingCanvasViewTest, PlaysItsSoundsOnCueAndCompletesOnceWithoutFrames) {
  appear();
  until(10);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].what, "new-greet");
  EXPECT_NEAR(events[0].at, 1.36, 1e-9);
  EXPECT_EQ(events[1].what, "new-blip");
  EXPECT_NEAR(events[1].at, 2.72, 1e-9);
  EXPECT_EQ(events[2].what, "complete");
  EXPECT_NEAR(events[2].at, 4.65, 1e-9);
  frame();  // a late frame does not complete it again
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(GreetingCanvasViewTest, AFrameFromFourPointSixCompletesItEarlyAndOnce) {
  appear();
  until(4.59);
  frame();
  EXPECT_EQ(names().back(), "new-blip");
  until(4.6);
  frame();
  EXPECT_EQ(names().back(), "complete");
  EXPECT_NEAR(events.back().at, 4.6, 1e-9);
  until(6);
  frame();
  const auto all = names();
  EXPECT_EQ(std::count(all.begin(), all.end(), QString("complete")), 1);
}

TEST_F(GreetingCanvasViewTest, ACutStopsTheCuesAndShrinksTheRobotIntoTheRestingIsland) {
  appear();
  until(2.0);
  view.interrupt();
  until(2.1);
  view.interrupt();  // a second cut moves nothing
  EXPECT_DOUBLE_EQ(view.cutTime(), 2.0);
  EXPECT_TRUE(view.isShrinking(clock.now()));
  until(10);
  EXPECT_EQ(names(), std::vector<QString>{"new-greet"});

  // After 0.34 s: 17 points tall, 22 points inside the left end of the
  // resting island (nw + 92 wide, centred at 260), vertically centred.
  view.disappear();
  appear();
  until(2.0);
  view.interrupt();
  until(2.34);
  EXPECT_FALSE(view.isShrinking(clock.now()));
  for (double dpr : {1.0, 2.0}) {
    const QRectF robot = brightBounds(frame(dpr));
    EXPECT_NEAR(robot.center().x(), 260 - (nw + 92) / 2 + 22, 1.0) << dpr;
    EXPECT_NEAR(robot.center().y(), nh / 2, 1.0) << dpr;
    EXPECT_NEAR(robot.height(), 17, 1.5) << dpr;
  }
}

TEST_F(GreetingCanvasViewTest, AHoverUndoesOnlyALateCut) {
  struct Case {
    double cutAt;
    bool undone;
  };
  for (const Case c : {Case{3.0, false}, Case{4.95, true}, Case{5.0, true}}) {
    view.disappear();
    events.clear();
    appear();
    until(c.cutAt);
    view.interrupt();
    until(c.cutAt + 0.5);
    view.hover();
    EXPECT_EQ(!view.isCut(), c.undone) << c.cutAt;
  }
  // Undone, the settled pose is back.
  const QRectF robot = brightBounds(frame());
  EXPECT_NEAR(robot.center().y(), 90, 2);
}

TEST_F(GreetingCanvasViewTest, ReappearingRestartsTheGreeting) {
  appear();
  until(2.0);
  view.interrupt();
  view.disappear();
  clock.advance(30);
  events.clear();
  appear();
  EXPECT_FALSE(view.isCut());
  EXPECT_DOUBLE_EQ(view.elapsed(clock.now()), 0);
  view.appear();  // shown already: nothing restarts
  until(5);
  EXPECT_EQ(names(), (std::vector<QString>{"new-greet", "new-blip", "complete"}));
}

TEST_F(GreetingCanvasViewTest, HidingCancelsThePendingCues) {
  appear();
  until(1.0);
  view.disappear();
  until(10);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(GreetingCanvasViewTest, RendersTheFramesAndACut) {
  const double times[] = {0.1, 0.3, 0.6, 1.0, 1.45, 1.9, 2.5, 2.9, 3.5, 4.65};
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  QImage sheets[2];
  for (int scale = 1; scale <= 2; ++scale) {
    std::vector<QImage> frames;
    view.disappear();
    appear();
    for (double t : times) {
      until(t);
      frames.push_back(frame(scale));
    }
    view.disappear();
    appear();
    until(2.0);
    view.interrupt();
    for (double d : {0.1, 0.2, 0.34}) {
      until(2.0 + d);
      frames.push_back(frame(scale));
    }
    // Two columns, each frame 520 x 150 points with a gap.
    const int cols = 2, rows = (int(frames.size()) + 1) / 2;
    QImage sheet(QSize(cols * 530, rows * 160) * scale, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(scale);
    sheet.fill(QColor(40, 40, 44));
    QPainter p(&sheet);
    for (size_t i = 0; i < frames.size(); ++i) p.drawImage(QPoint(int(i % cols) * 530, int(i / cols) * 160), frames[i]);
    p.end();
    sheet.setDevicePixelRatio(1);
    sheets[scale - 1] = sheet;
  }
  // Both scales, one above the other.
  QImage both(sheets[1].width(), sheets[0].height() + sheets[1].height(), QImage::Format_ARGB32_Premultiplied);
  both.fill(Qt::white);
  QPainter p(&both);
  p.drawImage(0, 0, sheets[0]);
  p.drawImage(0, sheets[0].height(), sheets[1]);
  p.end();
  ASSERT_TRUE(both.save(dir + "/greeting-frames.png"));
}
