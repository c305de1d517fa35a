#pragma once
// One child program with line-based JSON pipes on its standard input and
// output, inside a chosen process group: the Codex app server of a worker
// (in the watchdog's group) or one git command (in a group of its own).
// One owner thread uses an instance at a time; it has no lock.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CodexJSON.h"

class CodexOwnedProcess {
 public:
  using Environment = std::map<std::string, std::string>;
  using Check = std::function<void()>;

  static constexpr size_t maxLineBytes = 1'048'576;
  static constexpr size_t maxCaptureBytes = 1'048'576;
  static constexpr double maxGrace = 1.5;

  // Starts the child, or throws CodexBridgeError. Without `processGroup` the
  // child leads a new group of its own.
  CodexOwnedProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    const std::filesystem::path& directory, const Environment& environment,
                    std::optional<pid_t> processGroup = std::nullopt);
  // Stops the child with a grace of 0.5 seconds and closes the pipes.
  ~CodexOwnedProcess();
  CodexOwnedProcess(const CodexOwnedProcess&) = delete;
  CodexOwnedProcess& operator=(const CodexOwnedProcess&) = delete;

  pid_t pid() const { return pid_; }
  pid_t group() const { return group_; }

  // Writes one message as one line within 1 second.
  void write(const CodexJSON& message);

  // The next non-empty line as JSON, or nothing when `timeout` seconds pass.
  std::optional<CodexJSON> read(double timeout);

  // The child's whole output once it has exited with status 0. Calls `check`
  // while waiting; what it throws ends the capture. Never stops the child.
  std::string captureText(double timeout, const Check& check);

  // Ends the child's processes: SIGTERM to the group, then SIGKILL once
  // `grace` (at most 1.5 seconds) has passed; reaps the child. A group led by
  // another process (the watchdog) is done when only its leader is left, so
  // the leader can then be released in order. Later calls do nothing.
  void stop(double grace);

  // The child's wait status once it has been reaped.
  std::optional<int> waitStatus() const { return waitStatus_; }

 private:
  bool exited();  // without reaping
  void reap(double patience);

  pid_t pid_ = -1;
  pid_t group_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
  bool stopped_ = false;
  std::optional<int> exitCode_;  // seen without reaping, so the pid stays ours
  std::optional<int> waitStatus_;
};
