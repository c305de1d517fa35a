/*
 * Shares one repeating timer among all callers that want frames. request() stores a callback under
 * a fresh id and returns a subscription that removes it; both steps, like a change of visibility,
 * go through restart(), which starts or stops the timer as needed. Each tick then runs the stored
 * callbacks in the order they were requested.
 */
#include "CodexFrameClock.h"

#include <vector>

#include "QtScheduler.h"

CodexFrameClock::CodexFrameClock(Scheduler& scheduler) : scheduler_(scheduler) {}

CodexFrameClock::~CodexFrameClock() { tick_.cancel(); }

CodexFrameClock& CodexFrameClock::shared() {
  static CodexFrameClock clock(QtScheduler::shared());
  return clock;
}

Subscription CodexFrameClock::request(std::function<void()> frame) {
  const uint64_t id = nextID_++;
  frames_.emplace(id, std::move(frame));
  restart();
  // A subscription may outlive the clock. The weak pointer expires with the clock, and ending the
  // subscription then does nothing instead of touching a destroyed map.
  std::weak_ptr<bool> alive = alive_;
  return Subscription([this, alive, id] {
    if (alive.expired()) return;
    frames_.erase(id);
    restart();
  });
}

void CodexFrameClock::setVisible(bool visible) {
  if (std::exchange(visible_, visible) != visible) restart();
}

void CodexFrameClock::setFrameRate(int perSecond) {
  if (perSecond <= 0 || std::exchange(frameRate_, perSecond) == perSecond) return;
  // Cancelled first because restart() leaves a pending timer as it is, and the old interval would
  // go on.
  tick_.cancel();
  restart();
}

void CodexFrameClock::restart() {
  const bool wanted = visible_ && !frames_.empty();
  // Nothing to do when the timer already matches, so a second robot joining does not delay the
  // next tick of the first.
  if (wanted == tick_.isPending()) return;
  tick_.cancel();
  if (wanted) tick_ = scheduler_.every(1.0 / frameRate_, [this] { tick(); });
}

void CodexFrameClock::tick() {
  // A frame may end its own or another subscription.
  std::vector<uint64_t> ids;
  // The ids are copied because erasing an entry would break a loop over the map itself. Each is
  // looked up again, so a callback removed earlier in the tick is skipped, and one added during it
  // waits for the next.
  for (const auto& [id, frame] : frames_) ids.push_back(id);
  for (uint64_t id : ids)
    if (auto found = frames_.find(id); found != frames_.end()) found->second();
}
