#pragma once
// The one display-rate clock of the team's animated robots: it ticks only
// while some robot asks for frames and the island can be seen, so a team at
// rest costs nothing per frame. Main thread only.

#include <functional>
#include <map>

#include "Published.h"
#include "Scheduler.h"

class CodexFrameClock {
 public:
  explicit CodexFrameClock(Scheduler& scheduler);
  CodexFrameClock(const CodexFrameClock&) = delete;
  CodexFrameClock& operator=(const CodexFrameClock&) = delete;
  ~CodexFrameClock();

  // The app's clock on the app's scheduler; made on first use.
  static CodexFrameClock& shared();

  // `frame` runs once per tick until the subscription ends.
  [[nodiscard]] Subscription request(std::function<void()> frame);

  // Whether anybody can see the island (frames pause while not) and the
  // frame rate to tick at.
  void setVisible(bool visible);
  void setFrameRate(int perSecond);

  bool isTicking() const { return tick_.isPending(); }

 private:
  void restart();
  void tick();

  Scheduler& scheduler_;
  std::map<uint64_t, std::function<void()>> frames_;
  uint64_t nextID_ = 0;
  bool visible_ = true;
  int frameRate_ = 60;
  ScheduledWork tick_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
