// The pointer poll (60 Hz while anything moves) through the headless desktop input on the fake
// clock: hover and intent, the hover zone, click-through, the pointer
// position for the mascot's eyes, petting the mascot, and the close delay
// with its countdown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include <limits>

#include "IslandTestFixture.h"

using State = IslandStateMachine::State;

namespace {
// The resting island in the 720-point panel, and the open one on the overview.
const QRectF resting(222, 0, 276, 32);
const QRectF openOverview(100, 0, 520, 160);
// The mascot on the overview: 54 from the left, halfway down the content.
const QPointF overviewMascot(100 + 54, 96);
constexpr double tick = 1.0 / 60;
}  // namespace

class PointerPoll : public IslandFixture {
 protected:
  void SetUp() override {
    makeController();
    collapseOnce();
    pointerAt(QPointF(360, 300), 0.5);  // far below the island, at rest
  }
};

TEST_F(PointerPoll, AFastPointerCrossingTheIslandDoesNotArmItASlowingOneDoes) {
  std::vector<State> seen;
  for (double x = 150; x <= 560; x += 20) {  // 20 points a tick: 1,200 points a second
    pointerAt(QPointF(x, 16));
    seen.push_back(controller->fsm().state());
    EXPECT_GE(controller->cursorSpeed(), 900) << x;
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](State s) { return s == State::rest; }));

  // Slowing down on the island: once the smoothed speed falls below 900
  // the machine arms, and the dwell opens it.
  int ticks = 0;
  for (double x = 540; x > 400 && controller->fsm().state() == State::rest; x -= 12, ++ticks) {
    pointerAt(QPointF(x, 16));
  }
  EXPECT_EQ(controller->fsm().state(), State::arming);
  EXPECT_LT(controller->cursorSpeed(), 900);
  EXPECT_LE(ticks, 3);  // 720 points a second arms at once
  polls(0.2);
  EXPECT_EQ(controller->fsm().state(), State::open);
  EXPECT_EQ(state.mode(), IslandMode::expanded);
  EXPECT_EQ(state.view(), IslandView::overview);
}

// After the poll has rested, a pass along the island at 9,000 points a
// second is read at that speed from its first poll, not as its travel spread
// over the rest.
TEST_F(PointerPoll, AFastPassAlongTheRestingIslandAfterARestDoesNotArmIt) {
  polls(2);
  polls(0.25);  // halfway between two resting polls
  ASSERT_FALSE(controller->pollsAtDisplayRate());
  for (double x = 210; x <= 660; x += 150) {  // 150 points a tick
    pointerAt(QPointF(x, 16));
    EXPECT_EQ(controller->fsm().state(), State::rest) << x;
    EXPECT_GE(controller->cursorSpeed(), 900) << x;
  }
  polls(1);
  EXPECT_EQ(controller->fsm().state(), State::rest);
}

