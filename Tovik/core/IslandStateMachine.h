#pragma once
// Decides when the island opens and closes. It knows nothing of windows or
// pages: the island controller feeds it the pointer's hover state with an
// intent flag (the pointer moves slowly and no button is held), clicks and
// forced states, and turns its transitions into the island's mode and page.
// The pointer must rest on the island for a short dwell before it opens, a
// short leave while arming returns it to rest, an open island closes after a
// delay the controller chooses, and the launch greeting has its own two
// collapse timers. Main thread only; its delays run on the given scheduler.

#include <functional>
#include <optional>

#include "Scheduler.h"

class IslandStateMachine {
 public:
  enum class State { rest, arming, open, greeting };

  explicit IslandStateMachine(Scheduler& scheduler);
  ~IslandStateMachine();
  IslandStateMachine(const IslandStateMachine&) = delete;
  IslandStateMachine& operator=(const IslandStateMachine&) = delete;

  State state() const { return state_; }
  bool inside() const { return inside_; }

  // Told after every change of state, with the old and the new state.
  std::function<void(State, State)> onTransition;
  // Told the delay when a close that shows its countdown is scheduled, and
  // nothing whenever a pending close is cancelled or fires.
  std::function<void(std::optional<double>)> onCloseScheduled;

  double dwellDelay = 0.18;
  double armingLeaveDelay = 0.25;
  // Delay after which an open island closes once the pointer has left; an
  // infinite value keeps it open.
  std::function<double()> leaveDelay = [] { return 0.4; };
  double greetAutoCollapseDelay = 0.6;
  double greetHoverCollapseDelay = 10;

  // The pointer's hover state from the poll, with its intent.
  void updateHover(bool inside, bool intent);
  // A completed click on the island while it is not expanded.
  void click();
  // Cancels the dwell, the close and the greeting collapse.
  void cancelTimers();
  // Forces a state: timers cancelled, then a transition when it differs.
  void enter(State state);
  // Re-plans the close of an open island that the pointer has left since it
  // opened, whose leave delay may have changed.
  void refreshLeave();
  // The greeting animation has finished.
  void finishGreeting();

  // An item is held (until it is cancelled and cleared, or ran and cleared
  // itself); what the machine's rules mean by pending.
  bool hasPendingDwell() const { return dwellWork_.isSet(); }
  bool hasPendingClose() const { return leaveWork_.isSet(); }
  bool hasPendingGreeting() const { return greetWork_.isSet(); }

 private:
  void transition(State to);
  void cancelLeave();
  void scheduleDwell();
  void scheduleClose(double delay, bool reportsCountdown);
  void scheduleGreetCollapse(double delay);

  Scheduler& scheduler_;
  State state_ = State::rest;
  bool inside_ = false;
  bool leftSinceOpen_ = false;
  ScheduledWork dwellWork_;
  ScheduledWork leaveWork_;
  ScheduledWork greetWork_;
};
