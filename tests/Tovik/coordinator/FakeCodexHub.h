/*
 * Stands in for the hub by writing each request down as a line of text and answering at once, with
 * no thread of its own. Returned futures are already fulfilled: the outer one says the request was
 * handled, the inner Publication says the snapshot was delivered. Only a forced publish, a project
 * change, a disconnect or a direct push hands a snapshot to the callback, so setOnChange must come
 * first for it to arrive.
 */
#pragma once
// A hub that records what the coordinator asks of it and publishes the
// snapshots a test gives it, through the coordinator's own hand-over.

#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CodexBridgeServing.h"
#include "CodexCoordinatorHub.h"

namespace coordinatortest {

class FakeCodexHub final : public CodexCoordinatorHub {
 public:
  // The snapshot that the next publication carries.
  CodexSnapshot state;

  std::vector<std::string> calls() {
    std::lock_guard guard(mutex_);
    return calls_;
  }
  // Whole lines are compared, so "publish" does not count "publish force", and "setProject" alone
  // matches nothing.
  size_t count(const std::string& call) {
    std::lock_guard guard(mutex_);
    return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), call));
  }

  // Publishes `snapshot` as the hub's executor would.
  Publication push(const CodexSnapshot& snapshot) {
    // Kept even with no callback set, so a later forced publish repeats it.
    state = snapshot;
    if (!onChange_) return ready();
    return onChange_(snapshot).share();
  }

  CodexJSON handle(const std::string& operation, const CodexJSON&) override {
    record("handle " + operation);
    return CodexJSON(CodexJSON::Object{});
  }
  std::future<void> setOnChange(OnChange onChange) override {
    record("setOnChange");
    onChange_ = std::move(onChange);
    std::promise<void> done;
    done.set_value();
    return done.get_future();
  }
  // Without force nothing is handed over, as if the snapshot had not changed.
  std::future<Publication> publish(bool force) override {
    record(force ? "publish force" : "publish");
    return changed(force ? push(state) : ready());
  }
  std::future<Publication> setProject(std::optional<std::string> project) override {
    record("setProject " + project.value_or("none"));
    // Starts from the current state so that only the project differs; push then stores the copy as
    // the new state.
    CodexSnapshot next = state;
    next.connectedProject = project;
    return changed(push(next));
  }
  std::future<Publication> expireLeases() override {
    record("expireLeases");
    return changed(ready());
  }
  std::future<Publication> cancel(std::string root, std::optional<std::string> worker) override {
    // With no worker named, root "r" is recorded as "cancel r all".
    record("cancel " + root + " " + worker.value_or("all"));
    return changed(ready());
  }
  std::future<Publication> decide(std::string worker, std::string approvalID, bool allow) override {
    record("decide " + worker + " " + approvalID + (allow ? " allow" : " decline"));
    return changed(ready());
  }
  std::future<Publication> decideMain(std::string id, bool allow) override {
    record("decideMain " + id + (allow ? " allow" : " deny"));
    return changed(ready());
  }
  std::future<Publication> setManualReview(std::string root, bool enabled) override {
    record("setManualReview " + root + (enabled ? " on" : " off"));
    return changed(ready());
  }
  std::future<Publication> setManualAvailable(bool available) override {
    record(available ? "setManualAvailable true" : "setManualAvailable false");
    return changed(ready());
  }
  std::future<Publication> shutDown() override {
    record("shutDown");
    return changed(ready());
  }
  std::future<Publication> disconnect() override {
    record("disconnect");
    CodexSnapshot next = state;
    next.connectedProject.reset();
    return changed(push(next));
  }

 private:
  static Publication ready() {
    std::promise<void> done;
    done.set_value();
    // The shared state outlives the local promise, so the result stays ready after this returns.
    return done.get_future().share();
  }
  // Only the outer future is surely ready; a publication from push may still be waiting for the
  // coordinator.
  static std::future<Publication> changed(Publication publication) {
    std::promise<Publication> done;
    done.set_value(std::move(publication));
    return done.get_future();
  }
  void record(std::string call) {
    std::lock_guard guard(mutex_);
    calls_.push_back(std::move(call));
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
  OnChange onChange_;
};

class FakeServer final : public CodexBridgeServing {
 public:
  // The counter belongs to the test and must outlive the server. A second stop shows as 2.
  explicit FakeServer(int* stops) : stops_(stops) {}
  void stop() override { ++*stops_; }

 private:
  int* stops_;
};

}  // namespace coordinatortest
