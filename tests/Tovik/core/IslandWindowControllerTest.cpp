/*
 * Runs a whole island controller on the fixture's fake screens, clock, input and notification
 * centres, and checks what reaches the panel, the app state, the sounds and the observers. A test
 * may prepare screens or shared services first, then calls makeController() and acts through
 * expand(), collapse(), the state machine, notifications or pointer moves. Reactions to a changed
 * page, track or meeting arrive through the event queue, so drainEvents() comes before looking at
 * them, while delays need the clock advanced. A new island is in hidden mode and leaves it only
 * with its first transition.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QMimeData>
#include <QWindow>
#include <limits>

#include "IslandTestFixture.h"
#include "NotificationName.h"

using State = IslandStateMachine::State;

TEST_F(IslandFixture, PanelSitsCentredOnTheTopEdgeOfTheChosenScreen) {
  makeController();
  IslandPanel* panel = controller->islandPanel();
  // Centred: (1920 - 720) / 2 = 600. This screen has no housing to measure, so the notch gets the
  // standard 184 by 32.
  EXPECT_EQ(panel->geometry(), QRect(600, 0, 720, 340));
  EXPECT_EQ(state.islandScreenFrame(), QRectF(0, 0, 1920, 1080));
  EXPECT_EQ(state.notchWidth(), 184);
  EXPECT_EQ(state.notchHeight(), 32);
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));

  // A screen with a housing, listed second, takes the island and is measured.
  screens = {plainScreen(QRectF(0, 0, 2560, 1440), true),
             {QRectF(2560, 0, 1512, 982), 38, 662, 662, false}};
  // Swapping the list alone moves nothing; the controller reads the screens again when this
  // arrives. The notch is then what the two side areas leave free, 1512 - 662 - 662 = 188, and 38
  // high.
  displayCenter.post(PlatformNotification::screenParametersChanged);
  EXPECT_EQ(panel->geometry(), QRect(2560 + 756 - 360, 0, 720, 340));
  EXPECT_EQ(state.islandScreenFrame(), QRectF(2560, 0, 1512, 982));
  EXPECT_EQ(state.notchWidth(), 188);
  EXPECT_EQ(state.notchHeight(), 38);
  EXPECT_EQ(controller->notchW(), 188);
  EXPECT_EQ(panel->notchHeight, 38);
}

TEST_F(IslandFixture, WithoutAScreenThePanelWaitsAndReturnsWithTheScreen) {
  screens = {};
  makeController();
  IslandPanel* panel = controller->islandPanel();
  // With no screen the panel is centred on x = 0, hence -360, and keeps its full size.
  EXPECT_EQ(panel->pos(), QPoint(-360, 0));
  EXPECT_EQ(panel->size(), QSize(720, 340));
  EXPECT_TRUE(state.islandScreenFrame().isNull());
  // The request is remembered although nothing can be shown yet: the panel appears by itself once
  // a wake or a screen change finds a screen.
  controller->showWindow();
  EXPECT_FALSE(panel->isVisible());

  screens = {plainScreen(QRectF(0, 0, 1920, 1080))};
  workspaceCenter.post(PlatformNotification::didWake);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->geometry(), QRect(600, 0, 720, 340));

  // Removed while visible, then added again elsewhere.
  screens = {};
  displayCenter.post(PlatformNotification::screenParametersChanged);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(state.islandScreenFrame().isNull());
  EXPECT_EQ(state.notchWidth(), 184);  // the last measurement stays
  screens = {plainScreen(QRectF(0, 0, 2560, 1440))};
  displayCenter.post(PlatformNotification::screenParametersChanged);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->geometry(), QRect(920, 0, 720, 340));
}

// Has no expectations: it passes if the posts return normally. The three centres belong to the
// fixture and outlive the controller, so a subscription left behind would still be called here.
TEST_F(IslandFixture, ReleasedControllerStopsObservingScreens) {
  makeController();
  controller.reset();
  displayCenter.post(PlatformNotification::screenParametersChanged);  // must not reach the released controller
  workspaceCenter.post(PlatformNotification::didWake);
  notifications.post(NotificationName::islandCollapse);
}

TEST_F(IslandFixture, ExpandOpensOnTheAskedPageAndSwitchesWhenOpen) {
  makeController();
  // The machine already rests, so this is no transition and the mode stays hidden. collapseOnce()
  // gets out of it by really opening and closing.
  controller->fsm().enter(State::rest);
  EXPECT_EQ(state.mode(), IslandMode::hidden);  // until the first transition
  collapseOnce();
  EXPECT_EQ(state.mode(), IslandMode::compact);
  controller->expand(IslandView::agents);
  EXPECT_EQ(controller->fsm().state(), State::open);
  EXPECT_EQ(state.view(), IslandView::agents);
  EXPECT_EQ(state.mode(), IslandMode::expanded);
  // The island is already open, so only the page changes.
  controller->expand(IslandView::clipboard);
  EXPECT_EQ(state.view(), IslandView::clipboard);
  controller->collapse();
  EXPECT_EQ(state.mode(), IslandMode::compact);
  sounds.clear();
  controller->collapse();  // already at rest: no transition
  EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(IslandFixture, ExpandDuringTheGreetingEndsItForThePage) {
  makeController();
  int interrupts = 0;
  notifications.addObserver(NotificationName::greetingInterrupt, [&](const Notification&) { ++interrupts; });
  controller->fsm().enter(State::greeting);
  EXPECT_EQ(state.view(), IslandView::greeting);
  EXPECT_EQ(state.mode(), IslandMode::expanded);
  // Starting a greeting posts no interrupt; only cutting it short for a page does.
  EXPECT_EQ(interrupts, 0);
  controller->expand(IslandView::agents);
  EXPECT_EQ(controller->fsm().state(), State::open);
  EXPECT_EQ(state.view(), IslandView::agents);
  EXPECT_EQ(interrupts, 1);
}

TEST_F(IslandFixture, GreetingCompleteLetsTheGreetingEnd) {
  makeController();
  controller->fsm().enter(State::greeting);
  notifications.post(NotificationName::greetComplete);
  // The notification starts the machine's closing delay of 0.6 s, which applies because the
  // pointer is not on the island.
  clock.advance(0.6);
  EXPECT_EQ(controller->fsm().state(), State::rest);
  EXPECT_EQ(state.mode(), IslandMode::compact);
}

TEST_F(IslandFixture, OpeningAndClosingSoundsExceptOnQuietPages) {
  makeController();
  collapseOnce();
  controller->fsm().click();
  EXPECT_EQ(sounds, QStringList{"new-open"});
  controller->fsm().enter(State::open);  // no transition, no sound
  controller->collapse();
  EXPECT_EQ(sounds, (QStringList{"new-open", "new-close"}));

  sounds.clear();
  // The attention and update pages are silent both ways, so neither the opening nor the closing
  // adds a sound.
  controller->expand(IslandView::attention);
  controller->collapse();
  controller->expand(IslandView::update);
  controller->collapse();
  EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(IslandFixture, AnOpeningWithoutAPageShowsTheUpdateCardWhenItWantsAttention) {
  makeController();
  controller->fsm().enter(State::rest);
  UpdateChecker::shared().moveOffer.set(true);
  // A click names no page, so the pending offer decides. An explicit page, as in the expand()
  // below, wins over the offer.
  controller->fsm().click();
  EXPECT_EQ(state.view(), IslandView::update);
  controller->collapse();
  controller->expand(IslandView::agents);
  EXPECT_EQ(state.view(), IslandView::agents);
  controller->collapse();
  UpdateChecker::shared().moveOffer.set(false);
  controller->fsm().click();
  // The last opening was on the agents page, yet a click without an offer shows the overview: the
  // earlier page is not restored.
  EXPECT_EQ(state.view(), IslandView::overview);
}

TEST_F(IslandFixture, PagesThatStayOpen) {
  makeController();
  using P = UpdateChecker::Phase;
  for (IslandView v : IslandViews::allCases) {
    // Left out because its answer depends on the checker's phase, which the two loops below go
    // through.
    if (v == IslandView::update) continue;
    EXPECT_EQ(controller->staysOpen(v), IslandViews::staysOpenWithoutPointer(v)) << IslandViews::rawValue(v);
  }
  for (P phase : {P::idle, P::asking, P::available, P::manual, P::failed}) {
    UpdateChecker::shared().phase.set(phase);
    EXPECT_FALSE(controller->staysOpen(IslandView::update));
  }
  // The checker is shared by all tests, so the last phase set here outlives this one. The
  // fixture's constructor puts it back to idle.
  for (P phase : {P::downloading, P::installing, P::restarting, P::needsRestart}) {
    UpdateChecker::shared().phase.set(phase);
    EXPECT_TRUE(controller->staysOpen(IslandView::update));
  }
}

TEST_F(IslandFixture, LeaveDelayAndCountdownByPage) {
  makeController();
  const double never = std::numeric_limits<double>::infinity();
  state.autoCloseInterval.set(20);
  controller->expand(IslandView::upload);
  EXPECT_EQ(controller->leaveDelay(), 20);
  // The pair is needed: a close is planned only when the pointer leaves after having been seen
  // inside. A single false would leave the deadline empty.
  controller->fsm().updateHover(true, true);
  controller->fsm().updateHover(false, true);
  ASSERT_TRUE(state.closeDeadline);
  EXPECT_EQ(state.closeCountdown, 20);
  clock.advance(20);
  EXPECT_EQ(state.mode(), IslandMode::compact);
  EXPECT_FALSE(state.closeDeadline);

  controller->expand(IslandView::overview);
  EXPECT_EQ(controller->leaveDelay(), 0.4);
  // A file held over the island, or a running upload, gives even the overview the long user-set
  // interval instead of 0.4 s.
  state.fileDragOver.set(true);
  EXPECT_EQ(controller->leaveDelay(), 20);
  state.fileDragOver.set(false);
  UploadSequenceEngine::shared().isActive = true;
  EXPECT_EQ(controller->leaveDelay(), 20);
  UploadSequenceEngine::shared().isActive = false;
  for (IslandView v : {IslandView::mail, IslandView::teleprompter, IslandView::attention}) {
    // Set directly and without draining events: leaveDelay() works from the current state each
    // time it is called.
    state.view.set(v);
    EXPECT_EQ(controller->leaveDelay(), never);
  }
}

TEST_F(IslandFixture, APageChangeWhileThePointerIsAwayReplansTheClose) {
  makeController();
  controller->expand(IslandView::mail);
  controller->fsm().updateHover(true, true);
  controller->fsm().updateHover(false, true);
  // The mail page has an infinite delay, so the leave planned no close and a minute changes
  // nothing. The page change below has to plan one, with the overview's 0.4 s.
  clock.advance(60);
  EXPECT_EQ(controller->fsm().state(), State::open);
  state.view.set(IslandView::overview);
  drainEvents();  // the page subscription delivers one turn later
  clock.advance(0.4);
  EXPECT_EQ(controller->fsm().state(), State::rest);
}

TEST_F(IslandFixture, AnIslandOpenedWithThePointerAwayStaysOpenAcrossPageChangesUntilLeft) {
  makeController();
  // The panel is 340 high but the open overview only 160, so y = 300 lies inside the window and
  // outside the island.
  pointerAt(QPointF(360, 300));  // in the panel, far below the island
  controller->expand(IslandView::overview);  // the hot key or the tray's menu
  for (IslandView page : {IslandView::clipboard, IslandView::agents, IslandView::overview}) {
    state.view.set(page);
    drainEvents();
    // Over twelve times the ordinary leave delay, so a close wrongly planned by the page change
    // would show.
    polls(5);
    EXPECT_EQ(controller->fsm().state(), State::open) << IslandViews::rawValue(page);
  }
  // Visited and left: the ordinary close.
  pointerAt(QPointF(360, 20));
  pointerAt(QPointF(360, 300));
  polls(0.4);
  EXPECT_EQ(controller->fsm().state(), State::rest);
}

TEST_F(IslandFixture, TypingPagesMakeThePanelKeyUntilTheIslandCloses) {
  makeController();
  controller->showWindow();
  QWindow* window = controller->islandPanel()->windowHandle();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  // A page with typing lifts the no-focus flag on the live window, once the page change has been
  // delivered.
  controller->expand(IslandView::mail);
  drainEvents();
  EXPECT_FALSE(window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  controller->collapse();
  // No draining here: the flag must be back by the time collapse() returns. Staying on top is not
  // affected by the switch.
  EXPECT_TRUE(window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(IslandFixture, PagesAboutAGoneTrackOrMeetingFallBackToTheOverview) {
  NowPlaying::shared().track.set(NowPlaying::Track{"Song", "Band", "player", ""});
  CalendarStore::shared().next.set(CalendarStore::Meeting{"m1", "Standup", {}});
  makeController();
  controller->expand(IslandView::nowPlaying);
  NowPlaying::shared().isPlaying.set(false);  // pausing keeps the page
  // Another track replaces the first without a gap, so the page still has a subject. Only an empty
  // value sends it back to the overview, and the meeting page below follows the same rule.
  NowPlaying::shared().track.set(NowPlaying::Track{"Other song", "Band", "player", ""});
  drainEvents();
  EXPECT_EQ(state.view(), IslandView::nowPlaying);
  NowPlaying::shared().track.set(std::nullopt);
  drainEvents();
  EXPECT_EQ(state.view(), IslandView::overview);

  controller->expand(IslandView::upNext);
  CalendarStore::shared().next.set(CalendarStore::Meeting{"m2", "Review", {}});
  drainEvents();
  EXPECT_EQ(state.view(), IslandView::upNext);
  CalendarStore::shared().next.set(std::nullopt);
  drainEvents();
  EXPECT_EQ(state.view(), IslandView::overview);
}

TEST_F(IslandFixture, IslandRequestsThroughNotifications) {
  makeController();
  controller->fsm().enter(State::rest);
  // The payload must hold the enum itself. A page name as text, or no payload at all, is ignored
  // rather than opening a default page.
  notifications.post(NotificationName::islandExpand, QStringLiteral("agents"));  // not an IslandView
  notifications.post(NotificationName::islandExpand);
  EXPECT_EQ(controller->fsm().state(), State::rest);
  notifications.post(NotificationName::islandExpand, QVariant::fromValue(IslandView::agents));
  EXPECT_EQ(state.view(), IslandView::agents);
  EXPECT_EQ(state.mode(), IslandMode::expanded);
  notifications.post(NotificationName::islandCollapse);
  EXPECT_EQ(state.mode(), IslandMode::compact);
}

TEST_F(IslandFixture, DraggingAFileOverTheRestingIslandOpensTheUploadPage) {
  makeController();
  controller->fsm().enter(State::rest);
  recordMorphs();
  QWidget* container = dropTarget();
  ASSERT_NE(container, nullptr);

  EXPECT_TRUE(dragFileOnto(QPoint(300, 20)));
  drainEvents();
  EXPECT_TRUE(state.fileDragOver());
  EXPECT_EQ(state.view(), IslandView::upload);
  EXPECT_EQ(state.mode(), IslandMode::expanded);
  EXPECT_TRUE(UploadSequenceEngine::shared().isActive);
  // The open island is 520 wide in a 720 panel and so starts at x = 100, which turns the drag's
  // 300 into 200. The top edges coincide, so y stays 20.
  EXPECT_EQ(UploadSequenceEngine::shared().cursorX(), 200);  // in the open island's coordinates
  EXPECT_EQ(UploadSequenceEngine::shared().cursorY(), 20);

  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(container, &leave);
  drainEvents();
  EXPECT_FALSE(state.fileDragOver());
  // Entering posts the morph target 1 and leaving posts 0, once each.
  EXPECT_EQ(morphs, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(state.view(), IslandView::upload);  // closing is left to the leave rules

  // Drags of anything but local files are refused.
  QMimeData text;
  text.setText("hello");
  QDragEnterEvent other(QPoint(300, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(container, &other);
  EXPECT_FALSE(other.isAccepted());
}

TEST_F(IslandFixture, IslandFrameForEachModeAndPage) {
  makeController();
  IslandPanel* panel = controller->islandPanel();
  struct Case {
    State state;
    IslandView page;
    QRectF frame;
  };
  const std::vector<Case> cases{
      {State::open, IslandView::overview, QRectF(100, 0, 520, 160)},
      {State::rest, IslandView::overview, QRectF(222, 0, 92 + 184, 32)},
      {State::open, IslandView::mail, QRectF(100, 0, 520, 246)},
      {State::greeting, IslandView::greeting, QRectF(100, 0, 520, 150)},
  };
  // Before the first transition the island is the notch itself.
  EXPECT_EQ(panel->currentIslandFrame(184, 32), QRectF(268, 0, 184, 32));
  // The order matters: the resting case follows an open one, so entering rest is a real transition
  // out of hidden mode. The compact island is then 92 wider than the notch, 276, and starts at
  // (720 - 276) / 2 = 222.
  for (const Case& c : cases) {
    SCOPED_TRACE(IslandViews::rawValue(c.page));
    // expand() is used because it chooses the page; entering the state directly leaves that choice
    // to the controller.
    if (c.state == State::open) controller->expand(c.page);
    else controller->fsm().enter(c.state);
    EXPECT_EQ(panel->currentIslandFrame(184, 32), c.frame);
  }
  // The greeting is still showing, so the offset is that of the 520 wide island: 100 is taken from
  // x and nothing from y.
  EXPECT_EQ(controller->windowToIsland(QPointF(100, 50)), QPointF(0, 50));
  EXPECT_EQ(controller->windowToIsland(QPointF(360, 0)), QPointF(260, 0));
}
