// Reservation, start control, reports, cancellation, reassessment, leases,
// pruning, disconnect and the snapshot.

#include <gtest/gtest.h>

#include "CodexStateFixture.h"

// Every test drives one state through reserve, claim and update, and moves time only by the
// fixture's clock. Some fields, such as approvals, decisions and the pinned root, are written
// straight into the state.
class CodexStateWorkersTest : public CodexStateTest {
 protected:
  // Root S begins at revision 1 of turn 1000, the values passed as literals below. A second prompt
  // for S moves it to revision 2.
  void SetUp() override { prompt("S", 1000); }

  // Returns the refusal text, or "(no failure)" when the reservation succeeds. A successful one
  // stays in the state and takes a place in the queue.
  std::string reserveWith(const std::string& role, const std::string& assignment) {
    return failureOf([&] { state.reserve("S", turnAt(1000), 1, role, assignment, true); });
  }

  // Lets the worker's runtime start and report that it works.
  void start(const std::string& worker) {
    // A failed ASSERT returns from this helper only, so the calling test goes on with a worker
    // that never started.
    ASSERT_TRUE(state.claim(worker));
    state.update(worker, {.phase = CodexWorkerPhase::working});
  }
};

TEST_F(CodexStateWorkersTest, AReservationIsAQueuedOwnedWorker) {
  // Moves the clock off its starting value, so the lease check at the end shows that the lease is
  // stamped at reservation time.
  clock->advance(2);
  CodexWorker worker = state.reserve("S", turnAt(1000), 1, "  Tester", "Run the tests.", true);
  EXPECT_EQ(state.workers.back(), worker);
  EXPECT_EQ(worker.id.size(), 36u);
  for (char c : worker.id) EXPECT_FALSE(c >= 'a' && c <= 'f') << worker.id;
  EXPECT_EQ(worker.rootID, "S");
  // The role is stored untrimmed, although a role of white space alone is refused.
  EXPECT_EQ(worker.role, "  Tester");
  EXPECT_EQ(worker.assignment, "Run the tests.");
  EXPECT_EQ(worker.phase, CodexWorkerPhase::queued);
  EXPECT_EQ(worker.progress, "Queued");
  EXPECT_EQ(worker.revision, 1);
  EXPECT_TRUE(worker.owned);
  EXPECT_EQ(worker.result, std::nullopt);
  EXPECT_EQ(state.leases.at(worker.id), clock->uptime());
}

// A role needs 1 to 40 user-perceived characters that are not all white space, while an assignment
// is limited to 1 to 16,000 bytes. The two units differ, so multi-byte text probes both limits.
TEST_F(CodexStateWorkersTest, RoleAndAssignmentLimits) {
  const std::string invalid = "Invalid worker assignment.";
  const std::string eAcute = "e\xCC\x81";
  std::string fortyAccents;
  for (int i = 0; i < 40; ++i) fortyAccents += eAcute;
  struct Case {
    std::string role;
    std::string assignment;
    bool accepted;
  };
  // Each limit is hit exactly and then passed by one. The euro sign takes 3 bytes, so 15,997 + 3 =
  // 16,000 is accepted and 15,998 + 3 = 16,001 is refused.
  const Case cases[] = {
      {"   " + std::string(37, 'r'), "a", true},  // 40 characters with leading spaces
      {std::string(41, 'r'), "a", false},
      {fortyAccents, "a", true},  // 120 bytes but 40 characters
      {fortyAccents + "x", "a", false},
      {"   ", "a", false},
      {" \n\t\xE3\x80\x80", "a", false},
      {"", "a", false},
      {"Tester", "", false},
      {"Tester", std::string(16000, 'x'), true},
      {"Tester", std::string(16001, 'x'), false},
      {"Tester", std::string(15997, 'x') + "\xE2\x82\xAC", true},   // 16,000 bytes
      {"Tester", std::string(15998, 'x') + "\xE2\x82\xAC", false},  // 16,001 bytes
  };
  for (const auto& c : cases) {
    CodexState fresh(kProject, clock);
    // Each case gets an empty state, so accepted reservations don't pile up. This also discards S
    // from SetUp, which is why the prompt is sent again.
    state = fresh;
    prompt("S", 1000);
    EXPECT_EQ(reserveWith(c.role, c.assignment), c.accepted ? "(no failure)" : invalid) << c.role;
  }
}

