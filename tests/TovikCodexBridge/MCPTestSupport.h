#pragma once
// Test doubles for the MCP server: a scripted bridge and a collecting output.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CodexJSON.h"

// Collects written messages; waits for them with a generous deadline.
class CollectedOutput {
 public:
  void emit(const CodexJSON& message) {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(message);
    changed_.notify_all();
  }
  std::function<void(const CodexJSON&)> function() {
    return [this](const CodexJSON& m) { emit(m); };
  }
  // The first `count` messages, or fewer when they do not come in time.
  std::vector<CodexJSON> waitFor(size_t count, double seconds = 30) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return messages_.size() >= count; });
    return messages_;
  }
  std::vector<CodexJSON> messages() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
  }
  // The reply to the request with this id; null when there is none yet.
  CodexJSON replyTo(const CodexJSON& id, double seconds = 30) {
    std::unique_lock<std::mutex> guard(lock_);
    CodexJSON found;
    changed_.wait_for(guard, std::chrono::duration<double>(seconds), [&] {
      for (const auto& m : messages_)
        if (m["id"] == id && m["id"].kind() == id.kind()) {
          found = m;
          return true;
        }
      return false;
    });
    return found;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<CodexJSON> messages_;
};

// A bridge that records every request and answers through a script. A
// request can be held until the test opens the gate.
class ScriptedBridge {
 public:
  using Answer = std::function<CodexJSON(const std::string&, const CodexJSON&)>;

  explicit ScriptedBridge(Answer answer) : answer_(std::move(answer)) {}

  std::function<CodexJSON(const std::string&, const CodexJSON&)> function() {
    return [this](const std::string& op, const CodexJSON& payload) { return request(op, payload); };
  }

  CodexJSON request(const std::string& operation, const CodexJSON& payload) {
    {
      std::unique_lock<std::mutex> guard(lock_);
      sent_.emplace_back(operation, payload);
      changed_.notify_all();
      changed_.wait_for(guard, std::chrono::seconds(60), [&] { return open_; });
    }
    return answer_(operation, payload);
  }

  void hold() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = false;
  }
  void release() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  bool waitForRequests(size_t count, double seconds = 30) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return sent_.size() >= count; });
  }
  std::vector<std::pair<std::string, CodexJSON>> sent() {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
  }

 private:
  Answer answer_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = true;
  std::vector<std::pair<std::string, CodexJSON>> sent_;
};
