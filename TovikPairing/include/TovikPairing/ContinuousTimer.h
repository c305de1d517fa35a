#pragma once
// One-shot timers on the continuous clock, for the limits of pairing and
// updates that must keep running while the computer sleeps. The app uses
// `SystemContinuousTime` (timerfd on CLOCK_BOOTTIME, watched by the Qt event
// loop); tests drive `ManualContinuousTime`, whose clock moves only when told.

#include <functional>
#include <memory>
#include <vector>

#include "TovikPairing/ContinuousClock.h"

namespace TovikPairing {

class ContinuousTimer {
 public:
  virtual ~ContinuousTimer() = default;
  // Calls `fired` once on the main thread at `deadline` (at once, from the
  // event loop, when it has passed); replaces an earlier deadline.
  virtual void start(ContinuousTime deadline, std::function<void()> fired) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

class ContinuousTimeSource {
 public:
  virtual ~ContinuousTimeSource() = default;
  virtual ContinuousTime now() const = 0;
  virtual std::unique_ptr<ContinuousTimer> makeTimer() = 0;
};

class SystemContinuousTime final : public ContinuousTimeSource {
 public:
  ContinuousTime now() const override { return ContinuousClock::now(); }
  std::unique_ptr<ContinuousTimer> makeTimer() override;
};

class ManualContinuousTime final : public ContinuousTimeSource {
 public:
  ManualContinuousTime();
  ~ManualContinuousTime() override;
  ContinuousTime now() const override { return now_; }
  std::unique_ptr<ContinuousTimer> makeTimer() override;

  // Moves the clock forward and fires every timer that falls due on the way,
  // in deadline order, each with the clock at its deadline.
  void advance(ContinuousClock::duration by);

  struct Timer;

 private:
  ContinuousTime now_;
  std::shared_ptr<std::vector<Timer*>> timers_;
};

}  // namespace TovikPairing