TEST_F(CodexStateWorkersTest, RefusalsOfReserveLeaveTheStateUnchanged) {
  const std::string stale = "Stale or unknown root/turn/revision. Use the current Tovik hook context.";
  // S is still at revision 1, so revision 2 fails even though root and turn match. An unknown root
  // gets the same text.
  EXPECT_EQ(failureOf([&] { state.reserve("S", turnAt(1000), 2, "r", "a", false); }), stale);
  EXPECT_EQ(failureOf([&] { state.reserve("X", turnAt(1000), 1, "r", "a", false); }), stale);

  for (int i = 0; i < 12; ++i) reserve("S");
  send("SubagentStart", "S", std::nullopt, "agent-1");
  // Taken after the queue is full and agent-1 is present, so any trace left by the refused
  // thirteenth reservation would show up as a difference.
  const CodexSnapshot before = state.snapshot();
  const size_t leases = state.leases.size();
  EXPECT_EQ(reserveWith("Tester", "a"), "This task's worker queue is full.");
  EXPECT_EQ(state.snapshot(), before);
  EXPECT_EQ(state.leases.size(), leases);

  // An ended worker frees its place; Codex-managed rows never took one.
  state.cancel("S", state.workers[0].id);
  EXPECT_EQ(reserveWith("Tester", "a"), "(no failure)");

  // S has 12 active workers again here: 12 reserved, one cancelled, one added. The queue is
  // therefore full as well as paused, and the expected text shows that the pause is reported
  // first.
  prompt("S", 2000);  // paused: the new turn found active workers
  EXPECT_EQ(failureOf([&] { state.reserve("S", turnAt(2000), 2, "r", "a", false); }),
            "Reassess existing workers before dispatching more work.");
}

// The colour index is the number of rows the root already has, modulo the six colours. The seventh
// row has index 6 % 6 = 0 and takes the first colour again, the eighth takes the second.
TEST_F(CodexStateWorkersTest, ColoursFollowTheRootsRowCountInTableOrder) {
  const std::vector<std::string> expected{"#A8BCFF", "#A6E5C4", "#F1B7D7", "#EED18D",
                                          "#CBB4F0", "#99DCE3", "#A8BCFF", "#A6E5C4"};
  std::vector<std::string> seen;
  for (int i = 0; i < 6; ++i) seen.push_back(workerNamed(reserve("S")).color);
  state.cancel("S");  // ended workers still count
  // A Codex-managed row uses up a colour too, although it takes no place in the worker queue.
  send("SubagentStart", "S", std::nullopt, "agent-1");
  seen.push_back(workerNamed("agent-1").color);
  seen.push_back(workerNamed(reserve("S")).color);
  EXPECT_EQ(seen, expected);

  prompt("T", 1000);  // another root starts its own sequence
  EXPECT_EQ(workerNamed(reserve("T")).color, "#A8BCFF");
}

