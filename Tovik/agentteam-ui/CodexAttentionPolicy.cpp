/*
 * Turns a team snapshot and a clock reading into attention notices, and remembers which were
 * handed out. `pending` rebuilds the full list on each call, so a decision that is gone from the
 * snapshot drops out without any cancel step. `next` works on that list, prunes the marks against
 * it, then marks and returns at most one notice per call. `reminderDeadline` reads the same marks
 * without changing them, so it has an answer only after `next` has shown something. The link and
 * route helpers keep no state.
 */
#include "CodexAttentionPolicy.h"

#include <algorithm>

#include "CodexUUID.h"

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// A live root of the connected project, at this turn, while the lead works.
bool matchesWorkingRoot(const CodexSnapshot& snapshot, const std::string& rootID, const std::string& turnID) {
  // Dereferences `connectedProject` unchecked, so callers must first return when it is empty, as
  // `pending` and `reviewRoutes` do.
  return std::any_of(snapshot.roots.begin(), snapshot.roots.end(), [&](const CodexRoot& root) {
    return root.id == rootID && root.turnID == turnID && root.project == *snapshot.connectedProject &&
           root.phase == CodexRootPhase::working;
  });
}

// A request can appear both as a held approval and as a review. Matching on root, turn, tool and
// key lets `pending` drop the review, so the user gets one notice for it, not two.
bool heldAsApproval(const CodexSnapshot& snapshot, const CodexMainReview& review) {
  return std::any_of(snapshot.mainApprovals.begin(), snapshot.mainApprovals.end(), [&](const CodexMainApproval& a) {
    return a.rootID == review.rootID && a.turnID == review.turnID && a.tool == review.tool && a.key == review.key;
  });
}

}  // namespace

std::vector<CodexAttentionNotice> CodexAttentionPolicy::pending(const CodexSnapshot& snapshot, CodexDate now,
                                                                double grace) {
  std::vector<CodexAttentionNotice> notices;
  if (!snapshot.connectedProject) return notices;
  const QString project = text(*snapshot.connectedProject);

  for (const CodexMainApproval& approval : snapshot.mainApprovals) {
    if (!matchesWorkingRoot(snapshot, approval.rootID, approval.turnID)) continue;
    // The prefixes "approval|", "worker|" and "main|" keep ids of different kinds apart in the
    // shared mark sets.
    notices.push_back({QStringLiteral("approval|") + text(approval.id), text(approval.rootID), std::nullopt,
                       approvalTitle, text(approval.tool), project, text(approval.id), false});
  }
  for (const CodexWorker& worker : snapshot.activeWorkers()) {
    if (!worker.owned || worker.phase != CodexWorkerPhase::approval) continue;
    if (!worker.approvalID || worker.approvalID->empty()) continue;
    // The approval id is part of the notice id, so a second request from the same worker counts as
    // new and is shown again.
    notices.push_back({QStringLiteral("worker|%1|%2").arg(text(worker.id), text(*worker.approvalID)),
                       text(worker.rootID), text(worker.id), approvalTitle, text(worker.role), project, std::nullopt,
                       false});
  }
  for (const CodexMainReview& review : snapshot.mainReviews) {
    if (heldAsApproval(snapshot, review)) continue;
    if (!matchesWorkingRoot(snapshot, review.rootID, review.turnID)) continue;
    const double age = now - review.createdAt;
    // The window is half open: with a grace of 2, a review aged 1.9 is skipped, 2 and 299 are
    // listed, 300 is not. An unchanged snapshot therefore gives different lists as time passes.
    if (age < grace || age >= reviewWindow) continue;
    notices.push_back({QStringLiteral("main|") + text(review.id()), text(review.rootID), std::nullopt, reviewTitle,
                       reviewMessage, project, std::nullopt, false});
  }
  return notices;
}

bool CodexAttentionPolicy::isCodex(const std::optional<QString>& frontmostClass) {
  return frontmostClass && frontmostClass->compare(codexApplicationClass, Qt::CaseInsensitive) == 0;
}

// Keeps the marks from growing without end. A notice that leaves the list and later returns under
// the same id is treated as never shown.
void CodexAttentionPolicy::prune(const std::vector<CodexAttentionNotice>& pending) {
  std::set<QString> ids;
  for (const auto& notice : pending) ids.insert(notice.id);
  std::erase_if(delivered, [&](const QString& id) { return !ids.contains(id); });
  std::erase_if(reminded, [&](const QString& id) { return !ids.contains(id); });
  std::erase_if(deliveredAt, [&](const auto& entry) { return !ids.contains(entry.first); });
}

std::optional<CodexAttentionNotice> CodexAttentionPolicy::next(const CodexSnapshot& snapshot,
                                                               const std::optional<QString>& frontmostClass,
                                                               bool isActive, CodexDate now, bool remindersEnabled) {
  const auto notices = pending(snapshot, now, gracePeriod);
  prune(notices);
  if (!isActive || isCodex(frontmostClass) || notices.empty()) return std::nullopt;

  for (const auto& notice : notices) {
    if (delivered.contains(notice.id)) continue;
    // Marked before returning, so the following call moves on to the next notice in the list.
    delivered.insert(notice.id);
    deliveredAt[notice.id] = now;
    return notice;
  }
  if (!remindersEnabled) return std::nullopt;
  for (const auto& notice : notices) {
    if (!notice.concernsApproval() || reminded.contains(notice.id)) continue;
    const auto shown = deliveredAt.find(notice.id);
    // Without a recorded time the wait counts as zero and no reminder goes out. A notice first
    // shown at 1000 is skipped at 1119 and reminded at 1120.
    const CodexDate since = shown == deliveredAt.end() ? now : shown->second;
    if (now - since < reminderDelay) continue;
    reminded.insert(notice.id);
    CodexAttentionNotice reminder = notice;
    reminder.isReminder = true;
    return reminder;
  }
  return std::nullopt;
}

std::optional<CodexDate> CodexAttentionPolicy::reminderDeadline(const CodexSnapshot& snapshot, CodexDate now) const {
  std::optional<CodexDate> earliest;
  for (const auto& notice : pending(snapshot, now, gracePeriod)) {
    if (!notice.concernsApproval() || reminded.contains(notice.id)) continue;
    const auto shown = deliveredAt.find(notice.id);
    if (shown == deliveredAt.end()) continue;
    // Uses the same delay as `next`. The result is not clamped to `now`, so it can lie in the past
    // while `next` is held back by Codex in front or reminders being off.
    const CodexDate due = shown->second + reminderDelay;
    if (!earliest || due < *earliest) earliest = due;
  }
  return earliest;
}

std::optional<QString> CodexAttentionPolicy::conversationURL(const QString& rootID) {
  // Only the check uses the parsed value; the link carries the root id exactly as given.
  if (!CodexUUID::parse(rootID.toStdString())) return std::nullopt;
  return threadLinkPrefix + rootID;
}

std::vector<QString> CodexAttentionPolicy::reviewRoutes(const CodexSnapshot& snapshot) {
  std::vector<QString> routes;
  if (!snapshot.connectedProject) return routes;
  // Neither the grace period, the age window nor a held approval matters here, so a review can be
  // routed to before, or without, ever becoming a notice.
  for (const CodexMainReview& review : snapshot.mainReviews) {
    if (!matchesWorkingRoot(snapshot, review.rootID, review.turnID)) continue;
    const QString root = text(review.rootID);
    if (std::find(routes.begin(), routes.end(), root) == routes.end()) routes.push_back(root);
  }
  return routes;
}
