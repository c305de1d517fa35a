#pragma once
// The mascot's reactions to processor load, heat and battery.
// Until it is built, start and stop only record whether it runs and it is
// never stressed or worried.

#include "Published.h"

class MacMonitor {
 public:
  static MacMonitor& shared();
  void start();
  void stop();
  bool isRunning() const { return running_; }

  // Under sustained load or running hot.
  Published<bool> stressed{false};
  // The battery is low.
  Published<bool> worried{false};

 private:
  bool running_ = false;
};
