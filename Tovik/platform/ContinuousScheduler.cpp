/*
 * Runs work once or repeatedly on Qt's event loop, timed by the continuous clock. Both after() and
 * every() go through arm(), which waits in slices and looks at the clock on each waking. The
 * returned handle shares a state with the pending work, and its cancelled flag is read just before
 * the work would run.
 */
#include "ContinuousScheduler.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <chrono>

#include <TovikPairing/ContinuousClock.h>

ContinuousScheduler::ContinuousScheduler() = default;
ContinuousScheduler::~ContinuousScheduler() = default;

ContinuousScheduler& ContinuousScheduler::shared() {
  static auto* scheduler = new ContinuousScheduler();  // lives as long as the process
  return *scheduler;
}

double ContinuousScheduler::clock() {
  return std::chrono::duration<double>(TovikPairing::ContinuousClock::now().time_since_epoch()).count();
}

void ContinuousScheduler::arm(double deadline, std::shared_ptr<ScheduledWork::State> state,
                              std::function<void()> work) {
  // At most one slice is waited at a time, since a Qt timer may not keep pace with this clock.
  const double wait = std::clamp(deadline - clock(), 0.0, slice);
  QTimer::singleShot(static_cast<int>(std::lround(wait * 1000.0)), Qt::PreciseTimer, &context_,
                     [this, deadline, state, work = std::move(work)]() mutable {
                       if (state->cancelled || state->done) return;
                       if (clock() < deadline) return arm(deadline, std::move(state), std::move(work));
                       state->done = true;
                       work();
                     });
}

ScheduledWork ContinuousScheduler::after(double seconds, std::function<void()> work) {
  auto state = std::make_shared<ScheduledWork::State>();
  // A negative or non-finite delay runs the work from the event loop, not inside this call.
  const double delay = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
  arm(clock() + delay, state, std::move(work));
  return ScheduledWork(state);
}

ScheduledWork ContinuousScheduler::every(double interval, std::function<void()> work) {
  auto repeat = std::make_shared<Repeat>();
  repeat->step = std::isfinite(interval) ? std::max(0.001, interval) : 1.0;
  repeat->work = std::move(work);
  repeat->state = std::make_shared<ScheduledWork::State>();
  armRepeat(repeat, clock() + repeat->step);
  return ScheduledWork(repeat->state);
}

// Each run arms the next from its own deadline, so the ticks do not drift.
void ContinuousScheduler::armRepeat(const std::shared_ptr<Repeat>& repeat, double deadline) {
  // Each tick needs its own state because arm() marks it done; the caller's handle holds
  // repeat->state, checked here.
  arm(deadline, std::make_shared<ScheduledWork::State>(), [this, repeat, deadline] {
    if (repeat->state->cancelled) return;
    repeat->work();
    // With a step of 1, work due at 10 that ends at 10.3 is next due at 11; ending at 12.5, it is
    // due at once and missed ticks are not made up.
    if (!repeat->state->cancelled) armRepeat(repeat, std::max(deadline + repeat->step, clock()));
  });
}
