#pragma once
// The guard of one worker's process group. The helper starts itself as
// `TovikCodexBridge watchdog`, which leads a new process group and holds the
// read end of a lease pipe whose write end only the helper holds. The
// worker's processes are started in that group. A release byte lets the
// watchdog exit quietly; a lease that closes without one (the helper died)
// makes it end the whole group: SIGTERM, half a second, SIGKILL.
//
// Order of an orderly stop: stop the worker's CodexOwnedProcess first (it
// returns once only the watchdog is left in the group), then stop() here.

#include <sys/types.h>

#include <filesystem>
#include <optional>

class CodexProcessWatchdog {
 public:
  static constexpr unsigned char readyByte = 0x01;
  static constexpr unsigned char releaseByte = 0x01;
  static constexpr double readinessTimeout = 2.0;
  static constexpr double lostLeaseGrace = 0.5;

  // Starts the watchdog and waits until it is ready, or throws CodexBridgeError.
  explicit CodexProcessWatchdog(const std::filesystem::path& executable = defaultExecutable());
  // Releases as stop() does.
  ~CodexProcessWatchdog();
  CodexProcessWatchdog(const CodexProcessWatchdog&) = delete;
  CodexProcessWatchdog& operator=(const CodexProcessWatchdog&) = delete;

  // The watchdog's process id, which is also the id of its process group.
  pid_t group() const { return group_; }

  // Orderly release: one release byte, then the watchdog is reaped. Does not
  // touch the group's other processes. Later calls do nothing.
  void stop();

  // How the watchdog ended, once stop() has reaped it.
  std::optional<int> waitStatus() const { return waitStatus_; }

  // The helper's own executable.
  static std::filesystem::path defaultExecutable();

  // The `watchdog` mode of the helper; ends the process (0, 1 or 64).
  [[noreturn]] static int runMode();

 private:
  pid_t group_ = -1;
  int lease_ = -1;
  std::optional<int> waitStatus_;
};
