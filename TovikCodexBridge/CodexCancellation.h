#pragma once
// The cancellation flag of one running MCP tool call. Set by the client's
// cancel notification or by the server's shutdown; read by the call and by the
// worker it runs. Once set it stays set.

#include <mutex>

class CodexCancellation {
 public:
  void cancel() {
    std::lock_guard<std::mutex> guard(lock_);
    value_ = true;
  }
  bool isCancelled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return value_;
  }

 private:
  mutable std::mutex lock_;
  bool value_ = false;
};
