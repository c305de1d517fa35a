#pragma once
// The weather, refreshed every 30 minutes while the weather preference is on.
// Until it is built, start and stop only record whether it runs.

class WeatherStore {
 public:
  static WeatherStore& shared();
  void start();
  void stop();
  bool isRunning() const { return running_; }

 private:
  bool running_ = false;
};
