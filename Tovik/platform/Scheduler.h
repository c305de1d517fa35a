#pragma once
// Delayed work on the main thread, measured on a monotonic clock. The app uses
// QtScheduler; tests drive ManualScheduler's fake clock.

#include <functional>
#include <memory>

// One scheduled item; only `cancel` keeps it from running (releasing the
// handle does not).
class ScheduledWork {
 public:
  ScheduledWork() = default;

  void cancel() {
    if (state_) state_->cancelled = true;
  }
  // Scheduled, not yet run and not cancelled.
  bool isPending() const { return state_ && !state_->cancelled && !state_->done; }
  // Holds an item at all (an empty handle holds none).
  bool isSet() const { return state_ != nullptr; }

  struct State {
    bool cancelled = false;
    bool done = false;
  };
  explicit ScheduledWork(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Seconds on the monotonic clock.
  virtual double now() const = 0;
  // Runs `work` once on the main thread `seconds` from now unless cancelled.
  virtual ScheduledWork after(double seconds, std::function<void()> work) = 0;
  // Runs `work` on the main thread every `interval` seconds until cancelled;
  // one timer for the whole run, nothing allocated per tick.
  virtual ScheduledWork every(double interval, std::function<void()> work) = 0;
};
