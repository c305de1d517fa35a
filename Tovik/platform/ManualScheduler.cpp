/*
 * Holds scheduled work in an unsorted list and runs it only from `advance`, which steps the fake
 * clock from deadline to deadline. `after` and `every` just add items. Each item shares its state
 * with the returned ScheduledWork, and its flags decide what is purged.
 */
#include "ManualScheduler.h"

#include <algorithm>
#include <cmath>

ScheduledWork ManualScheduler::after(double seconds, std::function<void()> work) {
  auto state = std::make_shared<ScheduledWork::State>();
  const double delay = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
  items_.push_back({now_ + delay, 0, nextSequence_++, std::move(work), state});
  return ScheduledWork(state);
}

ScheduledWork ManualScheduler::every(double interval, std::function<void()> work) {
  auto state = std::make_shared<ScheduledWork::State>();
  // A repeating item never runs more than once per millisecond of fake time.
  const double step = std::isfinite(interval) ? std::max(0.001, interval) : 0.001;
  items_.push_back({now_ + step, step, nextSequence_++, std::move(work), state});
  return ScheduledWork(state);
}

void ManualScheduler::advance(double seconds) {
  const double target = now_ + std::max(0.0, seconds);
  for (;;) {
    // Purged on every turn, since the work just run may have cancelled other items.
    std::erase_if(items_, [](const Item& i) { return i.state->cancelled || i.state->done; });
    auto next = std::min_element(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
      return a.deadline != b.deadline ? a.deadline < b.deadline : a.sequence < b.sequence;
    });
    if (next == items_.end() || next->deadline > target) break;
    now_ = std::max(now_, next->deadline);
    // With `every(0.5)` at 1000, `advance(1.2)` runs the work at 1000.5 and 1001, then leaves the
    // clock at 1001.2.
    if (next->interval > 0) {
      // Stays in the list: re-armed before it runs, so that it may cancel itself.
      next->deadline += next->interval;
      next->sequence = nextSequence_++;
      // Copied because the work may schedule more, and a growing `items_` would invalidate `next`.
      auto work = next->work;
      work();
      continue;
    }
    Item item = std::move(*next);
    items_.erase(next);
    item.state->done = true;
    item.work();
  }
  now_ = target;
}

int ManualScheduler::pendingCount() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const Item& i) {
    return !i.state->cancelled && !i.state->done;
  }));
}
