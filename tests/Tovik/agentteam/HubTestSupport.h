#pragma once
// The hub and the bridge server started in-process in a temporary home, with
// a thread that stands in for the Qt main thread and applies the published
// snapshots, so that tests send real frames over the real socket.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BridgeTestSupport.h"
#include "CodexBridgeServer.h"
#include "CodexClock.h"
#include "CodexHub.h"

namespace bridgetest {

// Applies snapshots in the order they arrive, on its own thread, like the
// coordinator's main-thread receiver. It can be held (a busy main thread) and
// can quit (the app quitting: waiting snapshots are never applied).
class MainThreadStub {
 public:
  MainThreadStub() : thread_([this] { run(); }) {}
  ~MainThreadStub() {
    quit();
    thread_.join();
  }

  CodexHub::OnChange binding() {
    return [this](const CodexSnapshot& snapshot) {
      std::promise<void> applied;
      std::future<void> future = applied.get_future();
      std::lock_guard guard(mutex_);
      if (!quitting_) queue_.emplace_back(snapshot, std::move(applied));
      changed_.notify_all();
      return future;  // a dropped promise tells the hub it was never applied
    };
  }

  void hold() {
    std::lock_guard guard(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard guard(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  void quit() {
    std::lock_guard guard(mutex_);
    quitting_ = true;
    queue_.clear();
    changed_.notify_all();
  }

  size_t appliedCount() {
    std::lock_guard guard(mutex_);
    return applied_.size();
  }
  size_t waitingCount() {
    std::lock_guard guard(mutex_);
    return queue_.size();
  }
  bool waitForWaiting(size_t n) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return queue_.size() >= n; });
  }
  // Waits until an applied snapshot satisfies `test`.
  template <class Test>
  bool waitUntil(Test test) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(30),
                             [&] { return !applied_.empty() && test(applied_.back()); });
  }
  CodexSnapshot last() {
    std::lock_guard guard(mutex_);
    return applied_.empty() ? CodexSnapshot{} : applied_.back();
  }
  // Every snapshot applied so far, in order.
  std::vector<CodexSnapshot> applied() {
    std::lock_guard guard(mutex_);
    return applied_;
  }

 private:
  void run() {
    std::unique_lock guard(mutex_);
    for (;;) {
      changed_.wait(guard, [&] { return quitting_ || (!held_ && !queue_.empty()); });
      if (quitting_) return;
      auto [snapshot, promise] = std::move(queue_.front());
      queue_.pop_front();
      applied_.push_back(std::move(snapshot));
      promise.set_value();
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<CodexSnapshot, std::promise<void>>> queue_;
  std::vector<CodexSnapshot> applied_;
  bool held_ = false;
  bool quitting_ = false;
  std::thread thread_;
};

// A version-7 UUID text whose time is `ms` milliseconds since 1970.
inline std::string turnAt(uint64_t ms, unsigned variant = 0) {
  char text[48];
  std::snprintf(text, sizeof text, "%08llx-%04llx-7000-8000-%012x", static_cast<unsigned long long>(ms >> 16),
                static_cast<unsigned long long>(ms & 0xFFFF), variant);
  return text;
}

// A review key: 64 lower-case hexadecimal digits.
inline std::string reviewKey(char digit) { return std::string(64, digit); }

// Makes `linked` a linked git worktree of `main`, laid out as git does.
inline void makeWorktree(const fs::path& main, const fs::path& linked) {
  fs::path checkoutGit = main / ".git" / "worktrees" / linked.filename();
  fs::create_directories(checkoutGit);
  fs::create_directories(linked);
  writeFile(linked / ".git", "gitdir: " + checkoutGit.string() + "\n");
  writeFile(checkoutGit / "commondir", "../..\n");
  writeFile(checkoutGit / "gitdir", (linked / ".git").string() + "\n");
}

// The app's agent team in a temporary home: the hub wired to a stand-in main
// thread, its first publication forced, and the bridge served, as the
// coordinator starts them.
class HubHarness {
 public:
  explicit HubHarness(bool connected = true) : HubHarness(std::make_shared<TempHome>(), connected) {}
  // The next run of the app in the same home (the earlier run has ended).
  explicit HubHarness(std::shared_ptr<TempHome> sharedHome, bool connected = true)
      : sharedHome(std::move(sharedHome)),
        home(*this->sharedHome),
        project_(makeProject(home.path())),
        hub(connected ? std::optional<std::string>(project_.string()) : std::nullopt, home.bridge().metadata(), clock),
        server(home.bridge(), [this](const CodexBridgeRequest& r) { return hub.handle(r.operation, r.payload); }) {
    hub.setOnChange(main.binding()).get();
    hub.publish(true).get().wait();
  }

  std::string project() const { return project_.string(); }

  // The whole reply frame.
  CodexJSON call(const std::string& operation, const CodexJSON& payload) {
    return exchange(home.bridge().socket(), request(server.token(), operation, payload));
  }
  // The payload of a successful reply.
  CodexJSON ok(const std::string& operation, const CodexJSON& payload) {
    CodexJSON reply = call(operation, payload);
    EXPECT_EQ(reply["ok"], CodexJSON(true)) << operation << ": " << reply.encode();
    return reply["payload"];
  }
  // The error text of a refused request.
  std::string error(const std::string& operation, const CodexJSON& payload) {
    CodexJSON reply = call(operation, payload);
    EXPECT_EQ(reply["ok"], CodexJSON(false)) << operation << ": " << reply.encode();
    const std::string* text = reply["error"].stringValue();
    return text ? *text : "";
  }

  // A hook event of the lead session in the project folder.
  CodexJSON event(const std::string& name, const std::string& session, CodexJSON::Object extra = {}) const {
    CodexJSON::Object payload{{"hook_event_name", name}, {"session_id", session}, {"cwd", project()}};
    for (auto& [key, value] : extra) payload[key] = value;
    return CodexJSON(std::move(payload));
  }

  // Starts `turn` of `session` and returns the context reply.
  CodexJSON prompt(const std::string& session, const std::string& turn) {
    return ok("hook", event("UserPromptSubmit", session, {{"turn_id", turn}, {"model", "gpt-5"}}));
  }

  template <class F>
  auto inspect(F&& read) {
    return hub.inspect(std::forward<F>(read)).get();
  }

  std::shared_ptr<TempHome> sharedHome;
  TempHome& home;
  std::shared_ptr<CodexFakeClock> clock = std::make_shared<CodexFakeClock>();
  MainThreadStub main;

 private:
  static fs::path makeProject(const fs::path& home) {
    fs::create_directories(home / "project");  // an existing one is kept
    return home / "project";
  }
  fs::path project_;

 public:
  CodexHub hub;
  CodexBridgeServer server;  // last: stopped and joined before the hub goes
};

}  // namespace bridgetest
