#pragma once
// The two clocks of the agent team, injected so that tests control time.
// Shown timestamps use the wall clock; ages and deadlines use the monotonic
// clock, which neither a clock change nor a sleep moves forward.

#include <atomic>
#include <memory>

#include "CodexDate.h"

class CodexClock {
 public:
  virtual ~CodexClock() = default;
  // Wall-clock time, for timestamps that are shown or compared across events.
  virtual CodexDate now() const = 0;
  // Seconds on the monotonic clock (CLOCK_MONOTONIC), for lease ages.
  virtual double uptime() const = 0;

  // The machine's clocks.
  static std::shared_ptr<const CodexClock> system();
};

// A clock that moves only when told: the headless form for tests.
class CodexFakeClock final : public CodexClock {
 public:
  explicit CodexFakeClock(CodexDate now = CodexDate{700000000.0}, double uptime = 1000.0)
      : now_(now.sinceReferenceDate), uptime_(uptime) {}

  CodexDate now() const override { return CodexDate{now_.load()}; }
  double uptime() const override { return uptime_.load(); }

  // Moves both clocks forward together.
  void advance(double seconds) {
    now_ = now_.load() + seconds;
    uptime_ = uptime_.load() + seconds;
  }
  // Sets the wall clock alone, as a clock change or a resume would.
  void setNow(CodexDate now) { now_ = now.sinceReferenceDate; }
  void setUptime(double uptime) { uptime_ = uptime; }

 private:
  std::atomic<double> now_;
  std::atomic<double> uptime_;
};
