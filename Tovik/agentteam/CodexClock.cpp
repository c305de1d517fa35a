/*
 * Supplies the machine's clocks behind the CodexClock interface, wall time from system_clock and
 * uptime from MonotonicClock.
 */
#include "CodexClock.h"

#include <chrono>

#include "MonotonicClock.h"

namespace {

class SystemClock final : public CodexClock {
 public:
  CodexDate now() const override {
    using namespace std::chrono;
    auto since = duration<double>(system_clock::now().time_since_epoch()).count();
    return CodexDate::fromUnix(since);
  }
  double uptime() const override { return MonotonicClock::now(); }
};

}  // namespace

std::shared_ptr<const CodexClock> CodexClock::system() {
  // Built once, on first use, and shared by all callers.
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}