TEST_F(CodexStateWorkersTest, QueuedWorkersStartOldestFirstAtMostThreeAtOnce) {
  std::string a = reserve("S"), b = reserve("S"), c = reserve("S"), d = reserve("S");
  // Places are free, but a is older and has not started yet, so b must wait its turn.
  EXPECT_FALSE(state.claim(b));
  EXPECT_TRUE(state.claim(a));
  // A repeated claim succeeds without taking a second place. If it counted twice, c would be the
  // fourth start and would be refused below.
  EXPECT_TRUE(state.claim(a));  // already started
  EXPECT_TRUE(state.claim(b));
  EXPECT_TRUE(state.claim(c));
  EXPECT_FALSE(state.claim(d));
  // A progress report doesn't free the place. Only the final ready report below lets d in.
  state.update(a, {.phase = CodexWorkerPhase::working});
  EXPECT_FALSE(state.claim(d));
  state.update(a, {.phase = CodexWorkerPhase::ready, .result = "done"});
  EXPECT_TRUE(state.claim(d));

  EXPECT_EQ(failureOf([&] { state.claim("nobody"); }), "Unknown Tovik worker.");
  send("SubagentStart", "S", std::nullopt, "agent-1");
  // A Codex-managed row exists in the state but can't be claimed, and it fails with the same text
  // as an ID that doesn't exist.
  EXPECT_EQ(failureOf([&] { state.claim("agent-1"); }), "Unknown Tovik worker.");
}

TEST_F(CodexStateWorkersTest, ACancelledOrPausedWorkerIsNotStartedButItsLeaseIsRenewed) {
  std::string a = reserve("S");
  state.cancel("S", a);
  // Separates the time of the claim from the time of the reservation, so the lease can equal the
  // current uptime only if the refused claim renewed it.
  clock->advance(10);
  EXPECT_FALSE(state.claim(a));
  EXPECT_EQ(state.leases.at(a), clock->uptime());

  std::string b = reserve("S");
  prompt("S", 2000);  // b is active: the root is paused
  EXPECT_FALSE(state.claim(b));
  // Keeping b accounts for the only active worker of S, which lifts the pause and lets the same
  // claim succeed.
  state.reassess("S", turnAt(2000), 2, {b}, {});
  EXPECT_TRUE(state.claim(b));
}

TEST_F(CodexStateWorkersTest, ReportsApplyToActiveWorkersAndStopConfirmations) {
  std::string a = reserve("S"), b = reserve("S");
  start(a);
  state.update(a, {.phase = CodexWorkerPhase::ready, .result = "done"});
  // A finished worker ignores later reports. Its progress is still "Queued" because neither start
  // nor the ready report carried a progress text.
  state.update(a, {.phase = CodexWorkerPhase::working, .progress = "again"});
  EXPECT_EQ(workerNamed(a).phase, CodexWorkerPhase::ready);
  EXPECT_EQ(workerNamed(a).progress, "Queued");

  // A started worker that is cancelled holds its place until it confirms.
  start(b);
  // With a finished, the three places go to b, c and d, so e can start only once b gives its place
  // up.
  std::string c = reserve("S"), d = reserve("S"), e = reserve("S");
  ASSERT_TRUE(state.claim(c));
  ASSERT_TRUE(state.claim(d));
  // The phase becomes cancelled at once, but b's entries in claimed and stopping remain until its
  // runtime reports an end. Dropping them here would allow a fourth runtime beside one that may
  // still be running.
  state.cancel("S", b);
  EXPECT_EQ(workerNamed(b).progress, "Stopping");
  EXPECT_TRUE(state.stopping.contains(b));
  EXPECT_FALSE(state.claim(e));
  state.update(b, {.phase = CodexWorkerPhase::working});  // not a confirmation
  EXPECT_EQ(workerNamed(b).phase, CodexWorkerPhase::cancelled);
  // This final report is accepted although the worker is already cancelled, because b is still
  // listed in stopping. It clears claimed, stopping and the lease together.
  state.update(b, {.phase = CodexWorkerPhase::cancelled, .progress = "Stopped"});
  EXPECT_EQ(workerNamed(b).progress, "Stopped");
  EXPECT_FALSE(state.claimed.contains(b));
  EXPECT_FALSE(state.stopping.contains(b));
  EXPECT_FALSE(state.leases.contains(b));
  EXPECT_TRUE(state.claim(e));
}

