// The hub's changes that the coordinator asks for: the lease watchdog, the
// user's cancellations, quitting and disconnecting.
// Each runs on the executor in one step and ends with a publication.

#include "CodexHub.h"

std::future<CodexHub::Publication> CodexHub::expireLeases() {
  return executor_.submit([this] {
    state_.expireLeases();
    return publishNow(false);
  });
}

std::future<CodexHub::Publication> CodexHub::cancel(std::string root, std::optional<std::string> worker) {
  return executor_.submit([this, root = std::move(root), worker = std::move(worker)] {
    try {
      state_.cancel(root, worker);
    } catch (const CodexState::Failure&) {
      // The worker or root is gone meanwhile; nothing to stop.
    }
    return publishNow(false);
  });
}

std::future<CodexHub::Publication> CodexHub::shutDown() {
  return executor_.submit([this] {
    const std::optional<std::string> project = state_.project;
    manualReviews_.setAvailable(false);  // drops every lease, keeps the chosen roots
    state_.disconnect();
    state_.project = project;
    return publishNow(false);
  });
}

std::future<CodexHub::Publication> CodexHub::disconnect() {
  return executor_.submit([this] {
    manualReviews_ = CodexManualReviewQueue();
    state_.disconnect();
    return publishNow(false);
  });
}
