/*
 * Decides what the team page shows from the latest inputs and the user's own choices: list or
 * history, and an open card. `appear` and `update` take in inputs, and the methods for clicks
 * change the choices. Selections are stored as ids and looked up again in the snapshot on each
 * query, so a card closes by itself once its worker or approval is gone. Changes of list, card or
 * activity reach the outside through `reportVisibleCount`. When both selections resolve, the main
 * card wins.
 */
#include "CodexTeamContent.h"

#include <QStringList>
#include <algorithm>
#include <set>
#include <utility>

#include "CodexCardTexts.h"
#include "CodexRoster.h"

namespace {

// Missing, empty and whitespace-only text all count as blank.
bool blank(const std::optional<std::string>& text) {
  return !text || QString::fromStdString(*text).trimmed().isEmpty();
}

// A requested worker review the page can decide: an owned worker waiting on
// exactly this approval, with something to show.
bool decidable(const CodexWorker& w, const CodexReviewRequest& request) {
  return w.id == request.workerID && w.approvalID && !w.approvalID->empty() && *w.approvalID == request.approvalID &&
         w.owned && w.phase == CodexWorkerPhase::approval && !blank(w.approvalDescription);
}

// The two records carry no common id here, so root, turn, tool and key together identify the
// request.
bool sameRequest(const CodexMainReview& review, const CodexMainApproval& approval) {
  return review.rootID == approval.rootID && review.turnID == approval.turnID && review.tool == approval.tool &&
         review.key == approval.key;
}

}  // namespace

// The callbacks are called without a check, so the caller must set each of them.
CodexTeamContent::CodexTeamContent(Actions actions) : actions_(std::move(actions)) {}

void CodexTeamContent::appear(Inputs inputs) {
  inputs_ = std::move(inputs);
  selectRequestedReview();
  reportVisibleCount();
}

// Resets only what the outside was told. The selections and the history choice stay for the next
// `appear`.
void CodexTeamContent::disappear() {
  actions_.visibleCountChanged(0);
  actions_.reviewVisibilityChanged(false);
  actions_.detailsHover(false);
}

void CodexTeamContent::update(Inputs inputs) {
  if (inputs == inputs_) return;
  // Must be taken before the exchange, because `listed` reads `inputs_`.
  const std::vector<CodexWorker> before = listed();
  const Inputs old = std::exchange(inputs_, std::move(inputs));
  // A request is acted on only when it changes; otherwise each new snapshot would reopen a card
  // the user has closed.
  if (old.requestedReview != inputs_.requestedReview || old.requestedMainReview != inputs_.requestedMainReview)
    selectRequestedReview();
  if (old.snapshot.mainApprovals != inputs_.snapshot.mainApprovals) {
    // Forgets the id of an approval that no longer waits, so mode and reports agree.
    if (!selectedMain()) setSelectedMain(std::nullopt);
    reportVisibleCount();
  }
  if (before != listed()) listChanged();
  if (old.active != inputs_.active) {
    if (!inputs_.active) deactivate();
    reportVisibleCount();
  }
}

void CodexTeamContent::listChanged() {
  // Drops the id as well, so a worker that leaves the list and later returns does not reopen its
  // card unasked.
  if (!selectedWorker()) setSelectedWorker(std::nullopt, selectedApprovalID_);
  reportVisibleCount();
}

// Writes the fields directly instead of using the setters, because `update` reports once right
// after.
void CodexTeamContent::deactivate() {
  showingHistory_ = false;
  selectedWorkerID_.reset();
  selectedMainID_.reset();
  hoveredWorkerID_.reset();
  actions_.detailsHover(false);
}

void CodexTeamContent::setShowingHistory(bool on) {
  if (std::exchange(showingHistory_, on) == on) return;
  // A worker selected in one list may not be in the other, so the selection is checked again.
  listChanged();
}

// The approval id is remembered with the worker. A card opened on approval "a1" closes when the
// worker comes to wait on "a2", so a click meant for one request cannot answer the next.
void CodexTeamContent::openWorker(const CodexWorker& worker) { setSelectedWorker(worker.id, worker.approvalID); }

void CodexTeamContent::openMain(const std::string& approvalID) {
  // The worker card is closed first, as the page shows one card at a time.
  setSelectedWorker(std::nullopt, selectedApprovalID_);
  setSelectedMain(approvalID);
}

void CodexTeamContent::closeCard() {
  setSelectedMain(std::nullopt);
  setSelectedWorker(std::nullopt, selectedApprovalID_);
}

