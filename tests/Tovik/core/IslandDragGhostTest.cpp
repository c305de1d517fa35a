// Lifting the mascot out of the island, throwing it home, and the dizzy
// reaction, on the fake clock.

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <QWindow>
#include <cmath>

#include "IslandDragGhost.h"
#include "IslandTestFixture.h"

using State = IslandStateMachine::State;

namespace {
const QPointF overviewMascot(154, 96);
double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
}  // namespace

class DragGhost : public IslandFixture {
 protected:
  void SetUp() override {
    makeController();
    collapseOnce();
    record({NotificationName::triggerEmote});
  }
  void mouse(QEvent::Type type, QPointF globalPoint, Qt::MouseButtons buttons) {
    const QPointF local = globalPoint - QPointF(controller->islandPanel()->pos());
    QMouseEvent e(type, local, globalPoint, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(controller->islandPanel()->windowHandle(), &e);
  }
  // Presses the mascot and drags it to `to` (global) in steps of one poll.
  void liftAndDrag(QPointF from, QPointF to, int steps) {
    input.setButtonsDown(true);
    input.movePointer(from);
    clock.advance(1.0 / 60);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) {
      const QPointF p = from + (to - from) * (double(i) / steps);
      input.movePointer(p);
      mouse(QEvent::MouseMove, p, Qt::LeftButton);
      clock.advance(1.0 / 60);
    }
  }
  void letGo(QPointF at) {
    input.setButtonsDown(false);
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    drainEvents();
  }
};

TEST_F(DragGhost, TheMascotLiftsOutFollowsThePointerAndFliesHome) {
  controller->expand(IslandView::overview);
  const QPointF start = global(overviewMascot);
  liftAndDrag(start, start + QPointF(300, 400), 30);
  IslandDragGhost& ghost = controller->dragGhost();
  ASSERT_TRUE(ghost.exists());
  EXPECT_TRUE(controller->inAttachDrag());
  EXPECT_TRUE(state.isDraggingBot());
  EXPECT_EQ(emotes(), std::vector<BotEmote>{BotEmote::love});
  EXPECT_LT(distance(ghost.frame().center(), start + QPointF(300, 400)), 1.5);
  EXPECT_NEAR(ghost.frame().width(), 67, 1);
  // The island keeps its mascot's place but draws it transparent.
  EXPECT_EQ(controller->rootView()->container().mascotOpacity(clock.now()), 0);

  sounds.clear();
  letGo(start + QPointF(300, 400));
  EXPECT_FALSE(controller->inAttachDrag());
  EXPECT_TRUE(ghost.isFlying());
  EXPECT_EQ(sounds, QStringList{"new-pop"});
  // Dragged at 300, 400 points in half a second: thrown at about 600, 800.
  EXPECT_NEAR(ghost.throwVelocity().x(), 600, 30);
  EXPECT_NEAR(ghost.throwVelocity().y(), 800, 40);

  // Full size during the free flight, then shrinking toward home.
  clock.advance(0.1);
  EXPECT_NEAR(ghost.frame().width(), 67, 1);
  double elapsed = 0.1;
  double smallest = 1e9;
  while (ghost.exists() && elapsed < 3) {
    clock.advance(1.0 / 60);
    elapsed += 1.0 / 60;
    if (ghost.exists()) smallest = std::min(smallest, ghost.frame().width());
  }
  EXPECT_FALSE(ghost.exists());
  EXPECT_LE(elapsed, 2.55);
  EXPECT_LT(smallest, 40);
  EXPECT_FALSE(state.isDraggingBot());
  EXPECT_EQ(emotes(), (std::vector<BotEmote>{BotEmote::love, BotEmote::surprised}));
  sounds.removeAll("new-close");  // the island closed meanwhile: the pointer is away
  EXPECT_EQ(sounds, (QStringList{"new-pop", "new-gulp"}));
}

TEST_F(DragGhost, AFastFlickIsCappedAndStopsAtTheScreensEdge) {
  controller->expand(IslandView::overview);
  const QPointF start = global(overviewMascot);
  liftAndDrag(start, start + QPointF(1800, 0), 6);  // 18,000 points a second
  letGo(start + QPointF(1800, 0));
  IslandDragGhost& ghost = controller->dragGhost();
  EXPECT_NEAR(std::hypot(ghost.throwVelocity().x(), ghost.throwVelocity().y()), 2600, 1);
  double maxRight = 0;
  for (int i = 0; i < 30 && ghost.exists(); ++i) {
    clock.advance(1.0 / 60);
    if (ghost.exists()) maxRight = std::max(maxRight, ghost.frame().right());
  }
  EXPECT_LE(maxRight, 1920 + 1);
}

TEST_F(DragGhost, AGhostThatRestedIsNotThrownAndFindsTheCompactHome) {
  // Dragged out of the resting island: home is the compact left wing.
  const QPointF home = global(QPointF(222 + 22, 16));
  EXPECT_EQ(controller->tovikHomeOnScreen(), home);
  liftAndDrag(home, home + QPointF(0, 300), 10);
  ASSERT_TRUE(controller->dragGhost().exists());
  clock.advance(0.2);  // rests longer than the throw's memory
  controller->pollFrame();
  letGo(home + QPointF(0, 300));
  EXPECT_EQ(controller->dragGhost().throwVelocity(), QPointF(0, 0));
  clock.advance(2.6);
  EXPECT_FALSE(controller->dragGhost().exists());
}

