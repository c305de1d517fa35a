// The open island on the Qt event loop's own clock, as the app runs it: the
// pages' unit tests hold their clocks; here the island's one timer has to
// bring the clock tile's next second to the screen by itself, drawing only
// the tile that changed.

#include <gtest/gtest.h>

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <chrono>
#include <thread>

#include "AppState.h"
#include "HeadlessDesktopInput.h"
#include "ClockWidget.h"
#include "HomeGridView.h"
#include "HomeTile.h"
#include "IslandContentView.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandRuntimeActivity.h"
#include "IslandWindowController.h"
#include "MonotonicClock.h"
#include "NotificationCenter.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"

namespace {

// The parts of the view drawn, paint event by paint event; a grab of the
// view by the test itself is not recorded.
struct PaintRecorder : QObject {
  struct Paint {
    QRegion region;
    double at;  // on the island's clock
  };
  std::vector<Paint> painted;
  bool paused = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !paused)
      painted.push_back({static_cast<QPaintEvent*>(event)->region(), QtScheduler::shared().now()});
    return false;
  }
};

class IslandOnTheRealClock : public ::testing::Test {
 protected:
  IslandOnTheRealClock() {
    testApplication();
    controller = std::make_unique<IslandWindowController>(
        [] { return std::vector<IslandDisplaySnapshot>{{QRectF(0, 0, 1920, 1080), 0, std::nullopt, std::nullopt, true}}; },
        displayCenter, workspaceCenter, state, QtScheduler::shared(), notifications, input, &activity);
    controller->showWindow();
    // The pointer rests on the open island with a button held: it stays open.
    input.setButtonsDown(true);
    input.movePointer(QPointF(controller->islandPanel()->pos()) + QPointF(panelWidth() / 2, 20));
    controller->expand(IslandView::overview);
    EXPECT_TRUE(waitUntil([&] { return root().isSettled() && state.mode() == IslandMode::expanded; }, 10));
    runFor(0.8);  // the opening springs come to rest
    root().installEventFilter(&paints);
  }
  ~IslandOnTheRealClock() override {
    root().removeEventFilter(&paints);
    controller.reset();
    drainEvents();
  }

  IslandRootView& root() { return *controller->rootView(); }
  double panelWidth() { return root().width(); }
  // Runs the event loop, timers and all, for `seconds` of real time.
  static void runFor(double seconds) {
    const double end = MonotonicClock::now() + seconds;
    waitUntil([&] { return MonotonicClock::now() >= end; }, seconds + 5);
  }

  // Slot 1 or 2 of the overview, in the view's coordinates.
  QRectF tile(int slot) {
    const QRectF page = root().container().pageFrame(QtScheduler::shared().now());
    const double width = (page.width() - HomeGridView::leadingPadding - HomeGridView::spacing) / 2;
    const double left = page.left() + HomeGridView::leadingPadding + (slot == 1 ? 0 : width + HomeGridView::spacing);
    return {left, page.top(), width, page.height()};
  }
  // The page's next moment still to be drawn. A step due by the next frame
  // may be drawn already, between frames, and wait there for its moment:
  // the frames show it within one, and the step after it is the one wanted.
  std::optional<double> nextMomentToDraw() {
    std::optional<double> next;
    waitUntil([&] {
      const double now = QtScheduler::shared().now();
      next = root().container().nextPageRedraw(now);
      return next && *next > now + 0.05;
    }, 15);
    return next;
  }
  QImage shot(const QRectF& area) {
    paints.paused = true;
    QImage image = root().grab(area.toAlignedRect()).toImage();
    paints.paused = false;
    return image;
  }
  // Whether a paint event since that moment drew the point.
  bool painted(QPointF at, double since = -1e9) const {
    return std::any_of(paints.painted.begin(), paints.painted.end(), [&](const PaintRecorder::Paint& p) {
      return p.at >= since && p.region.contains(at.toPoint());
    });
  }

  MemoryUserDefaults defaults;
  AppState state{defaults, AppStateServices{}};
  NotificationCenter displayCenter, workspaceCenter, notifications;
  HeadlessDesktopInput input;
  IslandRuntimeActivity activity{workspaceCenter, notifications, [] { return false; }, false};
  std::unique_ptr<IslandWindowController> controller;
  PaintRecorder paints;
};

TEST_F(IslandOnTheRealClock, TheClockTileTicksAndOnlyItIsDrawnAgain) {
  state.homeTile1.set(HomeWidget::clock);
  state.homeTile2.set(HomeWidget::shelf);
  // The tile whose kind changed has come in, and the whole island's last
  // frame of that change is behind: a frame of the mascot alone has been
  // drawn since. A busy machine may take its time; the deadlines are no
  // budget.
  runFor(1);
  ASSERT_TRUE(waitUntil([&] { return root().isSettled(); }, 15)) << "the island never came to rest";
  paints.painted.clear();
  ASSERT_TRUE(waitUntil([&] { return !paints.painted.empty() && !paints.painted.back().region.contains(tile(2).center().toPoint()); }, 15))
      << "no frame of the mascot alone after the change";
  // The face's next second after the one about to be shot; a frame already
  // on its way may still draw that one.
  const auto next = nextMomentToDraw();
  ASSERT_TRUE(next.has_value());
  const QImage before = shot(tile(1));
  paints.painted.clear();
  const QRectF content = HomeTile::contentRect(tile(1), HomeWidget::clock);
  const QPointF face(content.right() - ClockWidget::faceSide / 2, content.center().y());
  // The next second comes to the face by the island's own timer.
  EXPECT_TRUE(waitUntil([&] { return painted(face, *next); }, 15)) << "the clock's face was never drawn again";
  runFor(0.1);  // a redraw that came a moment early is followed by the one that shows the second
  EXPECT_FALSE(painted(tile(2).center())) << "the still tile beside it was drawn again";
  EXPECT_NE(shot(tile(1)), before) << "the clock tile stood still";
}

// The view draws a page's layer between frames when it can (a queued call
// after a frame). A second that came just before must still reach the
// screen: the island's own picture of its still content is out of date too.
TEST_F(IslandOnTheRealClock, ASecondDrawnBetweenFramesStillReachesTheScreen) {
  state.homeTile1.set(HomeWidget::clock);
  runFor(1);
  ASSERT_TRUE(waitUntil([&] { return root().isSettled(); }, 15)) << "the island never came to rest";
  IslandContainer& island = root().container();
  const auto due = nextMomentToDraw();
  ASSERT_TRUE(due.has_value());
  const QImage before = shot(tile(1));
  // The loop is held while the second comes, so no frame draws it first.
  std::this_thread::sleep_for(std::chrono::duration<double>(*due - QtScheduler::shared().now() + 0.02));
  const double now = QtScheduler::shared().now();
  ASSERT_TRUE(island.layerWanted(now));
  island.prepareLayer(root().devicePixelRatioF(), now);
  EXPECT_FALSE(island.layerWanted(now));
  EXPECT_NE(shot(tile(1)), before) << "the clock tile shows the second before";
}

}  // namespace
