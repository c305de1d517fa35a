// The workers: reservation, start control, reports, cancellation,
// reassessment, leases, pruning, disconnect and the snapshot.

#include <algorithm>

#include "CodexState.h"
#include "CodexText.h"
#include "CodexUUID.h"

// The pointer leads into the workers vector, so it must not be kept across a reserve or a prune,
// which can move the rows. A row with this id that is not owned counts as not found.
CodexWorker* CodexState::findOwnedWorker(std::string_view id) {
  auto it = std::find_if(workers.begin(), workers.end(), [&](const CodexWorker& w) { return w.id == id && w.owned; });
  return it == workers.end() ? nullptr : &*it;
}

bool CodexState::hasActiveOwnedWorker(std::string_view root) const {
  return std::any_of(workers.begin(), workers.end(),
                     [&](const CodexWorker& w) { return w.rootID == root && w.owned && isActive(w.phase); });
}

// The uptime must come from the clock that stamped the claim. A claimed worker that is not
// stopping holds its place however old its claim is.
bool CodexState::holdsRunningPlace(const std::string& worker, double uptime) const {
  auto claim = claimed.find(worker);
  if (claim == claimed.end()) return false;
  // A started worker that went silent holds its place until its runtime
  // confirms the end; but no runtime outlives its maximum lifetime, so once
  // that has passed the confirmation is not coming (the helper itself died).
  return !stopping.contains(worker) ||
         uptime - claim->second <= maxWorkerLifetimeSeconds + workerLifetimeMarginSeconds;
}

CodexWorker CodexState::reserve(const std::string& root, const std::string& turn, int64_t revision,
                                const std::string& role, const std::string& assignment, bool /*readOnly*/) {
  // All checks come before the first change to workers and leases, so a refused reservation leaves
  // no row behind.
  const CodexRoot owner = current(root, turn, revision);
  if (owner.paused) throw Failure(std::string(reassessFirstMessage));
  if (CodexText::isBlank(role) || !CodexText::fitsCharacters(role, maxRoleCharacters) || assignment.empty() ||
      assignment.size() > maxAssignmentBytes) {
    throw Failure(std::string(invalidAssignmentMessage));
  }
  // The two counts differ on purpose: active limits the root, while rows also counts ended and
  // unowned workers and picks the colour. With two ended rows and one active, active is 1 and the
  // new worker gets colors[3 % colors.size()].
  size_t active = 0;
  size_t rows = 0;
  for (const auto& w : workers) {
    if (w.rootID != root) continue;
    ++rows;
    if (w.owned && isActive(w.phase)) ++active;
  }
  if (active >= maxActiveWorkersPerRoot) throw Failure(std::string(queueFullMessage));

  CodexWorker worker{.id = CodexUUID::make(),
                     .rootID = root,
                     .role = role,
                     .assignment = assignment,
                     .phase = CodexWorkerPhase::queued,
                     .color = std::string(colors[rows % colors.size()]),
                     .progress = "Queued",
                     .result = std::nullopt,
                     .worktree = std::nullopt,
                     .revision = revision,
                     .owned = true,
                     .approvalDescription = std::nullopt,
                     .approvalID = std::nullopt};
  workers.push_back(worker);
  // The lease runs from the reservation, so a worker that never asks to start expires too.
  leases[worker.id] = clock_->uptime();
  return worker;
}

// Answers whether the worker may run now. False can mean "not yet", so a queued worker is expected
// to ask again; an unknown id throws instead.
bool CodexState::claim(const std::string& id) {
  CodexWorker* worker = findOwnedWorker(id);
  if (worker == nullptr) throw Failure(std::string(unknownWorkerMessage));
  const double uptime = clock_->uptime();
  // Renewed before the answer is known, so a worker waiting in the queue does not lose its lease
  // as long as it keeps asking.
  leases[id] = uptime;
  if (!isActive(worker->phase) || !project) return false;
  // Asking again after the start keeps the first claim time, from which the maximum lifetime is
  // measured, and still succeeds when the root has since been paused.
  if (claimed.contains(id)) return true;
  const CodexRoot* root = findRoot(worker->rootID);
  if (root == nullptr || root->paused) return false;

  // Ended workers count as running while their stop is unconfirmed, so cancelling a started worker
  // does not free its place at once.
  size_t running = 0;
  const CodexWorker* next = nullptr;
  for (const auto& w : workers) {
    if (w.rootID != root->id || !w.owned) continue;
    if (holdsRunningPlace(w.id, uptime)) ++running;
    if (next == nullptr && w.phase == CodexWorkerPhase::queued && !claimed.contains(w.id)) next = &w;
  }
  // Queued workers start one at a time, oldest reservation first.
  if (running >= maxRunningWorkersPerRoot || next != worker) return false;
  claimed[id] = uptime;
  return true;
}