// Overlong texts are shortened, not refused: progress to 256 characters, result to 64,000 and
// worktree to 4,096. The accented progress text keeps 256 whole characters, which are 768 bytes.
TEST_F(CodexStateWorkersTest, ReportTextsAreCutInCharacters) {
  std::string a = reserve("S");
  start(a);
  const std::string eAcute = "e\xCC\x81";
  std::string progress, expected;
  for (int i = 0; i < 300; ++i) progress += eAcute;
  for (int i = 0; i < 256; ++i) expected += eAcute;
  state.update(a, {.phase = CodexWorkerPhase::thinking,
                   .progress = progress,
                   .result = std::string(64001, 'r'),
                   .worktree = std::string(4097, 'w')});
  const CodexWorker& worker = workerNamed(a);
  EXPECT_EQ(worker.progress, expected);
  EXPECT_EQ(worker.result, std::string(64000, 'r'));
  EXPECT_EQ(worker.worktree, std::string(4096, 'w'));

  state.update(a, {.phase = CodexWorkerPhase::searching});
  EXPECT_EQ(workerNamed(a).progress, expected);  // absent texts stay
}

TEST_F(CodexStateWorkersTest, OnlyAnApprovalReportKeepsTheApproval) {
  std::string a = reserve("S");
  start(a);
  state.update(a, {.phase = CodexWorkerPhase::approval});
  // back() is a here because the test reserves a single worker.
  state.workers.back().approvalID = "A1";
  state.workers.back().approvalDescription = "rm -rf build";
  state.decisions[a] = "accept";
  // An approval appears as submitted when its worker has a recorded decision; the map leads from
  // worker ID to approval ID.
  EXPECT_EQ(state.snapshot().submittedApprovals, (std::map<std::string, std::string>{{a, "A1"}}));
  state.update(a, {.phase = CodexWorkerPhase::approval, .progress = "Still waiting"});
  EXPECT_EQ(workerNamed(a).approvalID, "A1");
  EXPECT_TRUE(state.decisions.contains(a));

  // Leaving the approval phase drops the approval and the decision together, so an old answer
  // can't be applied to a later question.
  state.update(a, {.phase = CodexWorkerPhase::working});
  EXPECT_EQ(workerNamed(a).approvalID, std::nullopt);
  EXPECT_EQ(workerNamed(a).approvalDescription, std::nullopt);
  EXPECT_FALSE(state.decisions.contains(a));
  EXPECT_TRUE(state.snapshot().submittedApprovals.empty());
}

TEST_F(CodexStateWorkersTest, CancelChecksTheRootAndTheWorker) {
  prompt("T", 1000);
  std::string mine = reserve("S"), theirs = reserve("T");
  send("SubagentStart", "S", std::nullopt, "agent-1");
  const std::string foreign = "Worker belongs to another task or is managed by Codex.";
  EXPECT_EQ(failureOf([&] { state.cancel("nobody"); }), "Unknown root task.");
  // Another root's worker, a Codex-managed row and an unknown ID all give the same text, and none
  // of these refusals touches a worker.
  EXPECT_EQ(failureOf([&] { state.cancel("S", theirs); }), foreign);
  EXPECT_EQ(failureOf([&] { state.cancel("S", "agent-1"); }), foreign);
  EXPECT_EQ(failureOf([&] { state.cancel("S", "nobody"); }), foreign);
  EXPECT_EQ(workerNamed(mine).phase, CodexWorkerPhase::queued);

  state.cancel("S", mine);
  EXPECT_EQ(workerNamed(mine).phase, CodexWorkerPhase::cancelled);
  // A worker that never started has no runtime to wait for, so it reads "Cancelled" at once
  // instead of "Stopping".
  EXPECT_EQ(workerNamed(mine).progress, "Cancelled");
  EXPECT_EQ(workerNamed("agent-1").phase, CodexWorkerPhase::working);
  EXPECT_EQ(workerNamed(theirs).phase, CodexWorkerPhase::queued);

  const CodexSnapshot before = state.snapshot();
  state.cancel("S", mine);  // already ended: left alone
  state.cancel("S");        // no active owned workers: nothing to do
  EXPECT_EQ(state.snapshot(), before);
}

