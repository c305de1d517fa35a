/*
 * Maps the team's snapshot to mascot states by fixed priority: the first condition that holds
 * decides, and approvals come before everything else. `leadState` condenses the whole team into
 * one state or none, while `botState` and `configure` treat a single worker.
 */
#include "CodexPresentation.h"

#include <QString>
#include <algorithm>

#include "BotColor.h"
#include "BotEngine.h"
#include "CodexText.h"

namespace CodexPresentation {

namespace {

bool anyInPhase(const std::vector<CodexWorker>& workers, CodexWorkerPhase phase) {
  return std::any_of(workers.begin(), workers.end(), [phase](const CodexWorker& w) { return w.phase == phase; });
}

// A paused root counts only while one of the active workers belongs to it.
bool anyPausedRootWithWork(const CodexSnapshot& snapshot, const std::vector<CodexWorker>& active) {
  return std::any_of(snapshot.roots.begin(), snapshot.roots.end(), [&](const CodexRoot& root) {
    return root.paused && std::any_of(active.begin(), active.end(),
                                      [&](const CodexWorker& w) { return w.rootID == root.id; });
  });
}

// The order is the priority. With one worker working under a paused root the result is thinking,
// not working; if another waits for approval, it is approval. Active workers in none of the four
// phases, such as queued ones, give idle.
BotState stateOfWorkers(const CodexSnapshot& snapshot, const std::vector<CodexWorker>& active) {
  if (anyInPhase(active, CodexWorkerPhase::approval)) return BotState::approval;
  if (anyPausedRootWithWork(snapshot, active)) return BotState::thinking;
  if (anyInPhase(active, CodexWorkerPhase::working)) return BotState::working;
  if (anyInPhase(active, CodexWorkerPhase::thinking)) return BotState::thinking;
  if (anyInPhase(active, CodexWorkerPhase::searching)) return BotState::searching;
  return BotState::idle;
}

}  // namespace

std::optional<BotState> leadState(const CodexSnapshot& snapshot, Surface surface,
                                  const std::optional<BotState>& override) {
  // Past this line the connected project is set, which the dereference below relies on.
  if (override || !snapshot.connectedProject || surface == Surface::other) return std::nullopt;
  if (!snapshot.mainApprovals.empty()) return BotState::approval;
  const std::vector<CodexWorker> active = snapshot.activeWorkers();
  if (!active.empty()) return stateOfWorkers(snapshot, active);
  const bool leadWorks = std::any_of(snapshot.roots.begin(), snapshot.roots.end(), [&](const CodexRoot& root) {
    return root.project == *snapshot.connectedProject && root.phase == CodexRootPhase::working;
  });
  if (leadWorks) return BotState::working;
  // The open Team page shows an idle team as idle; the compact island gets none instead.
  if (surface == Surface::teamPage) return BotState::idle;
  return std::nullopt;
}

BotState botState(CodexWorkerPhase phase) {
  switch (phase) {
    case CodexWorkerPhase::working: return BotState::working;
    case CodexWorkerPhase::thinking: return BotState::thinking;
    case CodexWorkerPhase::searching: return BotState::searching;
    case CodexWorkerPhase::approval: return BotState::approval;
    case CodexWorkerPhase::failed: return BotState::error;
    case CodexWorkerPhase::disconnected: return BotState::question;
    case CodexWorkerPhase::queued:
    case CodexWorkerPhase::ready:
    case CodexWorkerPhase::cancelled: return BotState::idle;
  }
  // Reached only by a value outside the enumerators.
  return BotState::idle;
}

void configure(BotEngine& engine, const CodexWorker& worker, bool animated) {
  engine.isMini = false;
  engine.bodyColor = cgColorFromHex(QString::fromStdString(worker.color));
  engine.setState(botState(worker.phase), false);
  if (animated) return;
  // Cleared after setState, so tweens or locks it may have left cannot move the pose set below.
  engine.tweens.clear();
  engine.locks.clear();
  engine.open = 1;
  engine.roll = 0;
  engine.oy = 0;
  engine.ox = 0;
}

// All conditions must hold: an approval id that is present but empty, or a description of blanks
// only, leaves nothing to answer.
bool canApprove(const CodexWorker& worker) {
  return worker.owned && worker.phase == CodexWorkerPhase::approval && worker.approvalID &&
         !worker.approvalID->empty() && !CodexText::isBlank(worker.approvalDescription.value_or(std::string()));
}

}  // namespace CodexPresentation
