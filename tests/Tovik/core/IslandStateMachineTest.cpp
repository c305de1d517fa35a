/*
 * Feeds an IslandStateMachine hover polls, clicks and forced states on a hand-advanced clock, then
 * checks the state it reaches and the exact order of its reports. Both callbacks append to one
 * list of strings, so transitions and close announcements are seen interleaved. take() empties
 * that list, which makes each comparison cover only what happened since the last one. Delays are
 * pinned by stepping to just short of them and then over.
 */
#include "IslandStateMachine.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ManualScheduler.h"

namespace {

using State = IslandStateMachine::State;

std::string name(State s) {
  switch (s) {
    case State::rest: return "rest";
    case State::arming: return "arming";
    case State::open: return "open";
    case State::greeting: return "greeting";
  }
  return "?";
}

// A machine on a fake clock that records what it reports.
class Machine : public ::testing::Test {
 protected:
  Machine() {
    fsm.onTransition = [this](State from, State to) { events.push_back(name(from) + ">" + name(to)); };
    // The number is cut to four characters, not rounded: 0.4 prints as "0.400000" and becomes
    // "0.40", while 15 becomes "15.0". An empty optional means there is no countdown.
    fsm.onCloseScheduled = [this](std::optional<double> d) {
      events.push_back(d ? "close in " + std::to_string(*d).substr(0, 4) : std::string("close none"));
    };
  }

  void hover(bool inside, bool intent = true) { fsm.updateHover(inside, intent); }
  void wait(double seconds) { clock.advance(seconds); }
  std::vector<std::string> take() { return std::exchange(events, {}); }
  // Leaves the island open with the pointer counted as inside and the list empty. It relies on the
  // dwell being 0.18 s.
  void openByDwell() {
    hover(true);
    wait(0.18);
    take();
  }

  // Must stay above the machine, which is built on it and, being destroyed first, can still cancel
  // its pending work there.
  ManualScheduler clock;
  IslandStateMachine fsm{clock};
  std::vector<std::string> events;
};

const double never = std::numeric_limits<double>::infinity();

}  // namespace

TEST_F(Machine, RestingOnTheIslandOpensItAfterTheDwell) {
  hover(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"rest>arming"}));
  wait(0.17);
  // Were this poll to restart the dwell, the opening would come at 0.35 s instead of 0.18 s.
  hover(true);  // later polls while inside change nothing
  EXPECT_EQ(fsm.state(), State::arming);
  wait(0.01);
  EXPECT_EQ(take(), (std::vector<std::string>{"arming>open"}));
  EXPECT_FALSE(fsm.hasPendingDwell());
}

TEST_F(Machine, ShortVisitWhileArmingReturnsToRestWithoutACountdown) {
  hover(true);
  wait(0.1);
  hover(false);
  // This passes 0.18 s after the entry, so leaving must have cancelled the dwell. The return to
  // rest has its own delay of 0.25 s.
  wait(0.24);
  EXPECT_EQ(fsm.state(), State::arming);
  wait(0.01);
  EXPECT_EQ(fsm.state(), State::rest);
  EXPECT_EQ(take(), (std::vector<std::string>{"rest>arming", "close none", "arming>rest"}));
}

TEST_F(Machine, ComingBackWhileArmingRestartsTheDwell) {
  hover(true);
  wait(0.1);
  hover(false);
  wait(0.2);
  hover(true);  // cancels the pending close, starts a new dwell
  // The pointer came back at 0.3 s, so the opening falls at 0.48 s. The cancelled close would have
  // fired at 0.35 s.
  wait(0.17);
  EXPECT_EQ(fsm.state(), State::arming);
  wait(0.01);
  EXPECT_EQ(fsm.state(), State::open);
  EXPECT_EQ(take(), (std::vector<std::string>{"rest>arming", "close none", "arming>open"}));
}

TEST_F(Machine, WithoutIntentNothingHappensUntilAPollReportsIt) {
  hover(true, false);
  wait(1);
  EXPECT_EQ(fsm.state(), State::rest);
  // Intent is read on later polls too, so a pointer already inside starts the dwell without
  // leaving first.
  hover(true, true);
  EXPECT_EQ(fsm.state(), State::arming);
  wait(0.18);
  EXPECT_EQ(fsm.state(), State::open);
}

TEST_F(Machine, OpenIslandClosesAfterTheLeaveDelayWithItsCountdown) {
  openByDwell();
  hover(false);
  wait(0.39);
  EXPECT_EQ(fsm.state(), State::open);
  wait(0.01);
  // The countdown is withdrawn before the transition is reported, and listeners see them in that
  // order.
  EXPECT_EQ(take(), (std::vector<std::string>{"close in 0.40", "close none", "open>rest"}));
}

TEST_F(Machine, ReturningBeforeTheCloseKeepsItOpen) {
  openByDwell();
  hover(false);
  wait(0.3);
  hover(true);
  // Far longer than the 0.4 s delay, which shows that the close was dropped and not merely
  // postponed.
  wait(5);
  EXPECT_EQ(fsm.state(), State::open);
  EXPECT_EQ(take(), (std::vector<std::string>{"close in 0.40", "close none"}));
}

TEST_F(Machine, InfiniteLeaveDelayKeepsItOpenUntilThePageChanges) {
  double delay = never;
  fsm.leaveDelay = [&] { return delay; };
  openByDwell();
  hover(false);
  wait(60);
  EXPECT_EQ(fsm.state(), State::open);
  EXPECT_TRUE(take().empty());
  delay = 15;
  // Changing the delay does nothing until it is asked for again here. The new 15 s count from this
  // call; the minute already spent outside is not deducted.
  fsm.refreshLeave();
  wait(14.9);
  EXPECT_EQ(fsm.state(), State::open);
  wait(0.1);
  EXPECT_EQ(take(), (std::vector<std::string>{"close in 15.0", "close none", "open>rest"}));
}

