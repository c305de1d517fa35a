// The lease watchdog: while owned workers run or lead-session reviews are
// held, the hub expires stale leases every few seconds.

#include "CodexCoordinator.h"

void CodexCoordinator::startWatchdog() {
  watchdog_ = std::make_shared<Watchdog>();
  scheduleWatchdogTick(watchdog_);
}

void CodexCoordinator::scheduleWatchdogTick(const std::shared_ptr<Watchdog>& watchdog) {
  if (watchdog->cancelled || finished_) return endWatchdog(watchdog);
  std::weak_ptr<Watchdog> weak = watchdog;
  watchdog->sleep = services_.scheduler->after(watchdogInterval, [this, weak] {
    if (auto w = weak.lock()) watchdogTick(w);
  });
}

void CodexCoordinator::watchdogTick(const std::shared_ptr<Watchdog>& watchdog) {
  if (watchdog->cancelled || !workInProgress(snapshot())) return endWatchdog(watchdog);
  if (!hub_) return scheduleWatchdogTick(watchdog);
  afterHub(hub_->expireLeases(), [this, watchdog] { scheduleWatchdogTick(watchdog); });
}

void CodexCoordinator::endWatchdog(const std::shared_ptr<Watchdog>& watchdog) {
  // A watchdog cancelled and replaced meanwhile leaves its successor alone.
  if (watchdog_ == watchdog) watchdog_.reset();
}

void CodexCoordinator::cancelWatchdog() {
  if (!watchdog_) return;
  watchdog_->cancelled = true;
  watchdog_->sleep.cancel();
  watchdog_.reset();
}
