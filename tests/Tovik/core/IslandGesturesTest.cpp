// Keys, the hot key, clicks, scroll gestures and the pull, driven through the
// headless desktop input (other applications' events) and Qt events sent to
// the island's window (its own), on the fake clock.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <QWheelEvent>

#include "IslandTestFixture.h"
#include "ShelfStore.h"
#include "VirtualKey.h"

using State = IslandStateMachine::State;
namespace VK = VirtualKey;

namespace {
// Points in the panel's own coordinates; global() turns them into screen points where an event or
// the pointer needs them.
const QPointF onResting(360, 16);
const QPointF onOpen(400, 100);  // away from the mascot
const QPointF overviewMascot(154, 96);

// A touchpad sample. Positive dy moves down, negative dx moves the fingers left, and `began` marks
// the first sample of a new gesture; without it the sample continues the gesture before.
ScrollSample swipe(double dx, double dy, bool began = false) {
  ScrollSample s;
  s.dx = dx;
  s.dy = dy;
  s.precise = true;
  s.began = began;
  return s;
}
}  // namespace

// Starts each test with a collapsed island and offers two ways in: `input` plays events from the
// rest of the desktop, while mouse() sends Qt events to the island's own window. Helpers that
// drain the event queue let a test read the resulting state on its next line.
class Gestures : public IslandFixture {
 protected:
  void SetUp() override {
    makeController();
    collapseOnce();
  }