void CodexTeamContent::hover(const std::string& workerID, bool inside) {
  if (inside) hoveredWorkerID_ = workerID;
  else if (hoveredWorkerID_ == workerID) hoveredWorkerID_.reset();
}

void CodexTeamContent::toggleHistory() {
  selectedWorkerID_.reset();
  hoveredWorkerID_.reset();
  actions_.detailsHover(false);
  setShowingHistory(!showingHistory_);
}

// Cancels by root, not by worker: three owned active workers under two roots give two calls. The
// roots are collected before the first call, so a cancellation that changes the inputs cannot
// disturb the loop.
void CodexTeamContent::stopAll() {
  std::set<std::string> roots;
  for (const CodexWorker& w : inputs_.snapshot.activeWorkers())
    if (w.owned && isActive(w.phase)) roots.insert(w.rootID);
  for (const std::string& root : roots) actions_.cancelRoot(root);
}

void CodexTeamContent::setSelectedMain(std::optional<std::string> id) {
  // `exchange` returns the old id by value, and the member is read only inside the comparison,
  // after the new id is in place. The test is thus old against new.
  if (std::exchange(selectedMainID_, std::move(id)) != selectedMainID_) reportVisibleCount();
}

void CodexTeamContent::setSelectedWorker(std::optional<std::string> id, std::optional<std::string> approvalID) {
  // Stored before the report below, which goes through `selectedWorker` and compares this id.
  selectedApprovalID_ = std::move(approvalID);
  if (std::exchange(selectedWorkerID_, std::move(id)) != selectedWorkerID_) reportVisibleCount();
}

// A lead-session request takes precedence, but only while its approval still waits; otherwise the
// worker request gets its turn. A request that matches nothing leaves the page as it is.
void CodexTeamContent::selectRequestedReview() {
  const CodexSnapshot& s = inputs_.snapshot;
  if (const auto& main = inputs_.requestedMainReview;
      main && std::ranges::any_of(s.mainApprovals, [&](const auto& a) { return a.id == main->approvalID; })) {
    showingHistory_ = false;
    setSelectedWorker(std::nullopt, selectedApprovalID_);
    setSelectedMain(main->approvalID);
    return;
  }
  const auto& request = inputs_.requestedReview;
  if (!request) return;
  // Searches the current list rather than `listed`, since the page may be showing the history. The
  // history is switched off before the selection is set, so the report already counts the right
  // list.
  for (const CodexWorker& w : CodexRoster::current(s)) {
    if (!decidable(w, *request)) continue;
    showingHistory_ = false;
    hoveredWorkerID_.reset();
    actions_.detailsHover(false);
    setSelectedMain(std::nullopt);
    setSelectedWorker(request->workerID, request->approvalID);
    return;
  }
}

void CodexTeamContent::reportVisibleCount() {
  const bool active = inputs_.active;
  actions_.visibleCountChanged(active ? static_cast<int64_t>(listed().size()) : 0);
  // More than two held approvals count as a visible review even with no card open: 3 do, 2 do not.
  actions_.reviewVisibilityChanged(active &&
                                   (selectedWorker() || selectedMain() || inputs_.snapshot.mainApprovals.size() > 2));
}

CodexTeamContent::Mode CodexTeamContent::mode() const {
  if (selectedMain()) return Mode::mainCard;
  if (selectedWorker()) return Mode::workerCard;
  return Mode::list;
}

std::vector<CodexWorker> CodexTeamContent::listed() const {
  return showingHistory_ ? CodexRoster::history(inputs_.snapshot) : CodexRoster::current(inputs_.snapshot);
}

bool CodexTeamContent::mainIsWorking() const {
  const CodexSnapshot& s = inputs_.snapshot;
  return s.connectedProject && std::ranges::any_of(s.roots, [&](const CodexRoot& r) {
           return r.project == *s.connectedProject && r.phase == CodexRootPhase::working;
         });
}

// Reviews still running for the lead task. One that already has a held approval is skipped, as it
// is shown there, and the root must still be working on the same turn, so a review left from an
// earlier turn drops out.
std::vector<CodexMainReview> CodexTeamContent::mainReviews() const {
  const CodexSnapshot& s = inputs_.snapshot;
  std::vector<CodexMainReview> reviews;
  if (!s.connectedProject) return reviews;
  for (const CodexMainReview& review : s.mainReviews) {
    if (std::ranges::any_of(s.mainApprovals, [&](const auto& a) { return sameRequest(review, a); })) continue;
    if (std::ranges::any_of(s.roots, [&](const CodexRoot& r) {
          return r.id == review.rootID && r.turnID == review.turnID && r.project == *s.connectedProject &&
                 r.phase == CodexRootPhase::working;
        }))
      reviews.push_back(review);
  }
  return reviews;
}

