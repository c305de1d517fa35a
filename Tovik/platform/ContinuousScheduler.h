#pragma once
// A scheduler on the pairing library's continuous clock, which keeps
// counting while the computer sleeps, for schedules measured in hours: a check due every six
// hours is due after waking even when the machine slept through most of them.
// Qt's timers pause during sleep, so each wait is armed in slices of at most
// a minute and the boot-time clock decides when it is due.

#include <QObject>

#include "Scheduler.h"

class ContinuousScheduler final : public Scheduler {
 public:
  ContinuousScheduler();
  ~ContinuousScheduler() override;

  static ContinuousScheduler& shared();
  // Seconds since boot, sleep included.
  static double clock();

  double now() const override { return clock(); }
  ScheduledWork after(double seconds, std::function<void()> work) override;
  ScheduledWork every(double interval, std::function<void()> work) override;

  // The longest a single Qt timer is armed for.
  static constexpr double slice = 60.0;

 private:
  struct Repeat {
    double step = 1.0;
    std::function<void()> work;
    std::shared_ptr<ScheduledWork::State> state;
  };
  void armRepeat(const std::shared_ptr<Repeat>& repeat, double deadline);
  void arm(double deadline, std::shared_ptr<ScheduledWork::State> state, std::function<void()> work);
  QObject context_;
};
