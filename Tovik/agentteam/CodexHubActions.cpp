// The hub's changes that the coordinator asks for: the lease watchdog, the
// user's cancellations and worker decisions, quitting and disconnecting.
// Each runs on the executor in one step and ends with a publication.

#include <algorithm>

#include "CodexHub.h"
#include "CodexText.h"

namespace {

CodexHub::Publication nothingChanged() {
  std::promise<void> done;
  done.set_value();
  return done.get_future().share();
}

}  // namespace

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

std::future<CodexHub::Publication> CodexHub::decide(std::string worker, std::string approvalID, bool allow) {
  return executor_.submit([this, worker = std::move(worker), approvalID = std::move(approvalID), allow] {
    if (state_.decisions.contains(worker)) return nothingChanged();
    auto found = std::find_if(state_.workers.begin(), state_.workers.end(), [&](const CodexWorker& w) {
      return w.id == worker && w.owned && w.phase == CodexWorkerPhase::approval && w.approvalID == approvalID;
    });
    if (found == state_.workers.end()) return nothingChanged();
    if (!found->approvalDescription || CodexText::isBlank(*found->approvalDescription)) return nothingChanged();
    state_.decisions[worker] = allow ? "accept" : "decline";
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