TEST_F(DragGhost, ANewDragDuringTheFlightRemovesTheFlyingGhostQuietly) {
  controller->expand(IslandView::overview);
  const QPointF start = global(overviewMascot);
  liftAndDrag(start, start + QPointF(0, 200), 10);
  letGo(start + QPointF(0, 200));
  clock.advance(0.1);
  ASSERT_TRUE(controller->dragGhost().isFlying());
  sounds.clear();
  posted.clear();
  liftAndDrag(start, start + QPointF(50, 50), 5);
  EXPECT_TRUE(controller->dragGhost().exists());
  EXPECT_FALSE(controller->dragGhost().isFlying());
  EXPECT_EQ(emotes(), std::vector<BotEmote>{BotEmote::love});  // no surprise, no gulp
  EXPECT_FALSE(sounds.contains("new-gulp"));
  letGo(start + QPointF(50, 50));
}

TEST_F(DragGhost, DizzyShowsTheConfusedPageThenReturnsToThePreviousOne) {
  controller->expand(IslandView::clipboard);
  notifications.post(NotificationName::botDizzy);
  EXPECT_EQ(state.view(), IslandView::confused);
  EXPECT_EQ(state.stateOverride(), BotState::dizzy);
  clock.advance(3.2);
  EXPECT_EQ(state.view(), IslandView::confused);
  clock.advance(0.2);
  EXPECT_EQ(state.view(), IslandView::clipboard);
  EXPECT_FALSE(state.stateOverride());
  EXPECT_EQ(emotes(), std::vector<BotEmote>{BotEmote::happy});

  // A page chosen meanwhile stays.
  notifications.post(NotificationName::botDizzy);
  state.view.set(IslandView::agents);
  clock.advance(3.4);
  EXPECT_EQ(state.view(), IslandView::agents);

  // Dizzy again while dizzy: restored 3.3 s after the last, to the overview.
  controller->collapse();
  notifications.post(NotificationName::botDizzy);
  EXPECT_EQ(controller->fsm().state(), State::open);
  clock.advance(2);
  notifications.post(NotificationName::botDizzy);
  clock.advance(2);
  EXPECT_EQ(state.view(), IslandView::confused);
  clock.advance(1.4);
  EXPECT_EQ(state.view(), IslandView::overview);
}

// Without a compositing manager the ghost's window is cut to its picture at
// its device pixels: every opaque pixel at full fade, none at none, about half of them half-way,
// spread over the whole of it.
TEST(DragGhostShape, TheShapeHoldsTheOpaquePixelsAndDissolvesWithTheFade) {
  for (double dpr : {1.0, 2.0}) {
    QImage picture(QSize(67, 67) * dpr, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
      QPainter p(&picture);
      p.fillRect(QRectF(20, 10, 30, 40), Qt::white);
    }
    const auto area = [](const QRegion& r) {
      int n = 0;
      for (const QRect& rect : r) n += rect.width() * rect.height();
      return n;
    };
    // In the picture's device pixels.
    const QRect opaque = QTransform::fromScale(dpr, dpr).mapRect(QRect(20, 10, 30, 40));
    const QRegion full = IslandDragGhost::shapeOf(picture, 1);
    EXPECT_EQ(full, QRegion(opaque)) << dpr;
    EXPECT_TRUE(IslandDragGhost::shapeOf(picture, 0).isEmpty());
    const QRegion half = IslandDragGhost::shapeOf(picture, 0.5);
    EXPECT_EQ(area(half), opaque.width() * opaque.height() / 2) << dpr;
    EXPECT_EQ(half.boundingRect(), opaque) << dpr;
    EXPECT_TRUE((half - full).isEmpty());
  }
}

// An antialiased edge is cut clean: a pixel less than half covered is left
// out, one at least half covered is in and shows its own colour at full
// strength, not darkened by its coverage (the rim a window without blending
// would show).
TEST(DragGhostShape, TheEdgeIsCutCleanAndShowsItsOwnColours) {
  struct Case {
    int alpha;
    bool inShape;
  };
  const Case cases[] = {{0, false}, {60, false}, {127, false}, {128, true}, {200, true}, {255, true}};
  const QColor colour(0xFF, 0x6B, 0x5B);
  for (double dpr : {1.0, 2.0}) {
    for (const Case& c : cases) {
      QImage picture(QSize(8, 8) * dpr, QImage::Format_ARGB32_Premultiplied);
      picture.setDevicePixelRatio(dpr);
      QColor edge = colour;
      edge.setAlpha(c.alpha);
      picture.fill(edge);
      EXPECT_EQ(IslandDragGhost::shapeOf(picture, 1).isEmpty(), !c.inShape) << c.alpha << " @" << dpr;
      if (!c.inShape) continue;
      const QColor shown = IslandDragGhost::opaqueColours(picture).pixelColor(3, 3);
      EXPECT_EQ(shown.alpha(), 255) << c.alpha;
      for (const auto& [got, want] : {std::pair{shown.red(), colour.red()}, {shown.green(), colour.green()},
                                      {shown.blue(), colour.blue()}})
        EXPECT_NEAR(got, want, 2) << c.alpha << " @" << dpr;
    }
  }
}