TEST_F(CodexStateWorkersTest, ReassessmentAccountsForEveryActiveWorkerExactlyOnce) {
  std::string a = reserve("S"), b = reserve("S");
  std::string ended = reserve("S");
  state.cancel("S", ended);
  prompt("S", 2000);
  // The pause is the precondition for the checks below: S got a new turn while a and b were still
  // active.
  ASSERT_TRUE(rootNamed("S").paused);
  const std::string message = "Account for every active Tovik worker exactly once.";
  struct Case {
    std::vector<std::string> keep, cancel;
  };
  // In order: b is missing, b is in both lists, an ended worker is named, an unknown ID stands in
  // addition to a full account, and nothing is named at all.
  const Case refused[] = {
      {{a}, {}}, {{a, b}, {b}}, {{a, b, ended}, {}}, {{a}, {b, "nobody"}}, {{}, {}},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(failureOf([&] { state.reassess("S", turnAt(2000), 2, c.keep, c.cancel); }), message);
    EXPECT_TRUE(rootNamed("S").paused);
  }
  // The lists are complete here, so the old turn and revision alone cause the refusal.
  EXPECT_EQ(failureOf([&] { state.reassess("S", turnAt(1000), 1, {a}, {b}); }),
            "Stale or unknown root/turn/revision. Use the current Tovik hook context.");

  // Naming a twice within one list is tolerated. What counts is that each active worker is in
  // exactly one of the two lists.
  state.reassess("S", turnAt(2000), 2, {a, a}, {b});
  EXPECT_FALSE(rootNamed("S").paused);
  EXPECT_EQ(workerNamed(a).phase, CodexWorkerPhase::queued);
  EXPECT_EQ(workerNamed(b).phase, CodexWorkerPhase::cancelled);
}

TEST_F(CodexStateWorkersTest, LeasesExpireAfter15SecondsOnTheMonotonicClock) {
  std::string a = reserve("S");
  // Exactly 15 seconds of silence is still within the lease; the 0.1 seconds added later take it
  // over the limit.
  clock->setUptime(clock->uptime() + 15.0);
  state.expireLeases();
  EXPECT_EQ(workerNamed(a).phase, CodexWorkerPhase::queued);

  // A wall-clock jump (clock change, resume from sleep) is not silence.
  clock->setNow(clock->now() + 7200);
  state.expireLeases();
  EXPECT_EQ(workerNamed(a).phase, CodexWorkerPhase::queued);

  clock->setUptime(clock->uptime() + 0.1);
  state.expireLeases();
  EXPECT_EQ(workerNamed(a).phase, CodexWorkerPhase::disconnected);
  EXPECT_EQ(workerNamed(a).progress, "Worker connection lost; result unverified");
  // This worker was never started, so its lease goes at once. A started worker keeps its lease
  // until its runtime confirms the stop.
  EXPECT_FALSE(state.leases.contains(a));
}

TEST_F(CodexStateWorkersTest, ASilentStartedWorkerHoldsItsPlaceUntilItConfirms) {
  std::string a = reserve("S");
  start(a);
  state.update(a, {.phase = CodexWorkerPhase::approval});
  state.workers.back().approvalID = "A1";
  // Decision and steering are filled in so that the test can show the final report clearing them
  // too.
  state.decisions[a] = "decline";
  state.steering[a] = "hurry";
  clock->advance(16);
  state.expireLeases();
  // A copy, not a reference, so the comparison after the second expiry is against the earlier
  // values.
  const CodexWorker lost = workerNamed(a);
  EXPECT_EQ(lost.phase, CodexWorkerPhase::disconnected);
  EXPECT_EQ(lost.progress, "Worker connection lost; stop unconfirmed");
  EXPECT_TRUE(state.claimed.contains(a));
  EXPECT_TRUE(state.stopping.contains(a));
  EXPECT_TRUE(state.leases.contains(a));

  // The lease is kept and is now far too old, yet a second expiry must not change the lost worker
  // again.
  clock->advance(16);
  state.expireLeases();
  EXPECT_EQ(workerNamed(a), lost);

  // The late report replaces the disconnected phase and frees everything still held for the
  // worker.
  state.update(a, {.phase = CodexWorkerPhase::failed, .progress = "Runtime ended"});
  EXPECT_EQ(workerNamed(a).phase, CodexWorkerPhase::failed);
  EXPECT_FALSE(state.claimed.contains(a));
  EXPECT_FALSE(state.stopping.contains(a));
  EXPECT_FALSE(state.leases.contains(a));
  EXPECT_FALSE(state.decisions.contains(a));
  EXPECT_FALSE(state.steering.contains(a));
  EXPECT_EQ(workerNamed(a).approvalID, std::nullopt);
}

