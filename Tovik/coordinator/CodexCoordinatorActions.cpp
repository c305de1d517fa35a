// The actions the views call and the team they reach them through; each
// returns at once, its result arrives with the next snapshot.

#include "CodexCoordinator.h"

#include <QVariant>
#include <algorithm>

#include "CodexAttentionController.h"
#include "CodexUUID.h"
#include "IslandView.h"
#include "NotificationCenter.h"
#include "NotificationName.h"

// Turns what a view asks for into a hub call, a review request or a call on the attention
// controller. Cancels, decisions and manual-review settings go to the hub and do nothing while
// there is none; the futures it returns are not waited for. Review requests stay in the
// coordinator: they are checked against the current snapshot, stored, and followed by a
// notification that expands the island on the agents view. The team bundles these actions with
// pointers to the coordinator's own members, so it must not be used after the coordinator is gone.
void CodexCoordinator::cancel(const std::string& workerID) {
  const auto& workers = snapshot().workers;
  auto worker = std::find_if(workers.begin(), workers.end(), [&](const CodexWorker& w) { return w.id == workerID; });
  // The hub wants the root's id as well, which only the snapshot's worker supplies, so an id not
  // found there ends here.
  if (worker == workers.end() || !worker->owned || !hub_) return;
  hub_->cancel(worker->rootID, worker->id);
}

void CodexCoordinator::cancelRoot(const std::string& rootID) {
  // No worker named means all workers of the root.
  if (hub_) hub_->cancel(rootID, std::nullopt);
}

void CodexCoordinator::approve(const std::string& workerID, const std::string& approvalID, bool allow) {
  if (hub_) hub_->decide(workerID, approvalID, allow);
}

void CodexCoordinator::approveMain(const std::string& id, bool allow) {
  if (hub_) hub_->decideMain(id, allow);
}

void CodexCoordinator::setManualReview(const std::string& root, bool enabled) {
  if (hub_) hub_->setManualReview(root, enabled);
}

void CodexCoordinator::setManualAvailable(bool available) {
  if (hub_) hub_->setManualAvailable(available);
}

void CodexCoordinator::reviewWorker(const std::string& workerID) {
  const auto worker = reviewableWorker(snapshot(), workerID);
  if (!worker) return;
  // A new UUID makes a second request for the same approval differ from the first. Dereferencing
  // approvalID relies on reviewableWorker returning only workers that have one.
  requestedReview.set(CodexReviewRequest{CodexUUID::make(), worker->id, *worker->approvalID});
  services_.notifications->post(NotificationName::islandExpand, QVariant::fromValue(IslandView::agents));
}

void CodexCoordinator::reviewMain(const std::string& approvalID) {
  const auto& approvals = snapshot().mainApprovals;
  const bool held = std::any_of(approvals.begin(), approvals.end(),
                                [&](const CodexMainApproval& a) { return a.id == approvalID; });
  // An id the snapshot does not hold leaves both the stored request and the island as they were.
  if (!held) return;
  requestedMainReview.set(CodexMainReviewRequest{CodexUUID::make(), approvalID});
  services_.notifications->post(NotificationName::islandExpand, QVariant::fromValue(IslandView::agents));
}

CodexTeam CodexCoordinator::team() {
  CodexTeam team;
  // A pointer, not a copy, so one team keeps reading the current snapshot.
  team.snapshot = &snapshot;
  team.dismissAttention = [this](const QString& id) { dismissAttention(id); };
  team.approveMain = [this](const std::string& id, bool allow) { approveMain(id, allow); };
  team.approve = [this](const std::string& worker, const std::string& approval, bool allow) {
    approve(worker, approval, allow);
  };
  team.cancel = [this](const std::string& worker) { cancel(worker); };
  team.cancelRoot = [this](const std::string& root) { cancelRoot(root); };
  team.setManualReview = [this](const std::string& root, bool enabled) { setManualReview(root, enabled); };
  team.reviewMain = [this](const std::string& id) { reviewMain(id); };
  team.reviewWorker = [this](const std::string& id) { reviewWorker(id); };
  team.requestedReview = &requestedReview;
  team.requestedMainReview = &requestedMainReview;
  // The controller is tested at each call, so a team built before it exists finds it later.
  team.shownNotice = [this]() -> std::optional<CodexAttentionNotice> {
    return attention_ ? attention_->notice() : std::nullopt;
  };
  team.open = [this](const CodexAttentionNotice& notice) {
    if (attention_) attention_->open(notice);
  };
  team.openCodex = [this](const QString& root) {
    if (attention_) attention_->openCodex(root);
  };
  return team;
}

void CodexCoordinator::dismissAttention(const QString& noticeID) {
  if (attention_) attention_->dismiss(noticeID);
}
