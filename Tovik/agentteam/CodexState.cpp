// The lead sessions: roots, turns, hook events and lead-session reviews.

#include "CodexState.h"

#include <algorithm>

#include "CodexText.h"
#include "CodexUUID.h"

namespace {

// Uppercase digits are refused because keys are compared as plain text, where "AB" and "ab" would
// be two different reviews.
bool isLowerHexDigest(std::string_view key) {
  return key.size() == 64 &&
         std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// A null clock is replaced by the system clock, so the later calls through clock_ need no check.
CodexState::CodexState(std::optional<std::string> project, std::shared_ptr<const CodexClock> clock)
    : project(std::move(project)), clock_(clock ? std::move(clock) : CodexClock::system()) {}

bool CodexState::validID(std::string_view text) { return CodexText::isIdentifier(text); }

// The version is the high half of byte 6. The first six bytes are read with the highest first: 00
// 00 00 00 01 02 gives 1 * 256 + 2 = 258 milliseconds.
std::optional<uint64_t> CodexState::turnTime(std::string_view text) {
  auto bytes = CodexUUID::parse(text);
  if (!bytes || ((*bytes)[6] >> 4) != 7) return std::nullopt;
  uint64_t milliseconds = 0;
  for (size_t i = 0; i < 6; ++i) milliseconds = milliseconds << 8 | (*bytes)[i];
  return milliseconds;
}

// The pointer goes straight into the vector, so adding, removing or reordering roots makes it
// invalid; look the root up again after such a change.
CodexRoot* CodexState::findRoot(std::string_view id) {
  auto it = std::find_if(roots.begin(), roots.end(), [&](const CodexRoot& r) { return r.id == id; });
  return it == roots.end() ? nullptr : &*it;
}

const CodexRoot* CodexState::findRoot(std::string_view id) const {
  return const_cast<CodexState*>(this)->findRoot(id);
}

bool CodexState::hasWorker(std::string_view id) const {
  return std::any_of(workers.begin(), workers.end(), [&](const CodexWorker& w) { return w.id == id; });
}

void CodexState::removeReviews(std::string_view root) {
  std::erase_if(mainReviews, [&](const CodexMainReview& r) { return r.rootID == root; });
}

// Filters an event, registers or advances its root, then applies the event to that root. The
// checks come before the event is remembered, so a refused event leaves no trace and can still
// count if it arrives again later.
void CodexState::hook(const HookEvent& event) {
  const std::string& directory = event.sourceDirectory ? *event.sourceDirectory : event.project;
  // A known session stays bound to its directory; the same session id reporting from elsewhere is
  // ignored.
  if (const CodexRoot* known = findRoot(event.root); known != nullptr && known->directory() != directory) return;
  if (!project || event.project != *project) return;
  // Managed runtimes and workers send hook events of their own under their ids; letting them
  // through would list them as lead sessions.
  if (runtimeIDs.contains(event.root) || hasWorker(event.root) || !validID(event.root)) return;
  if (event.turn && !validID(*event.turn)) return;

  std::optional<std::string> turn = event.turn;
  // Borrowing the current turn keeps the duplicate key specific: "SessionEnd:r:t1:" and
  // "SessionEnd:r:t2:" are two events, while a second end during the same turn is a repeat.
  if (event.event == "SessionEnd" && !turn) {
    if (const CodexRoot* known = findRoot(event.root)) turn = known->turnID;
  }

  std::string key = event.event + ":" + event.root + ":" + turn.value_or("") + ":" + event.agent.value_or("");
  if (seenEvents.contains(key)) return;
  seenEvents.insert(key);
  // The 2,049th distinct event empties the set and keeps only itself, which bounds memory. Repeats
  // of earlier events are no longer recognized after that, so the handlers must tolerate them.
  if (seenEvents.size() > maxSeenEvents) {
    seenEvents.clear();
    seenEvents.insert(std::move(key));
  }

  if (event.event == "SessionStart") {
    if (findRoot(event.root) == nullptr) {
      roots.push_back(CodexRoot{.id = event.root,
                                .project = event.project,
                                .turnID = "",
                                .revision = 0,
                                .model = event.model,
                                .phase = std::string(CodexRootPhase::connected),
                                .lastActivity = clock_->now(),
                                .paused = false,
                                .workingDirectory = directory});
    }
  } else if (event.event == "UserPromptSubmit" && turn) {
    // A refused turn ends here, so the event is not applied and no pruning runs.
    if (!acceptTurn(event, *turn, directory)) return;
  }
  applyToCurrentRoot(event, turn);
}

// A new prompt of the lead. Turns are ordered by the time in their UUIDv7 ids;
// a late, older prompt is dropped, and when the order cannot be told the root
// is stopped until the user reconnects.
bool CodexState::acceptTurn(const HookEvent& event, const std::string& turn, const std::string& directory) {
  // Catches a repeat of any remembered turn, not just of the current one.
  if (auto seen = seenTurns.find(event.root); seen != seenTurns.end() && std::ranges::count(seen->second, turn))
    return false;
  CodexRoot* root = findRoot(event.root);
  if (root != nullptr && !root->turnID.empty()) {
    if (root->turnID == turn) return false;
    auto currentTime = turnTime(root->turnID);
    auto newTime = turnTime(turn);
    // Order is known only when both ids are version 7 and their milliseconds differ. Two different
    // turns stamped with the same millisecond therefore disconnect the root too.
    if (currentTime && newTime && *currentTime != *newTime) {
      if (*newTime < *currentTime) return false;
    } else {
      root->phase = CodexRootPhase::disconnected;
      root->paused = true;
      message = turnOrderingMessage;
      return false;
    }
  }

  std::vector<std::string>& seen = seenTurns[event.root];
  seen.push_back(turn);
  if (seen.size() > maxSeenTurnsPerRoot) seen.erase(seen.begin());
  // Open and completed reviews belong to the turn that just ended, so neither may affect the new
  // one.
  removeReviews(event.root);
  completedReviews.erase(event.root);
  if (root == nullptr) {
    roots.push_back(CodexRoot{.id = event.root,
                              .project = event.project,
                              .turnID = turn,
                              .revision = 1,
                              .model = event.model,
                              .phase = std::string(CodexRootPhase::working),
                              .lastActivity = clock_->now(),
                              .paused = false,
                              .workingDirectory = directory});
  } else {
    root->turnID = turn;
    // Whatever names the old revision now fails in current(). A root registered by SessionStart
    // goes from 0 to 1 here, the same number a root first seen through its prompt starts with.
    root->revision += 1;
    root->model = event.model;
    root->lastActivity = clock_->now();
    root->phase = CodexRootPhase::working;
    // The workers of the previous turn must be reassessed before new ones.
    root->paused = hasActiveOwnedWorker(root->id);
  }
  return true;
}

void CodexState::applyToCurrentRoot(const HookEvent& event, const std::optional<std::string>& turn) {
  CodexRoot* root = findRoot(event.root);
  // An event naming an earlier turn cannot change the current one; an event without a turn applies
  // to whichever turn is current.
  if (root == nullptr || (turn && *turn != root->turnID)) return;
  const std::string& name = event.event;
  const std::string rootID = root->id;

  if (name == "Stop") root->phase = CodexRootPhase::ready;
  if (name == "Interrupt") {
    root->phase = CodexRootPhase::interrupted;
    cancelActiveWorkers(rootID);
  }
  if (name == "Stop" || name == "Interrupt" || name == "SessionEnd") removeReviews(rootID);
  if (name == "SessionEnd") {
    root->phase = CodexRootPhase::disconnected;
    cancelActiveWorkers(rootID);
  }
  if (name == "SubagentStart" && event.agent && validID(*event.agent) && !hasWorker(*event.agent)) {
    // The row is not owned: it only mirrors a subagent that Codex runs. Colours repeat after six,
    // so the row added when six exist takes colour 6 % 6 = 0, the first again.
    workers.push_back(CodexWorker{
        .id = *event.agent,
        .rootID = rootID,
        .role = event.role && !event.role->empty() ? CodexText::prefix(*event.role, maxRoleCharacters)
                                                   : std::string("Codex worker"),
        .assignment = "Managed independently by Codex",
        .phase = CodexWorkerPhase::working,
        .color = std::string(colors[workers.size() % colors.size()]),
        .progress = "Working in Codex",
        .result = std::nullopt,
        .worktree = std::nullopt,
        .revision = root->revision,
        .owned = false,
        .approvalDescription = std::nullopt,
        .approvalID = std::nullopt,
    });
  }
  if (name == "SubagentStop" && event.agent) {
    // Owned workers are skipped, so a hook event cannot mark a managed worker as ready.
    auto row = std::find_if(workers.begin(), workers.end(),
                            [&](const CodexWorker& w) { return w.id == *event.agent && !w.owned; });
    if (row != workers.end()) {
      row->phase = CodexWorkerPhase::ready;
      row->progress = "Returned to Codex";
    }
  }
  // Pruning comes last because it may reorder or remove entries, after which the root pointer
  // above must not be used.
  prune();
}

// PermissionRequest opens a review and PostToolUse closes it. Either counts only for the current
// turn of a working root, so a late event cannot bring back a review of an earlier turn.
void CodexState::recordReview(const ReviewEvent& event) {
  if (!project || event.project != *project) return;
  if (!validID(event.tool) || !isLowerHexDigest(event.key)) return;
  const CodexRoot* root = findRoot(event.root);
  if (root == nullptr || root->turnID != event.turn || root->phase != CodexRootPhase::working) return;
  if (runtimeIDs.contains(event.root)) return;

  CodexMainReview candidate{.rootID = event.root,
                            .turnID = event.turn,
                            .tool = event.tool,
                            .key = event.key,
                            .createdAt = clock_->now(),
                            .occurrence = "",
                            .isExact = event.exact};
  const std::string correlation = candidate.correlationID();

  if (event.event == "PostToolUse") {
    // Two ways to match: the same correlation id, or, for a review that is not exact, the same
    // root, turn and tool with a key equal to the digest of the input that completed.
    std::erase_if(mainReviews, [&](const CodexMainReview& r) {
      if (r.correlationID() == correlation) return true;
      return event.inputKey && !r.isExact && r.rootID == event.root && r.turnID == event.turn &&
             r.tool == event.tool && r.key == *event.inputKey;
    });
    // Remembering exact completions handles events arriving in the wrong order: a permission
    // request that comes after its own completion is then ignored. With 129 entries the oldest one
    // is dropped.
    if (event.exact) {
      auto& completed = completedReviews[event.root];
      if (std::find(completed.begin(), completed.end(), correlation) == completed.end()) {
        completed.push_back(correlation);
        if (completed.size() > maxCompletedReviewsPerRoot) {
          completed.erase(completed.begin(), completed.end() - maxCompletedReviewsPerRoot);
        }
      }
    }
  } else if (event.event == "PermissionRequest") {
    if (event.exact) {
      // That exact call has already run.
      if (auto completed = completedReviews.find(event.root); completed != completedReviews.end() &&
          std::find(completed->second.begin(), completed->second.end(), correlation) != completed->second.end()) {
        return;
      }
    }
    if (std::any_of(mainReviews.begin(), mainReviews.end(),
                    [&](const CodexMainReview& r) { return r.correlationID() == correlation; })) {
      return;
    }
    // With 64 reviews open, further requests are dropped, not queued.
    if (mainReviews.size() >= maxOpenReviews) return;
    // The key of an inexact review may not single out one call, so a fresh UUID marks this
    // occurrence.
    if (!event.exact) candidate.occurrence = CodexUUID::make();
    mainReviews.push_back(std::move(candidate));
  }
}

// Returns a disconnected root to working, but only for the turn it already holds. Its paused flag
// and revision stay as they were, so a required reassessment is still due.
void CodexState::resumeReviewContext(const std::string& root, const std::string& turn,
                                     const std::string& project) {
  if (!this->project || project != *this->project) return;
  if (!validID(root) || !validID(turn) || runtimeIDs.contains(root)) return;
  auto match = std::find_if(roots.begin(), roots.end(), [&](const CodexRoot& r) {
    return r.id == root && r.project == project && r.turnID == turn;
  });
  if (match != roots.end() && match->phase == CodexRootPhase::disconnected) {
    match->phase = CodexRootPhase::working;
    match->lastActivity = clock_->now();
  }
}

// Occurrence and exactness are not compared, so one approval can clear several reviews with the
// same key.
void CodexState::clearReview(const CodexMainApproval& approval) {
  std::erase_if(mainReviews, [&](const CodexMainReview& r) {
    return r.rootID == approval.rootID && r.turnID == approval.turnID && r.tool == approval.tool &&
           r.key == approval.key;
  });
}

// Returns a copy, which later changes to the state do not reach. Every value must match: a caller
// naming revision 3 after the root has moved to 4 gets the stale message, even with the right root
// id.
CodexRoot CodexState::current(const std::string& root, const std::string& turn, int64_t revision) const {
  const CodexRoot* found = findRoot(root);
  if (found == nullptr || !project || found->project != *project ||
      found->phase == CodexRootPhase::disconnected || found->turnID != turn || found->revision != revision) {
    throw Failure(std::string(staleRootMessage));
  }
  return *found;
}
