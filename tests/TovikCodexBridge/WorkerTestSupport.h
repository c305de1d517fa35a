#pragma once
// Stand-ins for the worker's two peers: the application's bridge (in memory,
// scriptable, safe to use from the run's thread and the test's) and an
// in-memory channel to Codex with a clock the test moves.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CodexAppServerClient.h"
#include "CodexBridgeError.h"
#include "CodexJSON.h"
#include "MonotonicClock.h"
#include "ProcessTestSupport.h"

namespace WorkerTestSupport {

using ProcessTestSupport::errorOf;

inline std::string textOf(const CodexJSON& value) { return value.isString() ? *value.stringValue() : "(none)"; }

// The application as the worker sees it: every request is recorded; control
// replies are built from what the test put in.
class FakeBridge {
 public:
  struct Call {
    std::string operation;
    CodexJSON payload;
  };

  // Grants the start (or not) in every control reply from now on.
  void setStart(bool start) {
    std::lock_guard<std::mutex> guard(lock_);
    start_ = start;
  }
  // The next control reply, and only it, carries these members.
  void once(CodexJSON::Object members) {
    std::lock_guard<std::mutex> guard(lock_);
    once_.push_back(std::move(members));
  }
  // Every control reply from now on says cancel.
  void cancelWorker() {
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_ = true;
  }
  // Every request from now on fails with `message`.
  void failWith(std::string message) {
    std::lock_guard<std::mutex> guard(lock_);
    failure_ = std::move(message);
  }
  // Replaces the whole control reply.
  void setControlReply(std::function<CodexJSON()> reply) {
    std::lock_guard<std::mutex> guard(lock_);
    controlReply_ = std::move(reply);
  }
  void setApprovalID(std::string id) {
    std::lock_guard<std::mutex> guard(lock_);
    approvalID_ = std::move(id);
  }

  CodexJSON operator()(const std::string& operation, const CodexJSON& payload) {
    std::unique_lock<std::mutex> guard(lock_);
    calls_.push_back({operation, payload});
    changed_.notify_all();
    if (failure_) throw CodexBridgeError::invalid(*failure_);
    if (operation == "control") {
      if (controlReply_) {
        auto reply = controlReply_;
        guard.unlock();
        return reply();
      }
      CodexJSON::Object reply{{"cancel", cancelled_}, {"start", start_}, {"decision", nullptr},
                              {"approvalID", nullptr}, {"steer", nullptr}};
      if (!once_.empty()) {
        for (auto& [key, value] : once_.front()) reply[key] = value;
        once_.pop_front();
      }
      return CodexJSON(std::move(reply));
    }
    if (operation == "approval") return CodexJSON{{"approvalID", approvalID_}};
    return CodexJSON::object();
  }

  // Wraps this bridge as a request function.
  std::function<CodexJSON(const std::string&, const CodexJSON&)> function() {
    return [this](const std::string& operation, const CodexJSON& payload) { return (*this)(operation, payload); };
  }

  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  std::vector<Call> calls(const std::string& operation) const {
    std::vector<Call> found;
    for (auto& call : calls())
      if (call.operation == operation) found.push_back(call);
    return found;
  }
  std::vector<std::string> progress() const {
    std::vector<std::string> texts;
    for (auto& call : calls("update"))
      texts.push_back(textOf(call.payload["phase"]) + ": " + textOf(call.payload["progress"]));
    return texts;
  }

  // Waits until a recorded request satisfies `match`; the first such one.
  std::optional<Call> waitFor(const std::function<bool(const Call&)>& match, double seconds = 30) {
    std::unique_lock<std::mutex> guard(lock_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      for (auto& call : calls_)
        if (match(call)) return call;
      if (changed_.wait_until(guard, deadline) == std::cv_status::timeout) return std::nullopt;
    }
  }
  std::optional<Call> waitForUpdate(const std::string& phase, const std::string& progress = "", double seconds = 30) {
    return waitFor(
        [&](const Call& c) {
          return c.operation == "update" && textOf(c.payload["phase"]) == phase &&
                 (progress.empty() || textOf(c.payload["progress"]) == progress);
        },
        seconds);
  }
  size_t count(const std::string& operation) const { return calls(operation).size(); }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  std::deque<CodexJSON::Object> once_;
  std::function<CodexJSON()> controlReply_;
  std::optional<std::string> failure_;
  std::string approvalID_ = "0D7E6A4C-5B2F-4E1A-9C3D-8F6B2A1E4D70";
  bool start_ = true;
  bool cancelled_ = false;
};

// A clock that only the test moves.
struct ManualClock {
  double time = 1000.0;
  std::function<double()> function() {
    return [this] { return time; };
  }
};

// Codex in memory: what the client writes is kept; what it reads is queued
// by the test. Each read moves the clock by the time it waited.
class MemoryChannel : public CodexAppServerClient::Channel {
 public:
  explicit MemoryChannel(ManualClock* clock = nullptr) : clock_(clock) {}

  void write(const CodexJSON& message) override { written.push_back(message); }
  std::optional<CodexJSON> read(double timeout) override {
    if (onRead) onRead();
    if (incoming.empty()) {
      if (clock_) clock_->time += timeout;
      return std::nullopt;
    }
    CodexJSON next = incoming.front();
    incoming.pop_front();
    return next;
  }

  void push(CodexJSON message) { incoming.push_back(std::move(message)); }

  std::vector<CodexJSON> written;
  std::deque<CodexJSON> incoming;
  std::function<void()> onRead;

 private:
  ManualClock* clock_;
};

// Records what the client hands on.
struct RecordingHandler : CodexAppServerClient::Handler {
  int polls = 0;
  std::vector<std::string> events;
  std::function<void()> onPoll;
  void poll() override {
    ++polls;
    if (onPoll) onPoll();
  }
  void approvalRequested(const CodexJSON& id, const std::string& method, const CodexJSON&) override {
    events.push_back("approval " + method + " " + id.encode());
  }
  void itemStarted(const CodexJSON& item) override { events.push_back("started " + textOf(item["type"])); }
  void itemCompleted(const CodexJSON& item) override { events.push_back("completed " + textOf(item["type"])); }
  void turnCompleted(const CodexJSON& turn) override { events.push_back("turn " + textOf(turn["status"])); }
};

}  // namespace WorkerTestSupport
