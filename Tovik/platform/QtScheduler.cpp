/*
 * Runs work later through Qt timers that belong to `context_`. The returned handle shares a state
 * with the timer's callback, which looks at the cancelled flag only when the timer fires.
 */
#include "QtScheduler.h"

#include <QTimer>
#include <cmath>

#include "MonotonicClock.h"

QtScheduler::QtScheduler() = default;
QtScheduler::~QtScheduler() = default;

QtScheduler& QtScheduler::shared() {
  static auto* scheduler = new QtScheduler();  // lives as long as the process
  return *scheduler;
}

double QtScheduler::now() const { return MonotonicClock::now(); }

ScheduledWork QtScheduler::after(double seconds, std::function<void()> work) {
  auto state = std::make_shared<ScheduledWork::State>();
  // A delay that is negative or not finite becomes 0. The cap of 2.0e9 ms, about 23 days, keeps
  // the rounded value within an int.
  const double ms = std::isfinite(seconds) ? std::max(0.0, seconds * 1000.0) : 0.0;
  // Qt's timers run on the monotonic clock; precise ones keep short delays
  // such as the 0.18 s dwell from being rounded to coarse slots.
  QTimer::singleShot(static_cast<int>(std::lround(std::min(ms, 2.0e9))), Qt::PreciseTimer, &context_,
                     [state, work = std::move(work)] {
                       if (state->cancelled || state->done) return;
                       // Set before the call, so the state already reads as done while the work
                       // runs.
                       state->done = true;
                       work();
                     });
  return ScheduledWork(state);
}

ScheduledWork QtScheduler::every(double interval, std::function<void()> work) {
  auto state = std::make_shared<ScheduledWork::State>();
  auto* timer = new QTimer(&context_);
  timer->setTimerType(Qt::PreciseTimer);
  // At least 1 ms, since a zero interval would fire on every pass of the event loop.
  const double ms = std::isfinite(interval) ? std::max(1.0, interval * 1000.0) : 1000.0;
  timer->setInterval(static_cast<int>(std::lround(std::min(ms, 2.0e9))));
  QObject::connect(timer, &QTimer::timeout, timer, [timer, state, work = std::move(work)] {
    if (state->cancelled) {
      timer->stop();
      // Deleted later because this callback runs inside the timer's own signal.
      timer->deleteLater();
      return;
    }
    work();
  });
  timer->start();
  return ScheduledWork(state);
}