TEST_F(CodexStateWorkersTest, LostStartsStopCountingOnceNoRuntimeCanStillLive) {
  std::string a = reserve("S"), b = reserve("S"), c = reserve("S"), d = reserve("S");
  start(a);
  start(b);
  start(c);
  // The helper died: no runtime reports again, and d's runtime keeps polling.
  clock->advance(20);
  // The claim is refused because three places are taken, but it renews d's lease. It must come
  // before expireLeases, or d would be disconnected after 20 silent seconds like the others.
  EXPECT_FALSE(state.claim(d));
  state.expireLeases();
  EXPECT_EQ(workerNamed(a).progress, "Worker connection lost; stop unconfirmed");
  EXPECT_EQ(workerNamed(d).phase, CodexWorkerPhase::queued);

  clock->advance(1840);  // 1,860 seconds after the starts: lifetime plus margin
  // At exactly 1,860 seconds (20 + 1,840) the lost starts still hold their places; one second
  // later they no longer count.
  EXPECT_FALSE(state.claim(d));
  clock->advance(1);
  EXPECT_TRUE(state.claim(d));
}

TEST_F(CodexStateWorkersTest, ReviewsExpireAfter300SecondsOnTheWallClock) {
  const std::string key(64, 'a');
  state.recordReview({.event = "PermissionRequest", .root = "S", .turn = turnAt(1000), .project = kProject,
                      .tool = "Bash", .key = key, .exact = true});
  clock->advance(100);
  state.recordReview({.event = "PermissionRequest", .root = "S", .turn = turnAt(1000), .project = kProject,
                      .tool = "Edit", .key = key, .exact = true});
  // The first review is now 100 + 199.75 = 299.75 seconds old. The next step makes it exactly 300,
  // which already expires it, unlike a lease at its exact limit. The second is then 200 seconds
  // old and stays.
  clock->setNow(clock->now() + 199.75);
  state.expireLeases();
  EXPECT_EQ(state.mainReviews.size(), 2u);
  clock->setNow(clock->now() + 0.25);
  state.expireLeases();
  ASSERT_EQ(state.mainReviews.size(), 1u);
  EXPECT_EQ(state.mainReviews[0].tool, "Edit");
}

TEST_F(CodexStateWorkersTest, PruningKeepsBusyAndPinnedRootsAndTheLatest24) {
  state = CodexState(kProject, clock);
  auto name = [](int i) { return (i < 10 ? "r0" : "r") + std::to_string(i); };
  for (int i = 0; i < 25; ++i) prompt(name(i), 1000);
  reserve("r05");
  state.pinnedID = "r02";
  // These make 28 roots in all. Besides pinned r02 and busy r05, the latest 24 others stay, r03 to
  // r27 without r05, so r00 and r01 are gone.
  for (int i = 25; i <= 27; ++i) send("SessionStart", name(i));
  std::vector<std::string> kept;
  for (const auto& r : state.roots) kept.push_back(r.id);
  // Pruning also reorders: the protected roots come first, then the rest in their old order.
  std::vector<std::string> expected{"r02", "r05"};
  for (int i = 3; i <= 27; ++i) {
    if (i != 5) expected.push_back(name(i));
  }
  EXPECT_EQ(kept, expected);
}

