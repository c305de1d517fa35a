#pragma once
// Scheduler on the Qt event loop of the main thread.

#include <QObject>

#include "Scheduler.h"

class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;

  // The one the app uses.
  static QtScheduler& shared();

  double now() const override;
  ScheduledWork after(double seconds, std::function<void()> work) override;
  ScheduledWork every(double interval, std::function<void()> work) override;

 private:
  // Context of the timers: items still waiting end with the scheduler.
  QObject context_;
};