  // Another application's key; its effect comes one turn later.
  void otherAppKey(uint16_t code, uint64_t flags = 0) {
    input.keyDown(code, flags);
    drainEvents();
  }
  // Qt reports no changed button for a move, only the held ones, so the button is NoButton there
  // and `buttons` carries what is down.
  void mouse(QEvent::Type type, QPointF panelPoint, Qt::MouseButtons buttons) {
    QMouseEvent e(type, panelPoint, global(panelPoint), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(controller->islandPanel()->windowHandle(), &e);
  }
  // The desktop pointer is placed before the event is sent, so that both agree on where the press
  // happens.
  void press(QPointF p) {
    pointerAt(p);
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
  }
  void dragTo(QPointF p) {
    input.movePointer(global(p));
    mouse(QEvent::MouseMove, p, Qt::LeftButton);
  }
  // Sends only the Qt event. A test that called input.setButtonsDown(true) still has the buttons
  // down for the desktop input afterwards.
  void release(QPointF p) {
    mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
    drainEvents();
  }
  void scroll(const ScrollSample& s) {
    input.scroll(s);
    drainEvents();
  }
  // handleIslandKey() uses no key until the panel has the keyboard, so this waits for it. A failed
  // ASSERT here returns from this helper only; the calling test goes on.
  void openWithKeyboard(IslandView page) {
    controller->expand(page);
    controller->islandPanel()->show();
    controller->islandPanel()->makeKey();
    ASSERT_TRUE(waitUntil([&] { return controller->islandPanel()->isKey(); }));
  }
};

TEST_F(Gestures, TheHotKeyTogglesTheIslandFromOtherApplications) {
  state.hotkeyEnabled.set(true);  // command + shift + N by default
  ASSERT_TRUE(input.hotKey());
  EXPECT_EQ(input.hotKey()->keyCode, VK::letterN);
  EXPECT_EQ(input.hotKey()->flags, VK::commandFlag | VK::shiftFlag);

  otherAppKey(VK::letterN, VK::commandFlag);  // shift missing
  EXPECT_EQ(controller->fsm().state(), State::rest);
  // Caps Lock is on as well and must not keep the combination from matching.
  otherAppKey(VK::letterN, VK::commandFlag | VK::shiftFlag | VK::capsLockFlag);
  EXPECT_EQ(controller->fsm().state(), State::open);
  EXPECT_EQ(state.view(), IslandView::overview);
  otherAppKey(VK::letterN, VK::commandFlag | VK::shiftFlag);
  EXPECT_EQ(controller->fsm().state(), State::rest);

  // With a move on offer, the hot key opens the update page instead of the overview.
  UpdateChecker::shared().moveOffer.set(true);
  otherAppKey(VK::letterN, VK::commandFlag | VK::shiftFlag);
  EXPECT_EQ(state.view(), IslandView::update);

  state.hotkeyEnabled.set(false);
  EXPECT_FALSE(input.hotKey());
  // Were the key still registered, this press would toggle the open island shut.
  otherAppKey(VK::letterN, VK::commandFlag | VK::shiftFlag);
  EXPECT_EQ(controller->fsm().state(), State::open);  // no longer a hot key
}

TEST_F(Gestures, EscapeInAnotherApplicationClosesTheIslandExceptTheTeleprompter) {
  controller->expand(IslandView::teleprompter);
  otherAppKey(VK::escape);
  EXPECT_EQ(controller->fsm().state(), State::open);
  // Changes the page of the island that is still open, so the second Escape differs from the first
  // only in the page.
  state.view.set(IslandView::clipboard);
  otherAppKey(VK::escape);
  EXPECT_EQ(controller->fsm().state(), State::rest);
}

TEST_F(Gestures, TheIslandsOwnKeysSwitchTabsAndClose) {
  // `used` is the expected return value, whether the island keeps the key; `after` is the page
  // shown then. A key can be kept without changing the page, as at either end of the tabs.
  struct Case {
    IslandView page;
    uint16_t key;
    bool commandKeys;
    bool used;
    IslandView after;
  };
  // Digits count tabs from 1: overview, upload, clipboard, agents. Pages without a tab of their
  // own can stand at another's place: from upNext, 2 leads to upload, and from attention the left
  // arrow leads to clipboard, just as it would from agents. The last four rows are passed on:
  // space on the overview, a digit with command, and digits on the mail and teleprompter pages.
  const Case cases[] = {
      {IslandView::overview, VK::rightArrow, false, true, IslandView::upload},
      {IslandView::overview, VK::leftArrow, false, true, IslandView::overview},  // kept, nothing to the left
      {IslandView::settings, VK::rightArrow, false, true, IslandView::settings},
      {IslandView::upNext, VK::digit2, false, true, IslandView::upload},
      {IslandView::nowPlaying, VK::digit1, false, true, IslandView::nowPlaying},  // already tab 0
      {IslandView::clipboard, VK::digit4, false, true, IslandView::agents},
      {IslandView::attention, VK::leftArrow, false, true, IslandView::clipboard},
      {IslandView::update, VK::rightArrow, false, true, IslandView::update},  // no tab, still kept
      {IslandView::overview, VK::space, false, false, IslandView::overview},
      {IslandView::overview, VK::digit2, true, false, IslandView::overview},
      {IslandView::mail, VK::digit2, false, false, IslandView::mail},
      {IslandView::teleprompter, VK::digit1, false, false, IslandView::teleprompter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(IslandViews::rawValue(c.page));
    openWithKeyboard(c.page);
    EXPECT_EQ(controller->handleIslandKey(c.key, c.commandKeys), c.used);
    EXPECT_EQ(state.view(), c.after);
  }
  openWithKeyboard(IslandView::overview);
  EXPECT_TRUE(controller->handleIslandKey(VK::escape, false));
  EXPECT_EQ(controller->fsm().state(), State::rest);
  // Not open, or open without the keyboard: never used.
  EXPECT_FALSE(controller->handleIslandKey(VK::rightArrow, false));
}

// A menu open on a page, such as the Team page's approvals, has the keys:
// Escape closes the menu and leaves the island open.
TEST_F(Gestures, EscapeInAPagesMenuClosesOnlyTheMenu) {
  openWithKeyboard(IslandView::agents);
  QMenu menu(controller->rootView());
  menu.addAction(QStringLiteral("Review this chat in Tovik"));
  menu.popup(controller->rootView()->mapToGlobal(QPoint(300, 40)));
  ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
  // Each of these would be used on this page without the menu: Escape would close the island and
  // the other two would change the tab.
  for (uint16_t key : {VK::escape, VK::rightArrow, VK::digit1}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(controller->handleIslandKey(key, false));
    EXPECT_EQ(controller->fsm().state(), State::open);
    EXPECT_EQ(state.view(), IslandView::agents);
  }
  // Sent straight to the menu, which closes itself on Escape as any QMenu does.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&menu, &escape);
  drainEvents();
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(controller->fsm().state(), State::open);
  EXPECT_TRUE(controller->handleIslandKey(VK::escape, false)) << "the island's own Escape once the menu is closed";
  EXPECT_EQ(controller->fsm().state(), State::rest);
}

TEST_F(Gestures, KeysReachTheIslandThroughItsWindowAndTheUsedOnesAreKept) {
  openWithKeyboard(IslandView::overview);
  // Drops anything played while opening, so the list below holds the key's own sound alone.
  sounds.clear();
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(controller->islandPanel()->windowHandle(), &right);
  EXPECT_EQ(state.view(), IslandView::upload);
  EXPECT_EQ(sounds, QStringList{"new-blip"});
  // A plain 3 would lead to the clipboard, the third tab; with Meta held the page has to stay on
  // upload.
  QKeyEvent withMeta(QEvent::KeyPress, Qt::Key_3, Qt::MetaModifier);
  QCoreApplication::sendEvent(controller->islandPanel()->windowHandle(), &withMeta);
  EXPECT_EQ(state.view(), IslandView::upload);
}

TEST_F(Gestures, SpacePlaysAndPausesOnTheNowPlayingPageOnly) {
  NowPlaying::Services running;
  // Answers yes for whichever player is asked about, so the test needs no real one.
  running.playerRunning = [](const QString&) { return true; };
  NowPlaying::shared().setServices(running);
  NowPlaying::shared().track.set(NowPlaying::Track{"Song", "Band", "player", ""});
  openWithKeyboard(IslandView::nowPlaying);
  EXPECT_TRUE(controller->handleIslandKey(VK::space, false));
  EXPECT_TRUE(NowPlaying::shared().isPlaying());
  // Still playing afterwards shows that the key was not taken as a pause.
  EXPECT_FALSE(controller->handleIslandKey(VK::space, true));  // with command: passed on
  EXPECT_TRUE(NowPlaying::shared().isPlaying());
  // NowPlaying is shared by the whole process, so the track and the services are cleared for the
  // tests that follow.
  NowPlaying::shared().track.set(std::nullopt);
  NowPlaying::shared().setServices({});
}

TEST_F(Gestures, OnTheTeleprompterEscapeClosesAndSpaceToggles) {
  openWithKeyboard(IslandView::teleprompter);
  state.teleprompter.isEditing.set(true);
  EXPECT_FALSE(controller->handleIslandKey(VK::space, false));  // typing into the script
  state.teleprompter.isEditing.set(false);
  EXPECT_TRUE(controller->handleIslandKey(VK::space, false));
  // The island's own Escape does close this page, unlike an Escape typed in another application.
  EXPECT_TRUE(controller->handleIslandKey(VK::escape, false));
  EXPECT_EQ(controller->fsm().state(), State::rest);
}

TEST_F(Gestures, ASwipeDownOverTheRestingIslandOpensItOncePerGesture) {
  input.setButtonsDown(true);  // keeps the hover from opening it
  pointerAt(onResting);
  // Both samples travel 60 points, far more than the swipe that opens the island below. They are
  // ignored for their kind: the first is a plain wheel, the second the momentum after a swipe.
  ScrollSample wheel = swipe(0, 60, true);
  wheel.precise = false;
  scroll(wheel);
  ScrollSample inertia = swipe(0, 60, true);
  inertia.momentum = true;
  scroll(inertia);
  EXPECT_EQ(controller->fsm().state(), State::rest);

  // Travel adds up within a gesture: 20 points are not enough, 20 + 9 = 29 are.
  scroll(swipe(0, 20, true));
  EXPECT_EQ(controller->fsm().state(), State::rest);
  scroll(swipe(0, 9));  // 29 points down
  EXPECT_EQ(controller->fsm().state(), State::open);
  controller->collapse();
  // A gesture that has opened the island is spent, so even 40 more points do nothing until a
  // sample with `began` starts the count afresh.
  scroll(swipe(0, 40));  // the same gesture: used
  EXPECT_EQ(controller->fsm().state(), State::rest);
  scroll(swipe(0, 29, true));  // a new one
  EXPECT_EQ(controller->fsm().state(), State::open);
}

TEST_F(Gestures, ASwipeUpInsideTheOpenIslandClosesItWhereThePageAllows) {
  struct Case {
    IslandView page;
    int64_t workers;
    bool closes;
  };
  // The agents page closes with up to three visible workers and keeps the swipe from four on, so 3
  // and 4 pin the boundary.
  const Case cases[] = {
      {IslandView::overview, 0, true},
      {IslandView::agents, 3, true},
      {IslandView::agents, 4, false},
      {IslandView::mail, 0, false},
      {IslandView::attention, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(IslandViews::rawValue(c.page));
    controller->expand(c.page);
    state.codexVisibleWorkerCount = c.workers;
    pointerAt(onOpen);
    // Marked as a new gesture, so that nothing is carried over from the case before.
    scroll(swipe(0, -30, true));
    EXPECT_EQ(controller->fsm().state() == State::rest, c.closes);
  }
  state.codexVisibleWorkerCount = 0;
  // The static rule takes the worker count as an argument. With its last argument true, the agents
  // page refuses even at 0 workers.
  EXPECT_FALSE(IslandWindowController::canCloseWithScroll(IslandView::agents, 0, true));
  EXPECT_FALSE(IslandWindowController::canCloseWithScroll(IslandView::teleprompter, 0, false));
}

TEST_F(Gestures, SidewaysSwipesSwitchTabsUnlessThePageScrollsItself) {
  controller->expand(IslandView::clipboard);
  pointerAt(onOpen);
  scroll(swipe(-47, 0, true));  // fingers left: the next tab
  EXPECT_EQ(state.view(), IslandView::agents);
  scroll(swipe(-47, 0));  // same gesture
  EXPECT_EQ(state.view(), IslandView::agents);
  scroll(swipe(47, 0, true));
  EXPECT_EQ(state.view(), IslandView::clipboard);

  // 40 sideways against 35 down is too even to count as either direction, so neither the tab nor
  // the island's state changes.
  scroll(swipe(40, 35, true));  // diagonal: neither dominates
  EXPECT_EQ(state.view(), IslandView::clipboard);
  EXPECT_EQ(controller->fsm().state(), State::open);

  // A file on the shelf makes the upload page keep sideways swipes for itself. Once the shelf is
  // empty again, the same swipe moves on to the clipboard.
  ShelfStore::shared().files.set({QUrl::fromLocalFile("/tmp/a.pdf")});
  state.view.set(IslandView::upload);
  scroll(swipe(-47, 0, true));
  EXPECT_EQ(state.view(), IslandView::upload);
  ShelfStore::shared().files.set({});
  scroll(swipe(-47, 0, true));
  EXPECT_EQ(state.view(), IslandView::clipboard);
}

TEST_F(Gestures, AClickOnTheRestingIslandOpensItAPressOnTheOpenMascotSlapsIt) {
  record({NotificationName::triggerSlap});
  // Held buttons keep the hover from opening the island, so it is the click that has to do it.
  input.setButtonsDown(true);
  press(onResting);
  release(onResting);
  EXPECT_EQ(controller->fsm().state(), State::open);
  EXPECT_TRUE(posted.empty());  // the compact mascot is not slapped

  press(overviewMascot);
  // Posted on the press already, before the release. A press on the mascot also starts no pull, so
  // it cannot stretch the island.
  EXPECT_EQ(postedNames(), QStringList{NotificationName::triggerSlap});
  EXPECT_FALSE(controller->pullStart());
  release(overviewMascot);
  EXPECT_EQ(controller->fsm().state(), State::open);
}

TEST_F(Gestures, PullingStretchesTheIslandLikeARubberBandAndPushingUpCloses) {
  controller->expand(IslandView::overview);
  input.setButtonsDown(true);
  press(onOpen);
  ASSERT_TRUE(controller->pullStart());
  dragTo(onOpen + QPointF(0, 3));
  EXPECT_EQ(state.islandPull(), 0);  // a dead zone keeps jitter a click
  dragTo(onOpen + QPointF(0, 100));
  // The stretch lags behind the pointer: 100 points of travel give 18.56, and even 2000 stay under
  // 28.
  EXPECT_NEAR(state.islandPull(), 18.56, 0.01);
  dragTo(onOpen + QPointF(0, 2000));
  EXPECT_LT(state.islandPull(), 28);
  release(onOpen + QPointF(0, 2000));
  EXPECT_EQ(state.islandPull(), 0);
  EXPECT_EQ(controller->fsm().state(), State::open);

  press(onOpen);
  // Upward the pull is negative and also damped, 40 points giving -8.56. Letting go there closes
  // the island, whereas letting go after a downward pull springs it back to 0 and leaves it open.
  dragTo(onOpen - QPointF(0, 40));
  EXPECT_NEAR(state.islandPull(), -8.56, 0.01);
  release(onOpen - QPointF(0, 40));
  EXPECT_EQ(controller->fsm().state(), State::rest);
  EXPECT_FALSE(controller->pullStart());
}

TEST_F(Gestures, NoPullStartsOnPagesThatStayOpen) {
  for (IslandView page : {IslandView::mail, IslandView::teleprompter, IslandView::attention}) {
    // Switches the page whether or not the island is open, so the loop needs no collapse between
    // pages.
    controller->expand(page);
    press(onOpen);
    EXPECT_FALSE(controller->pullStart()) << IslandViews::rawValue(page);
    release(onOpen);
  }
}

TEST_F(Gestures, AClickInAnotherApplicationClosesTheIslandUnlessThePageStaysOpen) {
  using P = UpdateChecker::Phase;
  struct Case {
    IslandView page;
    P phase;
    bool closes;
  };
  // The update page is listed twice because its answer depends on the phase: it stays while
  // installing but closes when an update is merely available.
  const Case cases[] = {
      {IslandView::overview, P::idle, true},          {IslandView::mail, P::idle, false},
      {IslandView::teleprompter, P::idle, false},     {IslandView::attention, P::idle, false},
      {IslandView::update, P::installing, false},     {IslandView::update, P::available, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(IslandViews::rawValue(c.page));
    UpdateChecker::shared().phase.set(c.phase);
    controller->expand(c.page);
    // A press of the right button, far from the island, reported by the desktop input and not
    // through the island's window.
    input.mouseDown(DesktopInput::Button::right, QPointF(50, 900));
    drainEvents();
    EXPECT_EQ(controller->fsm().state() == State::rest, c.closes);
  }
  // The checker is shared too, so the phase must not leak into later tests.
  UpdateChecker::shared().phase.set(P::idle);
}

TEST_F(Gestures, LocalWheelEventsBecomeScrollSamples) {
  controller->expand(IslandView::clipboard);
  pointerAt(onOpen);
  // A touchpad swipe through the island's window, with its phases.
  auto wheel = [&](QPoint pixels, Qt::ScrollPhase phase) {
    QWheelEvent e(onOpen, global(onOpen), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier, phase, true);
    QCoreApplication::sendEvent(controller->islandPanel()->windowHandle(), &e);
  };
  // Carries no movement; its phase alone opens the gesture. The two updates then add up to -50,
  // past the 47 points that switch a tab in the sideways swipe test.
  wheel(QPoint(0, 0), Qt::ScrollBegin);
  wheel(QPoint(-30, 0), Qt::ScrollUpdate);  // natural direction: fingers left
  wheel(QPoint(-20, 0), Qt::ScrollUpdate);
  EXPECT_EQ(state.view(), IslandView::agents);
}
