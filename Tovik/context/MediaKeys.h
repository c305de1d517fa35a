#pragma once
// The app's own volume and brightness display for the media keys.
// Until it is built, start and stop only record whether it runs.

class MediaKeys {
 public:
  static MediaKeys& shared();
  void start();
  void stop();
  bool isRunning() const { return running_; }

 private:
  bool running_ = false;
};