// Applies a runtime's report. Fields missing from the report keep their old values, texts over
// their limit are cut instead of refused, and an unknown id is ignored.
void CodexState::update(const std::string& id, const Report& report) {
  CodexWorker* worker = findOwnedWorker(id);
  if (worker == nullptr) return;
  if (!isActive(worker->phase)) {
    // Only the runtime's confirmation of a stop reaches an ended worker.
    const bool confirmsStop = report.phase == CodexWorkerPhase::failed ||
                              report.phase == CodexWorkerPhase::cancelled ||
                              report.phase == CodexWorkerPhase::disconnected;
    // A late report with an active phase therefore cannot revive a cancelled worker. The first
    // confirmation clears the stopping entry below, so a second one is dropped here.
    if (!confirmsStop || !stopping.contains(id)) return;
  }
  if (report.runtimeThread && validID(*report.runtimeThread)) runtimeIDs.insert(*report.runtimeThread);
  if (report.progress) worker->progress = CodexText::prefix(*report.progress, maxProgressCharacters);
  if (report.result) worker->result = CodexText::prefix(*report.result, maxResultCharacters);
  if (report.worktree) worker->worktree = CodexText::prefix(*report.worktree, maxWorktreeCharacters);
  worker->phase = report.phase;
  // The pending request and its decision must outlive this report; any other accepted phase
  // settles them below, so that an old decision cannot be matched to a later request.
  if (report.phase == CodexWorkerPhase::approval) return;

  worker->approvalDescription.reset();
  worker->approvalID.reset();
  decisions.erase(id);
  // Erasing the claim is what frees the running place for the next queued worker.
  if (!isActive(report.phase)) {
    claimed.erase(id);
    stopping.erase(id);
    leases.erase(id);
    steering.erase(id);
  }
}

// The caller must have checked that the worker is active, because the phase is overwritten without
// a look at the old one.
void CodexState::cancelWorker(CodexWorker& worker) {
  worker.phase = CodexWorkerPhase::cancelled;
  // A started runtime learns of it at its next control and confirms the end;
  // its claim and lease stay until then.
  if (claimed.contains(worker.id)) {
    stopping.insert(worker.id);
    worker.progress = "Stopping";
  } else {
    worker.progress = "Cancelled";
  }
}

void CodexState::cancelActiveWorkers(std::string_view root) {
  for (auto& w : workers) {
    if (w.rootID == root && w.owned && isActive(w.phase)) cancelWorker(w);
  }
}

// Without a worker id, every active owned worker of the root is cancelled. An id belonging to
// another root throws, while one that has already ended is accepted and changes nothing.
void CodexState::cancel(const std::string& root, const std::optional<std::string>& worker) {
  if (findRoot(root) == nullptr) throw Failure(std::string(unknownRootMessage));
  if (!worker) {
    cancelActiveWorkers(root);
    return;
  }
  if (std::none_of(workers.begin(), workers.end(),
                   [&](const CodexWorker& w) { return w.id == *worker && w.rootID == root && w.owned; })) {
    throw Failure(std::string(foreignWorkerMessage));
  }
  for (auto& w : workers) {
    if (w.id == *worker && w.rootID == root && w.owned && isActive(w.phase)) cancelWorker(w);
  }
}

void CodexState::reassess(const std::string& root, const std::string& turn, int64_t revision,
                          const std::vector<std::string>& keep, const std::vector<std::string>& cancel) {
  current(root, turn, revision);
  std::unordered_set<std::string> active;
  for (const auto& w : workers) {
    if (w.rootID == root && w.owned && isActive(w.phase)) active.insert(w.id);
  }
  std::unordered_set<std::string> kept(keep.begin(), keep.end());
  std::unordered_set<std::string> cancelled(cancel.begin(), cancel.end());
  // With A, B and C active, keep {A, B} and cancel {C} gives 2 + 1 = 3 and passes. Keep {A, B} and
  // cancel {B} also adds up to 3, but fails because B is in both. Sets make a repeated id count
  // once.
  bool exactlyOnce = kept.size() + cancelled.size() == active.size();
  for (const auto& id : kept) exactlyOnce = exactlyOnce && active.contains(id) && !cancelled.contains(id);
  for (const auto& id : cancelled) exactlyOnce = exactlyOnce && active.contains(id);
  if (!exactlyOnce) throw Failure(std::string(accountForWorkersMessage));

  // Nothing is cancelled until the lists have passed. A repeated id is harmless, as its second
  // round finds the worker already ended.
  for (const auto& id : cancel) this->cancel(root, id);
  // Lifting the pause lets reserve and claim accept work for this root again.
  findRoot(root)->paused = false;
}