TEST_F(CodexStateWorkersTest, PruningKeepsActiveWorkersAndTheLast80Inactive) {
  for (int i = 0; i < 121; ++i) {
    CodexWorker w;
    w.id = "w" + std::to_string(i);
    w.rootID = "S";
    // Workers 0, 12, ... 108 are active, which makes 10. Worker 120 is kept inactive so that the
    // newest row is an ended one.
    w.phase = i % 12 == 0 && i < 120 ? CodexWorkerPhase::working : CodexWorkerPhase::ready;
    state.workers.push_back(w);
  }
  state.prune();
  std::vector<std::string> kept;
  for (const auto& w : state.workers) kept.push_back(w.id);
  std::vector<std::string> expected;
  for (int i = 0; i < 120; i += 12) expected.push_back("w" + std::to_string(i));
  std::vector<std::string> inactive;
  for (int i = 0; i < 121; ++i) {
    if (i % 12 != 0 || i == 120) inactive.push_back("w" + std::to_string(i));
  }
  // Of the 111 inactive workers the oldest 31 are dropped. The 10 active ones move to the front,
  // which gives 10 + 80 = 90 rows.
  expected.insert(expected.end(), inactive.end() - 80, inactive.end());
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(kept.size(), 90u);
}

TEST_F(CodexStateWorkersTest, DisconnectEndsAllWork) {
  std::string a = reserve("S"), b = reserve("S");
  // Only a is started, so disconnect must leave it waiting for its stop while b ends at once.
  start(a);
  prompt("T", 1000);
  state.pinnedID = "T";
  state.message = "kept";
  state.recordReview({.event = "PermissionRequest", .root = "S", .turn = turnAt(1000), .project = kProject,
                      .tool = "Bash", .key = std::string(64, 'a'), .exact = true});
  state.disconnect();
  EXPECT_EQ(workerNamed(a).progress, "Stopping");
  EXPECT_EQ(workerNamed(b).progress, "Cancelled");
  for (const auto& root : state.roots) {
    EXPECT_EQ(root.phase, "Disconnected");
    // Even the root's own turn and revision are refused, so a disconnected root accepts no further
    // work under its old context.
    EXPECT_EQ(failureOf([&] { state.current(root.id, root.turnID, root.revision); }),
              "Stale or unknown root/turn/revision. Use the current Tovik hook context.");
  }
  const CodexSnapshot snapshot = state.snapshot();
  EXPECT_EQ(snapshot.connectedProject, std::nullopt);
  EXPECT_EQ(snapshot.pinnedID, std::nullopt);
  EXPECT_TRUE(snapshot.mainReviews.empty());
  EXPECT_EQ(snapshot.message, "kept");
  EXPECT_FALSE(state.claim(a));
}

TEST_F(CodexStateWorkersTest, SnapshotFocusesThePinnedOrTheLatestRoot) {
  EXPECT_EQ(CodexState(kProject, clock).snapshot().focusID, std::nullopt);
  prompt("T", 1000);  // same time as S: the earlier in the list wins
  EXPECT_EQ(state.snapshot().focusID, "S");
  clock->advance(1);
  prompt("U", 1000);
  EXPECT_EQ(state.snapshot().focusID, "U");
  state.pinnedID = "T";
  EXPECT_EQ(state.snapshot().focusID, "T");
  // A pin on a root that doesn't exist falls back to the latest root for the focus, but the
  // snapshot still reports the pin itself.
  state.pinnedID = "gone";
  EXPECT_EQ(state.snapshot().focusID, "U");

  const CodexSnapshot snapshot = state.snapshot();
  EXPECT_EQ(snapshot.roots, state.roots);
  EXPECT_EQ(snapshot.connectedProject, kProject);
  EXPECT_EQ(snapshot.pinnedID, "gone");
  EXPECT_TRUE(snapshot.mainApprovals.empty());
  EXPECT_TRUE(snapshot.manualReviewRoots.empty());
}