TEST_F(Machine, RefreshLeaveReplansOnlyAnOpenIslandThePointerLeft) {
  double delay = 15;
  fsm.leaveDelay = [&] { return delay; };
  fsm.refreshLeave();  // at rest: nothing
  openByDwell();
  fsm.refreshLeave();  // pointer inside: nothing
  EXPECT_TRUE(take().empty());
  hover(false);
  wait(10);
  delay = 0.4;
  // Replaces the pending close: the old countdown is withdrawn, and the island closes 10.4 s after
  // the leave instead of 15 s.
  fsm.refreshLeave();
  wait(0.4);
  EXPECT_EQ(take(), (std::vector<std::string>{"close in 15.0", "close none", "close in 0.40", "close none", "open>rest"}));
}

TEST_F(Machine, AnIslandOpenedWithThePointerElsewhereClosesOnlyAfterThePointerLeftIt) {
  fsm.enter(State::open);  // the hot key or a menu, the pointer far away
  // The pointer was never seen inside, so this poll is not a leave and starts no close.
  hover(false);
  fsm.refreshLeave();  // a page change
  wait(60);
  EXPECT_EQ(fsm.state(), State::open);
  hover(true);
  fsm.refreshLeave();
  hover(false);
  wait(0.4);
  EXPECT_EQ(take(), (std::vector<std::string>{"rest>open", "close in 0.40", "close none", "open>rest"}));

  // Opened again: the earlier leave does not count.
  fsm.enter(State::open);
  fsm.refreshLeave();
  wait(60);
  EXPECT_EQ(fsm.state(), State::open);
}

TEST_F(Machine, GreetingWithThePointerOutsideEndsSoonAfterItsAnimation) {
  fsm.enter(State::greeting);
  // A greeting without the pointer has no time limit of its own; finishGreeting() starts the last
  // 0.6 s.
  wait(30);
  EXPECT_EQ(fsm.state(), State::greeting);
  fsm.finishGreeting();
  wait(0.59);
  EXPECT_EQ(fsm.state(), State::greeting);
  wait(0.01);
  EXPECT_EQ(take(), (std::vector<std::string>{"rest>greeting", "greeting>rest"}));
}

TEST_F(Machine, GreetingWithThePointerInsideEndsTenSecondsAfterItEntered) {
  fsm.enter(State::greeting);
  hover(true);
  wait(5);
  fsm.finishGreeting();  // a collapse is already pending: changes nothing
  // The collapse stays at 10 s after the first entry: 5 + 4.99 + 0.01. A restart here would move
  // it to 15 s.
  hover(true);
  wait(4.99);
  EXPECT_EQ(fsm.state(), State::greeting);
  wait(0.01);
  EXPECT_EQ(fsm.state(), State::rest);
}

TEST_F(Machine, LeavingTheGreetingEndsItAtOnce) {
  fsm.enter(State::greeting);
  hover(true);
  wait(2);
  hover(false);
  EXPECT_EQ(fsm.state(), State::rest);
  EXPECT_FALSE(fsm.hasPendingGreeting());
  // Runs past the cancelled ten-second collapse, which must not report a second transition.
  wait(20);
  EXPECT_EQ(take(), (std::vector<std::string>{"rest>greeting", "greeting>rest"}));
}

TEST_F(Machine, ClickOpensAtOnceOnlyWhenNotExpanded) {
  fsm.click();
  EXPECT_EQ(take(), (std::vector<std::string>{"rest>open"}));
  fsm.click();
  EXPECT_TRUE(take().empty());

  fsm.enter(State::rest);
  hover(true);  // arming
  fsm.click();
  EXPECT_EQ(fsm.state(), State::open);
  EXPECT_FALSE(fsm.hasPendingDwell());

  // A greeting counts as expanded, so a click neither ends it nor opens a page.
  fsm.enter(State::greeting);
  take();
  fsm.click();
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(fsm.state(), State::greeting);
}

TEST_F(Machine, EnteringTheCurrentStateCancelsTimersButReportsNoTransition) {
  openByDwell();
  hover(false);
  take();
  fsm.enter(State::open);
  EXPECT_EQ(take(), (std::vector<std::string>{"close none"}));
  EXPECT_FALSE(fsm.hasPendingClose());
  wait(5);
  EXPECT_EQ(fsm.state(), State::open);

  fsm.enter(State::rest);
  EXPECT_EQ(take(), (std::vector<std::string>{"open>rest"}));
  fsm.enter(State::rest);
  EXPECT_TRUE(take().empty());
}

TEST_F(Machine, ForcedStatesGoFromAnyStateToAnyOther) {
  for (State from : {State::rest, State::arming, State::open, State::greeting}) {
    for (State to : {State::rest, State::arming, State::open, State::greeting}) {
      fsm.enter(from);
      take();
      fsm.enter(to);
      EXPECT_EQ(fsm.state(), to);
      EXPECT_EQ(take().size(), from == to ? 0u : 1u);
      // A forced state starts no timer of its own: entering arming this way begins no dwell.
      EXPECT_FALSE(fsm.hasPendingDwell() || fsm.hasPendingClose() || fsm.hasPendingGreeting());
    }
  }
}

TEST(IslandStateMachine, ReleasedMachineLeavesNoWorkBehind) {
  ManualScheduler clock;
  {
    IslandStateMachine fsm(clock);
    fsm.updateHover(true, true);
    // The one pending item is the dwell, which the destructor has to cancel.
    EXPECT_EQ(clock.pendingCount(), 1);
  }
  EXPECT_EQ(clock.pendingCount(), 0);
  clock.advance(1);  // nothing runs on the released machine
}
