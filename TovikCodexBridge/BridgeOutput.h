#pragma once
// The one writer of the helper's standard output: each value goes out as one
// compact JSON line, and lines from several threads never interleave.

#include <unistd.h>

#include <mutex>

#include "CodexJSON.h"

class BridgeOutput {
 public:
  explicit BridgeOutput(int fd = STDOUT_FILENO) : fd_(fd) {}

  // Writes `value` and a line feed. A value that cannot be encoded writes
  // nothing; a failed write (a reader that went away) is dropped silently.
  void emit(const CodexJSON& value);

 private:
  int fd_;
  std::mutex lock_;
};