void CodexState::expireLeases() {
  // Reviews age by date and leases by uptime, so the two values must not be mixed. A review goes
  // at exactly reviewSeconds, a lease only once it is past leaseSeconds.
  const CodexDate now = clock_->now();
  std::erase_if(mainReviews, [&](const CodexMainReview& r) { return now - r.createdAt >= reviewSeconds; });

  const double uptime = clock_->uptime();
  // Expired ids are collected first because the second loop erases from leases, which would
  // invalidate the iterator of a loop over it.
  std::vector<std::string> expired;
  for (const auto& [id, at] : leases) {
    if (uptime - at > leaseSeconds) expired.push_back(id);
  }
  for (const auto& id : expired) {
    if (claimed.contains(id)) {
      auto row = std::find_if(workers.begin(), workers.end(), [&](const CodexWorker& w) { return w.id == id; });
      if (row != workers.end()) {
        // It keeps its running place until its runtime confirms an end.
        stopping.insert(id);
        // Claim and lease stay, so later passes may set the same values again until update
        // receives the confirmation.
        row->phase = CodexWorkerPhase::disconnected;
        row->progress = "Worker connection lost; stop unconfirmed";
        continue;
      }
    }
    CodexWorker* worker = findOwnedWorker(id);
    if (worker == nullptr || (!isActive(worker->phase) && !stopping.contains(id))) continue;
    worker->progress = "Worker connection lost; result unverified";
    worker->phase = CodexWorkerPhase::disconnected;
    worker->approvalID.reset();
    worker->approvalDescription.reset();
    decisions.erase(id);
    claimed.erase(id);
    stopping.erase(id);
    leases.erase(id);
    steering.erase(id);
  }
}

// Roots go first, since the entries kept per root are judged by which roots are left.
void CodexState::prune() {
  pruneRoots();
  // What is kept per root goes with the root.
  auto gone = [this](const auto& entry) { return findRoot(entry.first) == nullptr; };
  std::erase_if(seenTurns, gone);
  std::erase_if(completedReviews, gone);
  pruneWorkers();
}

void CodexState::pruneRoots() {
  if (roots.size() > keptRoots) {
    std::unordered_set<std::string> busy;
    for (const auto& w : workers) {
      if (isActive(w.phase)) busy.insert(w.rootID);
    }
    std::vector<CodexRoot> kept;
    std::vector<CodexRoot> others;
    for (auto& r : roots) {
      (busy.contains(r.id) || r.id == pinnedID ? kept : others).push_back(std::move(r));
    }
    // If others holds three more than keptRoots, the first three are dropped. Busy and pinned
    // roots come on top of that number and move to the front of the list.
    const size_t skip = others.size() > keptRoots ? others.size() - keptRoots : 0;
    kept.insert(kept.end(), std::make_move_iterator(others.begin() + static_cast<ptrdiff_t>(skip)),
                std::make_move_iterator(others.end()));
    roots = std::move(kept);
  }
}

// Active workers are never dropped and keep their order among themselves, which claim needs to
// find the oldest reservation. Inactive ones lose their earliest rows first.
void CodexState::pruneWorkers() {
  if (workers.size() > pruneWorkersAbove) {
    std::vector<CodexWorker> kept;
    std::vector<CodexWorker> inactive;
    for (auto& w : workers) (isActive(w.phase) ? kept : inactive).push_back(std::move(w));
    const size_t skip = inactive.size() > keptInactiveWorkers ? inactive.size() - keptInactiveWorkers : 0;
    kept.insert(kept.end(), std::make_move_iterator(inactive.begin() + static_cast<ptrdiff_t>(skip)),
                std::make_move_iterator(inactive.end()));
    workers = std::move(kept);
  }
}

// Started workers stay in stopping, so their runtimes can still confirm the end. With the project
// gone, claim lets no worker start.
void CodexState::disconnect() {
  for (const auto& root : roots) cancelActiveWorkers(root.id);
  project.reset();
  pinnedID.reset();
  mainReviews.clear();
  completedReviews.clear();
  for (auto& root : roots) root.phase = CodexRootPhase::disconnected;
}

CodexSnapshot CodexState::snapshot() const {
  CodexSnapshot snapshot;
  snapshot.roots = roots;
  snapshot.workers = workers;
  snapshot.pinnedID = pinnedID;
  snapshot.message = message;
  snapshot.mainReviews = mainReviews;
  snapshot.connectedProject = project;
  // A pin whose root has been removed falls through to the root with the latest activity; on a tie
  // the earlier row wins.
  if (pinnedID && findRoot(*pinnedID) != nullptr) {
    snapshot.focusID = pinnedID;
  } else if (!roots.empty()) {
    const CodexRoot* latest = &roots.front();
    for (const auto& r : roots) {
      if (r.lastActivity > latest->lastActivity) latest = &r;
    }
    snapshot.focusID = latest->id;
  }
  for (const auto& w : workers) {
    // Lists approvals that are already decided but whose worker has not yet moved on.
    if (w.approvalID && decisions.contains(w.id)) snapshot.submittedApprovals[w.id] = *w.approvalID;
  }
  return snapshot;
}
