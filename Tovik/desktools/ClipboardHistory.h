#pragma once
// The last copied texts, kept in memory while the clipboard preference is on.
// Until it is built, start and stop only record whether it runs.

class ClipboardHistory {
 public:
  static ClipboardHistory& shared();
  void start();
  void stop();
  bool isRunning() const { return running_; }

 private:
  bool running_ = false;
};