std::optional<CodexWorker> CodexTeamContent::selectedWorker() const {
  if (!selectedWorkerID_) return std::nullopt;
  // `listed` builds a fresh vector that lives until the loop ends, so moving a worker out of it
  // leaves the snapshot untouched.
  for (CodexWorker& w : listed())
    if (w.id == *selectedWorkerID_ && (w.phase != CodexWorkerPhase::approval || w.approvalID == selectedApprovalID_))
      return std::move(w);
  return std::nullopt;
}

std::optional<CodexMainApproval> CodexTeamContent::selectedMain() const {
  if (!selectedMainID_) return std::nullopt;
  auto found = std::ranges::find(inputs_.snapshot.mainApprovals, *selectedMainID_, &CodexMainApproval::id);
  if (found == inputs_.snapshot.mainApprovals.end()) return std::nullopt;
  return *found;
}

std::vector<CodexRoot> CodexTeamContent::reviewRoots() const {
  const CodexSnapshot& s = inputs_.snapshot;
  std::vector<CodexRoot> roots;
  if (!s.connectedProject) return roots;
  for (const CodexRoot& r : s.roots)
    if (r.project == *s.connectedProject && r.phase != CodexRootPhase::disconnected) roots.push_back(r);
  // Latest activity first. Equal times fall back to the id, so rows do not swap places between
  // snapshots.
  std::ranges::stable_sort(roots, [](const CodexRoot& a, const CodexRoot& b) {
    if (a.lastActivity != b.lastActivity) return a.lastActivity > b.lastActivity;
    return a.id < b.id;
  });
  return roots;
}

// Uses the shortest form that keeps all names apart. "12345678-aaaa-0001" and "12345678-bbbb-0002"
// share their first eight characters, so they become "12345678…0001" and "12345678…0002". If those
// clash as well, the full ids are returned. The names keep the order of `ids`.
std::vector<QString> CodexTeamContent::chatNames(const std::vector<QString>& ids) {
  const auto distinct = [&](const auto& nameOf) -> std::optional<std::vector<QString>> {
    std::vector<QString> names;
    for (const QString& id : ids) names.push_back(nameOf(id));
    // A set drops repeats, so a smaller size means two ids got the same name.
    if (std::set<QString>(names.begin(), names.end()).size() != names.size()) return std::nullopt;
    return names;
  };
  if (auto names = distinct([](const QString& id) { return id.left(8); })) return *names;
  if (auto names = distinct([](const QString& id) {
        // The short form has 13 characters, so an id of up to 12 is kept whole.
        return id.size() > 12 ? id.left(8) + QChar(0x2026) + id.right(4) : id;
      }))
    return *names;
  return ids;
}

// The approval id is compared too, so an answer sent for an earlier approval does not mark the
// worker's next one as submitted.
bool CodexTeamContent::submitting(const CodexWorker& worker) const {
  if (!worker.approvalID) return false;
  auto found = inputs_.snapshot.submittedApprovals.find(worker.id);
  return found != inputs_.snapshot.submittedApprovals.end() && found->second == *worker.approvalID;
}

bool CodexTeamContent::showsApprovals() const { return !showingHistory_ && !inputs_.snapshot.mainApprovals.empty(); }

bool CodexTeamContent::showsHint() const { return !showingHistory_ && !mainReviews().empty(); }

// Held approvals fill the page even without workers, but not in the history, where
// `showsApprovals` is false.
bool CodexTeamContent::showsEmptyState() const { return listed().empty() && !showsApprovals(); }

QString CodexTeamContent::emptyTitle() const {
  using namespace CodexCardText;
  return QString::fromUtf8(showingHistory_ ? noRecentActivity : mainIsWorking() ? agentWorking : noActiveWorkers);
}

QString CodexTeamContent::emptySubtitle() const {
  using namespace CodexCardText;
  if (showingHistory_) return QString::fromUtf8(historyKept);
  // Checked before the lead task's state, as `mainIsWorking` is false without a project.
  if (!inputs_.snapshot.connectedProject) return QString::fromUtf8(connectWorkspace);
  return QString::fromUtf8(mainIsWorking() ? mainTaskActive : workersAppear);
}

QString CodexTeamContent::emptyMessages() const {
  if (showingHistory_) return {};
  QStringList lines;
  for (const std::string& message : inputs_.snapshot.messages()) lines << QString::fromStdString(message);
  return lines.join(QLatin1Char('\n'));
}
