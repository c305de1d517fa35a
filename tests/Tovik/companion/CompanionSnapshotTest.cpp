/*
 * Feeds hand-built `CodexSnapshot` values to `CompanionSnapshot::make` and checks the status a
 * phone would be sent. `team` supplies a baseline of one focused root without workers, and the
 * other helpers build workers and approvals that belong to that root. Each table row alters a
 * fresh baseline and states the expected result, so a row shows the effect of its own change. The
 * time is passed in, so nothing depends on a real clock.
 */
#include <gtest/gtest.h>

#include "CompanionSnapshot.h"

namespace {

// The last path component, "app", is the project name most rows expect.
const std::string project = "/home/ada/src/app";

// The id "root", turn "turn-2" and revision 3 have to agree with the helpers below. Change one
// here and workers or approvals no longer match their root, which alters the expected counts.
CodexSnapshot team(std::string rootPhase = "Working") {
  CodexSnapshot snapshot;
  snapshot.connectedProject = project;
  CodexRoot root;
  root.id = "root";
  root.project = project;
  root.turnID = "turn-2";
  root.revision = 3;
  root.phase = std::move(rootPhase);
  snapshot.roots = {root};
  snapshot.focusID = "root";
  return snapshot;
}

// The default revision equals the root's, which makes the worker current. The assignment is a
// marker that the last test searches for in the output.
CodexWorker worker(std::string id, CodexWorkerPhase phase = CodexWorkerPhase::working, int64_t revision = 3) {
  CodexWorker w;
  w.id = std::move(id);
  w.rootID = "root";
  w.role = "Reviewer";
  w.phase = phase;
  w.color = "#A1B2C3";
  w.revision = revision;
  w.assignment = "secret plans";
  return w;
}

// Counts as open only when the turn is the root's current one and `submitted` is false.
CodexMainApproval leadApproval(std::string turn, bool submitted = false) {
  CodexMainApproval approval;
  approval.rootID = "root";
  approval.turnID = std::move(turn);
  approval.submitted = submitted;
  return approval;
}

// Sets the phase and the approval id together, since a worker in the approval phase without an id
// is not counted as a review.
CodexWorker waiting(std::string id, std::string approvalID) {
  auto w = worker(std::move(id), CodexWorkerPhase::approval);
  w.approvalID = std::move(approvalID);
  return w;
}

// `workers` is the number of workers sent and `reviews` the number of open approvals; the two are
// independent.
struct Case {
  const char* what;
  std::function<void(CodexSnapshot&)> change;
  std::optional<std::string> project;
  CompanionPhase phase;
  std::size_t workers;
  int reviews;
};

TEST(CompanionSnapshotTest, PhaseProjectWorkersAndReviews) {
  // An open approval outranks a "Ready" root, but a disconnected root outranks the approval and
  // reports no reviews. A phase text that matches no known word counts as working, as "ready" in
  // lower case shows. With a trailing slash the name is still "app", yet the phase is idle,
  // because the path no longer equals the root's project. A worker at revision 2 under a root at
  // revision 3 is dropped together with its approval.
  const std::vector<Case> cases = {
      {"no project", [](auto& s) { s.connectedProject.reset(); s.workers = {worker("w")}; }, std::nullopt, CompanionPhase::disconnected, 0, 0},
      {"trailing slash", [](auto& s) { s.connectedProject = project + "/"; }, "app", CompanionPhase::idle, 0, 0},
      {"long folder name", [](auto& s) { s.connectedProject = "/p/" + std::string(120, 'x'); }, std::string(100, 'x'), CompanionPhase::idle, 0, 0},
      {"no focus", [](auto& s) { s.focusID.reset(); }, "app", CompanionPhase::idle, 0, 0},
      {"root of another project", [](auto& s) { s.connectedProject = "/home/ada/src/web"; s.workers = {worker("w")}; }, "web", CompanionPhase::idle, 0, 0},
      {"disconnected root", [](auto& s) { s.roots[0].phase = "Disconnected"; s.mainApprovals = {leadApproval("turn-2")}; }, "app", CompanionPhase::disconnected, 0, 0},
      {"working", [](auto& s) { s.workers = {worker("a"), worker("b")}; }, "app", CompanionPhase::working, 2, 0},
      {"phase text is exact", [](auto& s) { s.roots[0].phase = "ready"; }, "app", CompanionPhase::working, 0, 0},
      {"ready", [](auto& s) { s.roots[0].phase = "Ready"; }, "app", CompanionPhase::ready, 0, 0},
      {"interrupted", [](auto& s) { s.roots[0].phase = "Interrupted"; }, "app", CompanionPhase::interrupted, 0, 0},
      {"connected", [](auto& s) { s.roots[0].phase = "Connected"; }, "app", CompanionPhase::idle, 0, 0},
      {"lead approval of this turn", [](auto& s) { s.roots[0].phase = "Ready"; s.mainApprovals = {leadApproval("turn-2")}; }, "app", CompanionPhase::needsReview, 0, 1},
      {"lead approval submitted", [](auto& s) { s.roots[0].phase = "Ready"; s.mainApprovals = {leadApproval("turn-2", true)}; }, "app", CompanionPhase::ready, 0, 0},
      {"lead approval of an earlier turn", [](auto& s) { s.roots[0].phase = "Ready"; s.mainApprovals = {leadApproval("turn-1")}; }, "app", CompanionPhase::ready, 0, 0},
      {"worker approvals", [](auto& s) {
         // Two of the four count: "open" has no answer, and "reanswered" was answered under the id
         // "old" but now waits on A2. "answered" matches its submitted id A1, and "noid" has no id
         // to answer.
         s.workers = {waiting("answered", "A1"), waiting("reanswered", "A2"), waiting("open", "A3"), worker("noid", CodexWorkerPhase::approval)};
         s.submittedApprovals = {{"answered", "A1"}, {"reanswered", "old"}};
       }, "app", CompanionPhase::needsReview, 4, 2},
      {"older revision left out", [](auto& s) { s.workers = {waiting("old", "A"), worker("new")}; s.workers[0].revision = 2; }, "app", CompanionPhase::working, 1, 0},
      {"fifteen workers, approval on the fourteenth", [](auto& s) {
         // Index 13 lies beyond the twelve workers that are sent, yet its approval still sets the
         // phase and the count, so reviews are counted before the list is cut.
         for (int i = 0; i < 15; ++i) s.workers.push_back(i == 13 ? waiting("w13", "A") : worker("w" + std::to_string(i)));
       }, "app", CompanionPhase::needsReview, 12, 1},
  };
  for (const auto& c : cases) {
    // A fresh baseline for each row keeps one row's change from leaking into the next.
    auto snapshot = team();
    c.change(snapshot);
    const auto status = CompanionSnapshot::make(snapshot, CodexDate{42});
    EXPECT_EQ(status.generatedAt, CodexDate{42}) << c.what;
    EXPECT_EQ(status.project, c.project) << c.what;
    EXPECT_EQ(status.phase, c.phase) << c.what;
    EXPECT_EQ(status.workers.size(), c.workers) << c.what;
    EXPECT_EQ(status.reviewCount, c.reviews) << c.what;
  }
}

TEST(CompanionSnapshotTest, WorkersKeepOrderAndShowOnlyTheirFace) {
  auto snapshot = team();
  auto longRole = worker("b", CodexWorkerPhase::thinking);
  // Roles are cut to 40 characters, so ten of these 50 are lost.
  longRole.role = std::string(50, 'r');
  snapshot.workers = {worker("a"), longRole};
  const auto status = CompanionSnapshot::make(snapshot, CodexDate{});
  // Stops the test here on a wrong size, before the indexing below could read past the end.
  ASSERT_EQ(status.workers.size(), 2u);
  EXPECT_EQ(status.workers[0], (CompanionWorker{"a", "Reviewer", "working", "#A1B2C3"}));
  EXPECT_EQ(status.workers[1], (CompanionWorker{"b", std::string(40, 'r'), "thinking", "#A1B2C3"}));
  // Searches the whole serialized status, so the assignment may not appear under any key.
  EXPECT_EQ(status.toJSON().dump().find("secret plans"), std::string::npos);
  snapshot.connectedProject.reset();
  // Without a project the key is absent, not null.
  EXPECT_FALSE(CompanionSnapshot::make(snapshot, CodexDate{}).toJSON().contains("project"));
}

}  // namespace
