/*
 * Derives the lists that views show from the snapshot's stored fields, and writes the whole
 * snapshot as JSON. The worker lists build on each other: the compact list is a reordering of the
 * active one. The derived lists are returned as new copies, so a caller can change them without
 * touching the snapshot.
 */
#include "CodexSnapshot.h"

#include <algorithm>
#include <unordered_set>

std::vector<CodexWorker> CodexSnapshot::activeWorkers() const {
  std::vector<CodexWorker> active;
  if (!connectedProject) return active;
  // Ids of the connected project's roots that are not disconnected. Collecting them first turns
  // the check for each worker into one set lookup instead of a scan of the roots.
  std::unordered_set<std::string> live;
  for (const auto& root : roots) {
    if (root.project == *connectedProject && root.phase != CodexRootPhase::disconnected) live.insert(root.id);
  }
  for (const auto& worker : workers) {
    if (isActive(worker.phase) && live.contains(worker.rootID)) active.push_back(worker);
  }
  return active;
}

std::vector<CodexWorker> CodexSnapshot::compactWorkers() const {
  std::vector<CodexWorker> compact = activeWorkers();
  // The stable form keeps the order inside both groups: A working, B approval, C working, D
  // approval becomes B, D, A, C.
  std::stable_partition(compact.begin(), compact.end(),
                        [](const CodexWorker& w) { return w.phase == CodexWorkerPhase::approval; });
  return compact;
}

std::vector<std::string> CodexSnapshot::messages() const {
  std::vector<std::string> all = connectionMessages;
  // A hub message that is empty, or that repeats a connection message word for word, is not added.
  if (message && !message->empty() && std::ranges::find(all, *message) == all.end()) all.push_back(*message);
  return all;
}

// Gives nothing both when no focus is set and when the focused id no longer matches a root.
std::optional<CodexRoot> CodexSnapshot::focusedRoot() const {
  if (!focusID) return std::nullopt;
  for (const auto& root : roots) {
    if (root.id == *focusID) return root;
  }
  return std::nullopt;
}

CodexJSON CodexSnapshot::toJSON() const {
  CodexJSON::Array rootList, workerList, reviewList, approvalList, manualList;
  for (const CodexRoot& root : roots) rootList.push_back(root.toJSON());
  for (const CodexWorker& worker : workers) workerList.push_back(worker.toJSON());
  for (const CodexMainReview& review : mainReviews) {
    reviewList.push_back(CodexJSON{{"rootID", review.rootID},
                                   {"turnID", review.turnID},
                                   {"tool", review.tool},
                                   {"key", review.key},
                                   {"createdAt", review.createdAt.sinceReferenceDate},
                                   {"occurrence", review.occurrence},
                                   {"isExact", review.isExact}});
  }
  for (const CodexMainApproval& approval : mainApprovals) {
    approvalList.push_back(CodexJSON{{"id", approval.id},
                                     {"rootID", approval.rootID},
                                     {"turnID", approval.turnID},
                                     {"tool", approval.tool},
                                     {"key", approval.key},
                                     {"details", approval.details},
                                     {"createdAt", approval.createdAt.sinceReferenceDate},
                                     {"submitted", approval.submitted}});
  }
  // The set iterates in sorted order, so equal sets give equal arrays.
  for (const std::string& root : manualReviewRoots) manualList.push_back(root);
  CodexJSON::Object submitted;
  for (const auto& [worker, approval] : submittedApprovals) submitted.emplace(worker, approval);

  CodexJSON::Object object{{"roots", std::move(rootList)},
                           {"workers", std::move(workerList)},
                           {"mainReviews", std::move(reviewList)},
                           {"submittedApprovals", std::move(submitted)},
                           {"mainApprovals", std::move(approvalList)},
                           {"manualReviewRoots", std::move(manualList)}};
  if (focusID) object.emplace("focusID", *focusID);
  if (pinnedID) object.emplace("pinnedID", *pinnedID);
  if (connectedProject) object.emplace("connectedProject", *connectedProject);
  if (message) object.emplace("message", *message);
  // Unlike the other lists, which are written even when empty, this one is left out when there is
  // nothing to say.
  if (!connectionMessages.empty()) {
    CodexJSON::Array said(connectionMessages.begin(), connectionMessages.end());
    object.emplace("connectionMessages", std::move(said));
  }
  return object;
}
