/*
 * Supplies two kinds of ContinuousTimer: one on a Linux timerfd served by the Qt event loop, and
 * one for a clock moved by hand, which fires only inside advance(). Both are one-shot and hold a
 * single deadline, so a new start() replaces the last. Both clear their state before calling back,
 * which lets the callback start the same timer again.
 */
#include "TovikPairing/ContinuousTimer.h"

#include <QSocketNotifier>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace TovikPairing {
namespace {

class TimerfdTimer final : public ContinuousTimer {
 public:
  // CLOCK_BOOTTIME keeps counting while the system is suspended, and deadlines must be measured on
  // that same clock. TFD_NONBLOCK is what lets the loop in drain() end.
  TimerfdTimer() : fd_(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { expired(); });
  }
  ~TimerfdTimer() override {
    // The notifier must go while the descriptor it watches is still open.
    notifier_.reset();
    ::close(fd_);
  }

  void start(ContinuousTime deadline, std::function<void()> fired) override {
    fired_ = std::move(fired);
    const auto ns = std::max<std::int64_t>(deadline.time_since_epoch().count(), 1);  // 0 would disarm
    itimerspec spec{};
    // For example, 2,500,000,000 ns becomes 2 s and 500,000,000 ns.
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    active_ = true;
  }

  void stop() override {
    const itimerspec disarm{};
    timerfd_settime(fd_, 0, &disarm, nullptr);
    drain();
    active_ = false;
    fired_ = nullptr;
  }

  bool isActive() const override { return active_; }

 private:
  // An expiration left unread keeps the descriptor readable, and the notifier would go on firing.
  void drain() {
    std::uint64_t expirations = 0;
    while (::read(fd_, &expirations, sizeof expirations) > 0) {
    }
  }

  void expired() {
    drain();
    if (!active_) return;
    active_ = false;
    auto fired = std::move(fired_);
    fired_ = nullptr;
    if (fired) fired();
  }

  int fd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> fired_;
  bool active_ = false;
};

}  // namespace

std::unique_ptr<ContinuousTimer> SystemContinuousTime::makeTimer() { return std::make_unique<TimerfdTimer>(); }

struct ManualContinuousTime::Timer final : ContinuousTimer {
  explicit Timer(std::shared_ptr<std::vector<Timer*>> all) : all_(std::move(all)) { all_->push_back(this); }
  ~Timer() override { std::erase(*all_, this); }
  void start(ContinuousTime at, std::function<void()> fired) override {
    deadline = at;
    callback = std::move(fired);
    active = true;
  }
  void stop() override {
    active = false;
    callback = nullptr;
  }
  bool isActive() const override { return active; }

  ContinuousTime deadline{};
  std::function<void()> callback;
  bool active = false;

 private:
  // Shared with the clock, so a timer that outlives it can still take itself off the list.
  std::shared_ptr<std::vector<Timer*>> all_;
};

ManualContinuousTime::ManualContinuousTime()
    : now_(std::chrono::seconds(1000)), timers_(std::make_shared<std::vector<Timer*>>()) {}

ManualContinuousTime::~ManualContinuousTime() = default;

std::unique_ptr<ContinuousTimer> ManualContinuousTime::makeTimer() { return std::make_unique<Timer>(timers_); }

// Fires due timers in deadline order and scans the list afresh each time, since a callback may
// add, stop or destroy timers. From 1000 s, advancing 10 s with timers at 1005 and 1003 calls back
// at 1003, then 1005, and ends at 1010.
void ManualContinuousTime::advance(ContinuousClock::duration by) {
  const ContinuousTime end = now_ + by;
  for (;;) {
    Timer* next = nullptr;
    for (Timer* t : *timers_)
      if (t->active && t->deadline <= end && (!next || t->deadline < next->deadline)) next = t;
    if (!next) break;
    // A deadline already past fires without moving the clock back.
    now_ = std::max(now_, next->deadline);
    next->active = false;
    auto fired = std::move(next->callback);
    next->callback = nullptr;
    if (fired) fired();
  }
  now_ = end;
}

}  // namespace TovikPairing
