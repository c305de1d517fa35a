/*
 * Moves between four states on hover polls, clicks and forced entries, with one held timer each
 * for the dwell, the close and the greeting's collapse. Each hover poll is compared with the last
 * one, so entering and leaving act once. Timer callbacks check the state or the pointer again
 * before they act, and state changes go through one function that tells the listener.
 */
#include "IslandStateMachine.h"

#include <cmath>

IslandStateMachine::IslandStateMachine(Scheduler& scheduler) : scheduler_(scheduler) {}

// Pending items refer to the machine; they must not outlive it.
IslandStateMachine::~IslandStateMachine() {
  dwellWork_.cancel();
  leaveWork_.cancel();
  greetWork_.cancel();
}

void IslandStateMachine::transition(State to) {
  const State from = state_;
  // The new state is stored before the listener runs, so a listener that asks for it or calls back
  // in sees the state it was told.
  state_ = to;
  if (to == State::open) leftSinceOpen_ = false;
  if (onTransition) onTransition(from, to);
}

void IslandStateMachine::cancelLeave() {
  if (!leaveWork_.isSet()) return;
  leaveWork_.cancel();
  leaveWork_ = {};
  if (onCloseScheduled) onCloseScheduled(std::nullopt);
}

void IslandStateMachine::cancelTimers() {
  dwellWork_.cancel();
  dwellWork_ = {};
  cancelLeave();
  greetWork_.cancel();
  greetWork_ = {};
}

void IslandStateMachine::scheduleDwell() {
  dwellWork_.cancel();
  dwellWork_ = scheduler_.after(dwellDelay, [this] {
    if (state_ != State::arming || !inside_) return;
    dwellWork_ = {};
    cancelTimers();
    if (state_ != State::open) transition(State::open);
  });
}

void IslandStateMachine::scheduleClose(double delay, bool reportsCountdown) {
  cancelLeave();
  leaveWork_ = scheduler_.after(delay, [this] {
    if (inside_) return;
    // Clears the fired item and reports the end of the countdown before the transition, so a timer
    // the listener starts is not cancelled here.
    cancelTimers();
    if (state_ != State::rest) transition(State::rest);
  });
  if (reportsCountdown && onCloseScheduled) onCloseScheduled(delay);
}

void IslandStateMachine::scheduleGreetCollapse(double delay) {
  greetWork_.cancel();
  greetWork_ = scheduler_.after(delay, [this] {
    if (state_ != State::greeting) return;
    greetWork_ = {};
    transition(State::rest);
  });
}

void IslandStateMachine::updateHover(bool inside, bool intent) {
  const bool wasInside = inside_;
  if (inside) {
    const bool entered = !wasInside;
    inside_ = true;
    if (entered) cancelLeave();
    switch (state_) {
      case State::rest:
        if (intent) {
          transition(State::arming);
          scheduleDwell();
        }
        break;
      case State::arming:
        // Back within the leave delay: leaving dropped the dwell, so it starts over in full, and
        // intent is not asked for again.
        if (!dwellWork_.isSet()) scheduleDwell();
        break;
      case State::open: break;
      case State::greeting:
        // Restarting the collapse on each poll inside would keep the greeting up without end.
        if (entered) scheduleGreetCollapse(greetHoverCollapseDelay);
        break;
    }
    return;
  }

  inside_ = false;
  if (!wasInside) return;
  dwellWork_.cancel();
  dwellWork_ = {};
  switch (state_) {
    case State::arming: scheduleClose(armingLeaveDelay, false); break;
    case State::open: {
      leftSinceOpen_ = true;
      const double d = leaveDelay ? leaveDelay() : 0.4;
      // An infinite delay plans no close, but the leave is remembered, so refreshLeave can plan
      // one once the delay is finite.
      if (std::isfinite(d)) scheduleClose(d, true);
      break;
    }
    case State::greeting:
      greetWork_.cancel();
      greetWork_ = {};
      transition(State::rest);
      break;
    case State::rest: break;
  }
}

void IslandStateMachine::click() {
  if (state_ != State::rest && state_ != State::arming) return;
  cancelTimers();
  transition(State::open);
}

void IslandStateMachine::enter(State state) {
  cancelTimers();
  if (state_ != state) transition(state);
}

void IslandStateMachine::refreshLeave() {
  // An island opened from the keyboard or a menu with the pointer elsewhere
  // has not been left: only the pointer leaving starts its close.
  if (state_ != State::open || inside_ || !leftSinceOpen_) return;
  cancelLeave();
  const double d = leaveDelay ? leaveDelay() : 0.4;
  if (std::isfinite(d)) scheduleClose(d, true);
}

void IslandStateMachine::finishGreeting() {
  // A collapse that hovering already planned stays: its 10 seconds are not cut to 0.6.
  if (state_ != State::greeting || greetWork_.isSet()) return;
  scheduleGreetCollapse(greetAutoCollapseDelay);
}
