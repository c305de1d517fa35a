#pragma once
// The mascot's reactions to processor load, heat and battery.
// Until it is built, start and stop only record whether it runs.

class MacMonitor {
 public:
  static MacMonitor& shared();
  void start();
  void stop();
  bool isRunning() const { return running_; }

 private:
  bool running_ = false;
};
