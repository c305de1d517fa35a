/*
 * Passes snapshots between threads through a queue guarded by mutex_, each paired with the promise
 * its sender waits on. deliver() queues and posts drain() to the thread of context_, and close()
 * empties the queue.
 */
#include "CodexPublicationInbox.h"

#include <QMetaObject>

CodexPublicationInbox::CodexPublicationInbox(Apply apply) : apply_(std::move(apply)) {}

CodexPublicationInbox::~CodexPublicationInbox() { close(); }

std::future<void> CodexPublicationInbox::deliver(const CodexSnapshot& snapshot) {
  std::promise<void> applied;
  std::future<void> future = applied.get_future();
  std::lock_guard guard(mutex_);
  if (closed_) return future;  // the promise goes here: broken at once
  waiting_.emplace_back(snapshot, std::move(applied));
  // One posted drain serves many deliveries. The flag falls only when drain() stops under this
  // same lock, so a queued snapshot is not left without a drain.
  if (!drainPosted_) {
    drainPosted_ = true;
    // Posted under the lock: close() cannot release the context meanwhile.
    QMetaObject::invokeMethod(&context_, [this] { drain(); }, Qt::QueuedConnection);
  }
  return future;
}

void CodexPublicationInbox::drain() {
  for (;;) {
    std::pair<CodexSnapshot, std::promise<void>> next;
    {
      std::lock_guard guard(mutex_);
      if (closed_ || waiting_.empty()) {
        drainPosted_ = false;
        return;
      }
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Runs with the lock released, so other threads can deliver meanwhile and apply_ may itself
    // call close().
    if (apply_) apply_(next.first);
    next.second.set_value();
  }
}

void CodexPublicationInbox::close() {
  std::deque<std::pair<CodexSnapshot, std::promise<void>>> dropped;
  {
    std::lock_guard guard(mutex_);
    closed_ = true;
    dropped.swap(waiting_);
  }
  // Released outside the lock: their futures break.
}

bool CodexPublicationInbox::isClosed() const {
  std::lock_guard guard(mutex_);
  return closed_;
}
