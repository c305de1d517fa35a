#pragma once
// Carries the hub's snapshots to the main thread. The hub hands each one
// over without blocking and gets a future that is satisfied once the main
// thread has applied it; snapshots are applied in the order they arrived.
// Once closed (the app is quitting), waiting and later snapshots are dropped
// and their futures broken, so no bridge reply waits for a main thread that
// will not run again.

#include <QObject>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "CodexSnapshot.h"

class CodexPublicationInbox {
 public:
  using Apply = std::function<void(const CodexSnapshot&)>;

  // `apply` runs on the main thread, where this object lives.
  explicit CodexPublicationInbox(Apply apply);
  ~CodexPublicationInbox();
  CodexPublicationInbox(const CodexPublicationInbox&) = delete;
  CodexPublicationInbox& operator=(const CodexPublicationInbox&) = delete;

  // Any thread.
  std::future<void> deliver(const CodexSnapshot& snapshot);
  // Main thread.
  void close();
  bool isClosed() const;

 private:
  void drain();

  Apply apply_;
  QObject context_;
  mutable std::mutex mutex_;
  std::deque<std::pair<CodexSnapshot, std::promise<void>>> waiting_;
  bool closed_ = false;
  bool drainPosted_ = false;
};
