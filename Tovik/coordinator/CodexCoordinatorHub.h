#pragma once
// What the coordinator asks of the hub that owns the agent team's state. The
// app's hub serves it (CodexHubAccess); tests give their own.
//
// Every call returns at once. The outer future is ready when the change has
// run on the hub, which never waits for anyone; the Publication inside is
// ready once the main thread has applied the resulting snapshot (or it never
// will, the app quitting), so the main thread itself must never wait for it.

#include <functional>
#include <future>
#include <optional>
#include <string>

#include "CodexJSON.h"
#include "CodexSnapshot.h"

class CodexCoordinatorHub {
 public:
  using Publication = std::shared_future<void>;
  // Hands a snapshot over without blocking; the future is satisfied once it
  // was applied, broken when it never will be.
  using OnChange = std::function<std::future<void>(const CodexSnapshot&)>;

  virtual ~CodexCoordinatorHub() = default;

  // One bridge request, on a connection thread: the reply payload, or a
  // thrown refusal. Blocks until the change is published.
  virtual CodexJSON handle(const std::string& operation, const CodexJSON& payload) = 0;

  virtual std::future<void> setOnChange(OnChange onChange) = 0;
  virtual std::future<Publication> publish(bool force) = 0;
  virtual std::future<Publication> setProject(std::optional<std::string> project) = 0;
  // Marks silent workers disconnected, drops stale reviews, then publishes.
  virtual std::future<Publication> expireLeases() = 0;
  // Cancels one worker of the root, or all of them without a worker; a
  // refusal is ignored.
  virtual std::future<Publication> cancel(std::string root, std::optional<std::string> worker) = 0;
  virtual std::future<Publication> decide(std::string worker, std::string approvalID, bool allow) = 0;
  virtual std::future<Publication> decideMain(std::string id, bool allow) = 0;
  virtual std::future<Publication> setManualReview(std::string root, bool enabled) = 0;
  virtual std::future<Publication> setManualAvailable(bool available) = 0;
  // At quit: manual reviews unavailable and their leases dropped (the roots
  // chosen for them kept), every root disconnected, the project kept.
  virtual std::future<Publication> shutDown() = 0;
  // On disconnect: the manual review queue emptied, every root disconnected,
  // the project cleared.
  virtual std::future<Publication> disconnect() = 0;
};
