#pragma once
// The headless scheduler: a fake monotonic clock that moves only when told,
// running due items in deadline order.

#include <cstdint>
#include <vector>

#include "Scheduler.h"

class ManualScheduler final : public Scheduler {
 public:
  double now() const override { return now_; }
  ScheduledWork after(double seconds, std::function<void()> work) override;
  ScheduledWork every(double interval, std::function<void()> work) override;

  // Moves the clock forward, running every item that falls due on the way
  // (also items scheduled by items that ran), each at its own deadline.
  void advance(double seconds);
  // Items neither run nor cancelled.
  int pendingCount() const;

 private:
  struct Item {
    double deadline;
    double interval;  // 0: runs once
    uint64_t sequence;
    std::function<void()> work;
    std::shared_ptr<ScheduledWork::State> state;
  };
  double now_ = 1000.0;
  uint64_t nextSequence_ = 0;
  std::vector<Item> items_;
};
