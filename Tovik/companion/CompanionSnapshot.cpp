/*
 * Reduces the full team snapshot to the small status the phone shows. make() settles the cases
 * without a live team first and returns early, then gathers the focused root's current workers,
 * counts open reviews, derives the phase from that count and copies a limited number of workers.
 * The helpers only read the snapshot and keep no state between calls.
 */
#include "CompanionSnapshot.h"

#include <algorithm>

#include "CodexText.h"
#include "CodexWorkerPhase.h"

namespace CompanionSnapshot {
namespace {

// "/home/me/app/" loses its last slash, then everything up to the slash before "app", leaving
// "app". A bare "/" stays as it is, because both steps need more than one character.
std::string folderName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return CodexText::prefix(path, projectLimit);
}

std::vector<CodexWorker> team(const CodexSnapshot& snapshot, const CodexRoot& root) {
  std::vector<CodexWorker> workers;
  std::copy_if(snapshot.workers.begin(), snapshot.workers.end(), std::back_inserter(workers),
               [&](const CodexWorker& w) { return w.rootID == root.id && w.revision == root.revision; });
  return workers;
}

int reviewCount(const CodexSnapshot& snapshot, const CodexRoot& root, const std::vector<CodexWorker>& team) {
  const auto lead = std::count_if(snapshot.mainApprovals.begin(), snapshot.mainApprovals.end(), [&](const CodexMainApproval& a) {
    return a.rootID == root.id && a.turnID == root.turnID && !a.submitted;
  });
  const auto workers = std::count_if(team.begin(), team.end(), [&](const CodexWorker& w) {
    if (w.phase != CodexWorkerPhase::approval || !w.approvalID) return false;
    const auto answered = snapshot.submittedApprovals.find(w.id);
    // An answer counts only for the approval it was given to: if approval A was submitted and the
    // worker now waits on B, the worker counts again.
    return answered == snapshot.submittedApprovals.end() || answered->second != *w.approvalID;
  });
  return static_cast<int>(lead + workers);
}

CompanionPhase phase(const CodexRoot& root, int reviews) {
  // Reviews come first, so a root that is ready or interrupted still shows needsReview while an
  // approval is open.
  if (reviews > 0) return CompanionPhase::needsReview;
  if (root.phase == CodexRootPhase::ready) return CompanionPhase::ready;
  if (root.phase == CodexRootPhase::interrupted) return CompanionPhase::interrupted;
  if (root.phase == CodexRootPhase::connected) return CompanionPhase::idle;
  return CompanionPhase::working;
}

CompanionWorker shown(const CodexWorker& worker) {
  return {worker.id, CodexText::prefix(worker.role, roleLimit), std::string(rawValue(worker.phase)), worker.color};
}

}  // namespace

CompanionStatus make(const CodexSnapshot& snapshot, CodexDate now) {
  CompanionStatus status{.generatedAt = now, .project = std::nullopt, .phase = CompanionPhase::disconnected, .workers = {}, .reviewCount = 0};
  if (!snapshot.connectedProject) return status;
  status.project = folderName(*snapshot.connectedProject);
  const auto root = snapshot.focusedRoot();
  status.phase = CompanionPhase::idle;
  // With no focused root, or one from another project, the phone sees the connected project as
  // idle.
  if (!root || root->project != *snapshot.connectedProject) return status;
  status.phase = CompanionPhase::disconnected;
  if (root->phase == CodexRootPhase::disconnected) return status;

  const auto members = team(snapshot, *root);
  // Counted over all members before the list is cut, so a worker beyond workerLimit still adds to
  // the count.
  status.reviewCount = reviewCount(snapshot, *root, members);
  status.phase = phase(*root, status.reviewCount);
  const auto shownCount = std::min(members.size(), workerLimit);
  std::transform(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(shownCount), std::back_inserter(status.workers), shown);
  return status;
}

}  // namespace CompanionSnapshot