// A file dragged onto the resting island and on beyond it: once the pointer
// is off the island the card no longer invites the drop and the mascot turns
// back, whether or not the drag's source said it left; the page is left to
// the close rules.
TEST_F(PointerPoll, AFileDragGoneOnBeyondTheIslandNoLongerInvitesTheDrop) {
  recordMorphs();
  input.setButtonsDown(true);
  pointerAt(QPointF(360, 16));
  ASSERT_TRUE(dragFileOnto(QPoint(360, 16)));
  drainEvents();
  ASSERT_TRUE(state.fileDragOver());
  pointerAt(QPointF(400, 16));  // along the open island: still over it
  EXPECT_TRUE(state.fileDragOver());
  pointerAt(QPointF(700, 16));  // beyond it, the button still held
  EXPECT_FALSE(state.fileDragOver());
  EXPECT_FALSE(UploadSequenceEngine::shared().isActive);  // the card's drop zone waits no more
  EXPECT_EQ(morphs, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(state.view(), IslandView::upload);
  input.setButtonsDown(false);  // let go there
  polls(tick);
  EXPECT_EQ(morphs, (std::vector<double>{1.0, 0.0}));
}

TEST_F(PointerPoll, AHeldButtonNeverArms) {
  input.setButtonsDown(true);
  pointerAt(QPointF(360, 16), 1.0);
  EXPECT_EQ(controller->fsm().state(), State::rest);
  input.setButtonsDown(false);
  polls(tick);
  EXPECT_EQ(controller->fsm().state(), State::arming);
}

TEST_F(PointerPoll, TheRestingIslandIsReachedFromFurtherAwayThanTheOpenOne) {
  const QPointF beside(resting.left() - 15, 16);
  pointerAt(beside);
  EXPECT_TRUE(controller->wasInHoverZone());
  EXPECT_FALSE(controller->wasInIsland());
  polls(0.6);
  EXPECT_EQ(controller->fsm().state(), State::open);

  // Open, the island is larger; 15 points beside its edge is away.
  const QPointF besideOpen(openOverview.left() - 15, 16);
  pointerAt(besideOpen, tick);
  EXPECT_FALSE(controller->wasInHoverZone());
  polls(0.4);
  EXPECT_EQ(controller->fsm().state(), State::rest);
  EXPECT_FALSE(state.closeDeadline);  // the short close shows no countdown
}

TEST_F(PointerPoll, ThePanelTakesClicksOnlyOnTheIslandOrWhileItIsDragged) {
  IslandPanel* panel = controller->islandPanel();
  EXPECT_TRUE(panel->ignoresMouseEvents());
  struct Case {
    QPointF at;
    bool takesClicks;
  };
  const Case cases[] = {
      {QPointF(resting.left() - 6, 16), true},   // within 6 points
      {QPointF(resting.left() - 7, 16), false},  // just beyond
      {QPointF(resting.center().x(), 37), true},
      {QPointF(resting.center().x(), 39), false},
      {QPointF(5, 335), false},  // the panel's far corner
  };
  for (const Case& c : cases) {
    pointerAt(c.at);  // one poll: the island is not yet open
    EXPECT_EQ(panel->ignoresMouseEvents(), !c.takesClicks) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(panel->inputArea() == panel->rect(), c.takesClicks);
  }
  EXPECT_EQ(state.mode(), IslandMode::compact);
}

// A button held elsewhere may be dragging a file from another application:
// the resting island takes the pointer before the drag reaches it (the drag
// looks for its drop target only as the pointer moves), the rest of the panel
// lets it through; without the button, nothing takes it there.
TEST_F(PointerPoll, WhileAButtonIsHeldTheIslandAloneTakesThePointer) {
  IslandPanel* panel = controller->islandPanel();
  const QPointF below(360, 300);
  input.setButtonsDown(true);
  pointerAt(below);
  EXPECT_EQ(panel->inputArea(), resting.adjusted(-6, -6, 6, 6).toAlignedRect());
  pointerAt(QPointF(360, 16));  // on the island, the button still held
  EXPECT_EQ(panel->inputArea(), resting.adjusted(-6, -6, 6, 6).toAlignedRect());
  input.setButtonsDown(false);
  pointerAt(below);
  EXPECT_TRUE(panel->ignoresMouseEvents());
}

TEST_F(PointerPoll, WithoutAScreenTheMachineHearsNothingAndTheEyesStayPut) {
  pointerAt(QPointF(300, 200));
  const QPointF eyes = state.mousePosition;
  EXPECT_EQ(eyes, global(QPointF(300, 200)));  // the screen starts at the origin

  screens = {};
  displayCenter.post(PlatformNotification::screenParametersChanged);
  ASSERT_EQ(state.islandScreenFrame().width(), 0);
  const QPointF before = state.mousePosition;
  pointerAt(QPointF(360, 16), 1.0);
  EXPECT_EQ(controller->fsm().state(), State::rest);
  EXPECT_EQ(state.mousePosition, before);
}

TEST_F(PointerPoll, TheEyesFollowOnlyMovesOfMoreThanAPoint) {
  screens = {plainScreen(QRectF(-1920, 0, 1920, 1080))};  // left of the primary
  displayCenter.post(PlatformNotification::screenParametersChanged);
  pointerAt(QPointF(300, 200));
  const QPointF start = state.mousePosition;
  EXPECT_EQ(start, QPointF(300 + 600, 200));  // from the screen's top-left corner
  pointerAt(QPointF(300.9, 200.9));
  EXPECT_EQ(state.mousePosition, start);
  pointerAt(QPointF(301.5, 200));
  EXPECT_EQ(state.mousePosition, QPointF(901.5, 200));
}

// A still pointer over a still island gets no polls at display rate; a move,
// and the island changing under the pointer, bring them back at once.
TEST_F(PointerPoll, AStillPointerRestsThePollUntilThePointerOrTheIslandMoves) {
  polls(0.6);
  EXPECT_FALSE(controller->pollsAtDisplayRate());
  pointerAt(QPointF(360, 16));
  EXPECT_TRUE(controller->pollsAtDisplayRate());
  EXPECT_TRUE(controller->wasInIsland());

  pointerAt(QPointF(360, 100), 1.0);  // below the resting island, inside the open one
  EXPECT_FALSE(controller->pollsAtDisplayRate());
  EXPECT_FALSE(controller->wasInIsland());
  controller->expand(IslandView::overview);
  polls(tick);
  EXPECT_TRUE(controller->wasInIsland());
}

TEST_F(PointerPoll, ADragOrPullKeepsTheIslandHoveredAndTakingClicks) {
  controller->expand(IslandView::overview);
  pointerAt(QPointF(400, 100));
  // Press away from the mascot on the open island: a pull starts.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(400, 100), global(QPointF(400, 100)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(controller->islandPanel()->windowHandle(), &press);
  ASSERT_TRUE(controller->pullStart());
  pointerAt(QPointF(400, 330), 1.0);  // far below the island, button held
  EXPECT_FALSE(controller->islandPanel()->ignoresMouseEvents());
  EXPECT_TRUE(controller->wasInHoverZone());
  EXPECT_EQ(controller->fsm().state(), State::open);
  EXPECT_EQ(controller->leaveDelay(), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(controller->pollsAtDisplayRate());  // the pull follows a still pointer too
}

TEST_F(PointerPoll, CloseDelaysOfThreeSecondsAndMoreShowTheirCountdown) {
  controller->expand(IslandView::overview);
  pointerAt(QPointF(360, 50));
  for (double delay : {3.0, 2.9}) {
    SCOPED_TRACE(delay);
    state.closeDeadline = QDateTime::currentDateTime();  // an earlier one
    controller->fsm().leaveDelay = [delay] { return delay; };
    pointerAt(QPointF(360, 330));
    EXPECT_EQ(state.closeDeadline.has_value(), delay >= 3);
    if (delay >= 3) {
      EXPECT_EQ(state.closeCountdown, 3);
    }
    pointerAt(QPointF(360, 50));  // back before it closes
    EXPECT_EQ(controller->fsm().state(), State::open);
  }
}

TEST_F(PointerPoll, LeavingTheUploadPageWaitsTheStickyDelayWithACountdown) {
  state.autoCloseInterval.set(15);
  controller->expand(IslandView::upload);
  pointerAt(QPointF(360, 50));
  pointerAt(QPointF(360, 330));
  ASSERT_TRUE(state.closeDeadline);
  EXPECT_EQ(state.closeCountdown, 15);
  polls(14.9);
  EXPECT_EQ(controller->fsm().state(), State::open);
  polls(0.2);
  EXPECT_EQ(controller->fsm().state(), State::rest);
}

// A tile's menu hangs below the island: while it is open the island stays
// open; once it is gone, chosen from or dismissed, the pointer below the
// island closes it after the usual delay.
TEST_F(PointerPoll, APageMenuKeepsTheIslandOpenOnlyWhileItShows) {
  const QPointF secondTile(500, 100), belowIsland(500, 300);
  for (const bool choose : {true, false}) {
    SCOPED_TRACE(choose ? "a choice" : "dismissed");
    controller->expand(IslandView::overview);
    settleDrawing();
    pointerAt(secondTile);
    QMouseEvent press(QEvent::MouseButtonPress, secondTile, global(secondTile), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(controller->islandPanel()->windowHandle(), &press);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    pointerAt(belowIsland, 2);  // into the menu
    EXPECT_EQ(controller->fsm().state(), State::open);

    QAction* battery = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == QLatin1String("Battery")) battery = action;
    ASSERT_NE(battery, nullptr);
    menu->hide();  // a menu hides before it reports the chosen item
    if (choose) battery->trigger();
    pointerAt(belowIsland, 0.3);
    EXPECT_EQ(controller->fsm().state(), State::open) << "closed before its delay";
    pointerAt(belowIsland, 0.2);
    EXPECT_EQ(controller->fsm().state(), State::rest);
    if (choose) EXPECT_EQ(state.homeTile2(), HomeWidget::battery);
  }
}

class MascotHover : public PointerPoll {
 protected:
  void SetUp() override {
    PointerPoll::SetUp();
    controller->expand(IslandView::overview);
    pointerAt(QPointF(400, 60), 7);  // on the island, away from the mascot, past any earlier love
    record({NotificationName::botBlink, NotificationName::botSetTgEs, NotificationName::triggerEmote});
    sounds.clear();
  }
};

TEST_F(MascotHover, RestingOnTheMascotBlinksGrowsTheEyesAndEarnsLoveOncePerSixSeconds) {
  pointerAt(overviewMascot);
  EXPECT_TRUE(controller->botHovering());
  EXPECT_EQ(postedNames(), (QStringList{NotificationName::botBlink, NotificationName::botSetTgEs}));
  EXPECT_DOUBLE_EQ(posted[1].object.toDouble(), 1.08);
  EXPECT_EQ(sounds, QStringList{"new-hover"});

  polls(1.85);
  EXPECT_TRUE(emotes().empty());
  polls(0.1);
  EXPECT_EQ(emotes(), std::vector<BotEmote>{BotEmote::love});
  EXPECT_EQ(sounds, (QStringList{"new-hover", "new-love"}));

  // Away and back within six seconds: nothing at all.
  posted.clear();
  pointerAt(QPointF(400, 60));
  ASSERT_EQ(postedNames(), QStringList{NotificationName::botSetTgEs});
  EXPECT_DOUBLE_EQ(posted[0].object.toDouble(), 1.0);
  pointerAt(overviewMascot, 3);
  EXPECT_EQ(postedNames(), QStringList{NotificationName::botSetTgEs});
}

TEST_F(MascotHover, MovingMoreThanFortyPointsOnTheMascotStartsThePettingAgain) {
  pointerAt(overviewMascot - QPointF(20, 10));
  polls(1.5);
  pointerAt(overviewMascot + QPointF(20, 30));  // 44.7 points on, still on the mascot
  polls(1.5);
  EXPECT_TRUE(emotes().empty());
  polls(0.5);
  EXPECT_EQ(emotes(), std::vector<BotEmote>{BotEmote::love});
}

TEST_F(MascotHover, WithMusicPlayingTheMascotWinksInstead) {
  NowPlaying::shared().isPlaying.set(true);
  pointerAt(overviewMascot);
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(sounds.isEmpty());
  polls(0.45);
  EXPECT_EQ(emotes(), std::vector<BotEmote>{BotEmote::wink});
}

TEST_F(MascotHover, ADizzyMascotAndPagesWithoutOneCannotBeHovered) {
  state.stateOverride.set(BotState::dizzy);
  pointerAt(overviewMascot, 3);
  EXPECT_FALSE(controller->botHovering());
  EXPECT_TRUE(posted.empty());
  state.stateOverride.set(std::nullopt);
  for (IslandView page : {IslandView::teleprompter, IslandView::greeting}) {
    state.view.set(page);
    pointerAt(overviewMascot);
    EXPECT_FALSE(controller->isBotHit(overviewMascot)) << IslandViews::rawValue(page);
    EXPECT_FALSE(controller->botHovering());
  }
}

TEST_F(PointerPoll, TheMascotHitFollowsTheLayoutTableInEveryMode) {
  // Compact: 22 from the island's left edge, 20 across (a 16.7-point radius).
  EXPECT_TRUE(controller->isBotHit(QPointF(resting.left() + 22, 16)));
  EXPECT_TRUE(controller->isBotHit(QPointF(resting.left() + 22 + 16, 16)));
  EXPECT_FALSE(controller->isBotHit(QPointF(resting.left() + 22 + 17.5, 16)));
  controller->expand(IslandView::empty);  // 70 from the left, 62 across
  EXPECT_TRUE(controller->isBotHit(QPointF(100 + 70 + 51, 96)));
  EXPECT_FALSE(controller->isBotHit(QPointF(100 + 70 + 52.5, 96)));
  state.view.set(IslandView::uploading);  // rides the progress track
  state.uploadProgress.set(0.5);
  EXPECT_TRUE(controller->isBotHit(QPointF(100 + 36 + 224, 110)));
  EXPECT_FALSE(controller->isBotHit(QPointF(100 + 46, 110)));
}

TEST_F(PointerPoll, EnteringTheIslandDuringTheGreetingTellsTheGreeting) {
  record({NotificationName::greetingHover});
  controller->fsm().enter(State::greeting);
  pointerAt(QPointF(360, 60));
  pointerAt(QPointF(360, 70));
  EXPECT_EQ(postedNames(), QStringList{NotificationName::greetingHover});
  polls(9.9);
  EXPECT_EQ(controller->fsm().state(), State::greeting);
  polls(0.1);  // the greeting ends 10 s after the pointer came
  EXPECT_NE(controller->fsm().state(), State::greeting);
}
