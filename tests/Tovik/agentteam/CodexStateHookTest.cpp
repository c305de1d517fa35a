// Roots, turns, hook events and lead-session reviews.

#include <gtest/gtest.h>

#include "CodexStateFixture.h"

namespace {

// Both are well formed as review keys, being 64 lowercase hexadecimal digits, and differ from each
// other.
const std::string kKey(64, 'a');
const std::string kOtherKey(64, 'b');

}  // namespace

class CodexStateHookTest : public CodexStateTest {
 protected:
  // Sends one review event for the connected project. The optional inputKey gives a completed call
  // a second key under which it can close reviews.
  void review(const std::string& event, const std::string& root, const std::string& turn, const std::string& key,
              bool exact, std::optional<std::string> inputKey = std::nullopt, const std::string& tool = "Bash") {
    state.recordReview({.event = event,
                        .root = root,
                        .turn = turn,
                        .project = kProject,
                        .tool = tool,
                        .key = key,
                        .exact = exact,
                        .inputKey = std::move(inputKey)});
  }
};

TEST_F(CodexStateHookTest, SessionStartCreatesAConnectedRootOnce) {
  send("SessionStart", "S");
  // Time has to pass between the two events; otherwise a second start that refreshed the root
  // would go unnoticed.
  clock->advance(5);
  send("SessionStart", "S");
  ASSERT_EQ(state.roots.size(), 1u);
  const CodexRoot& root = state.roots[0];
  EXPECT_EQ(root.phase, "Connected");
  EXPECT_EQ(root.turnID, "");
  // Revision 0 with an empty turn means that no prompt has arrived yet.
  EXPECT_EQ(root.revision, 0);
  EXPECT_EQ(root.model, "gpt-5-codex");
  EXPECT_EQ(root.lastActivity, clock->now() + -5.0);
  // The event named no source directory, so the project's own directory is taken.
  EXPECT_EQ(root.workingDirectory, kProject);
  EXPECT_FALSE(root.paused);
}

TEST_F(CodexStateHookTest, PromptsAdvanceTheRevisionInUUIDv7Order) {
  // A copy is needed, because prompt returns a reference into the state's roots, which later
  // events change.
  const CodexRoot first = prompt("S", 1000);
  EXPECT_EQ(first.revision, 1);
  EXPECT_EQ(first.phase, "Working");
  EXPECT_EQ(first.turnID, turnAt(1000));

  EXPECT_EQ(prompt("S", 2000).revision, 2);
  send("UserPromptSubmit", "S", turnAt(1000));  // a replay of the first prompt
  EXPECT_EQ(rootNamed("S").revision, 2);
  send("UserPromptSubmit", "S", turnAt(1500));  // a late prompt older than the current turn
  EXPECT_EQ(rootNamed("S").revision, 2);
  EXPECT_EQ(rootNamed("S").turnID, turnAt(2000));

  // A root created at session start takes its first turn as revision 1.
  send("SessionStart", "T");
  EXPECT_EQ(prompt("T", 10).revision, 1);
  ASSERT_EQ(state.roots.size(), 2u);
}

TEST_F(CodexStateHookTest, APromptWhoseOrderCannotBeToldStopsTheRoot) {
  // The first turn is no UUID, the second shares its millisecond with the current turn but has
  // another sequence, and the third is a version 4 UUID, which carries no time.
  for (const std::string& turn : {std::string("not-a-uuid"), turnAt(1000, 1), std::string("019a1f3c-5b7e-4d21-9a43-2f1e0c9b8a77")}) {
    CodexState fresh(kProject, clock);
    state = fresh;
    prompt("S", 1000);
    send("UserPromptSubmit", "S", turn);
    const CodexRoot& root = rootNamed("S");
    EXPECT_EQ(root.phase, "Disconnected") << turn;
    EXPECT_TRUE(root.paused);
    // The doubtful turn is not adopted, so the root keeps the last turn whose place was known.
    EXPECT_EQ(root.revision, 1);
    EXPECT_EQ(root.turnID, turnAt(1000));
    EXPECT_EQ(state.message, "Codex turn ordering is unavailable. Reconnect before dispatching new workers.");
  }
}

TEST_F(CodexStateHookTest, ANewTurnPausesOnlyARootWithActiveOwnedWorkers) {
  prompt("S", 1000);
  // This worker is active, but Codex manages it, so the prompt that follows must not pause the
  // root.
  send("SubagentStart", "S", std::nullopt, "agent-1", "explorer");
  EXPECT_FALSE(prompt("S", 2000).paused);

  // A reserved worker is owned and starts out queued, which already counts as active, so the next
  // prompt pauses the root.
  reserve("S");
  EXPECT_TRUE(prompt("S", 3000).paused);
}

TEST_F(CodexStateHookTest, StopInterruptAndSessionEndApplyOnlyToTheCurrentTurn) {
  prompt("S", 1000);
  // The turn is one millisecond off the current one, and the event is ignored.
  send("Stop", "S", turnAt(999));
  EXPECT_EQ(rootNamed("S").phase, "Working");
  send("Stop", "S", turnAt(1000));
  EXPECT_EQ(rootNamed("S").phase, "Ready");

  prompt("S", 2000);
  std::string worker = reserve("S");
  // Without a turn the event applies to the current one. It also cancels the owned worker, which
  // had not started yet.
  send("Interrupt", "S");
  EXPECT_EQ(rootNamed("S").phase, "Interrupted");
  EXPECT_EQ(workerNamed(worker).phase, CodexWorkerPhase::cancelled);
  EXPECT_EQ(workerNamed(worker).progress, "Cancelled");

  // SessionEnd without a turn takes the root's current one.
  send("SessionEnd", "S");
  EXPECT_EQ(rootNamed("S").phase, "Disconnected");
}

TEST_F(CodexStateHookTest, EventsThatDoNotBelongChangeNothing) {
  prompt("S", 1000);
  std::string worker = reserve("S");
  // Links a runtime thread to the worker, so that events from that thread can be recognised below.
  state.update(worker, {.phase = CodexWorkerPhase::working, .runtimeThread = "runtime-thread-1"});
  // Comparing whole snapshots catches a change anywhere, not just in the roots.
  const CodexSnapshot before = state.snapshot();

  send("SessionStart", worker);              // a worker's own session
  send("SessionStart", "runtime-thread-1");  // a managed worker runtime's thread
  send("SessionStart", "bad id");
  send("SessionStart", "T", "bad turn");
  state.hook({.event = "SessionStart", .root = "U", .project = "/elsewhere"});
  // Root and project match, but S was recorded with the project directory, so a Stop from another
  // directory must not make it Ready.
  state.hook({.event = "Stop", .root = "S", .project = kProject, .sourceDirectory = "/home/ada/src/app/other"});
  EXPECT_EQ(state.snapshot(), before);

  // With no connected project there is nothing an event could belong to.
  CodexState disconnected(std::nullopt, clock);
  disconnected.hook({.event = "SessionStart", .root = "S", .project = kProject});
  EXPECT_TRUE(disconnected.roots.empty());
}

TEST_F(CodexStateHookTest, ARootKeepsTheDirectoryItWasFirstSeenIn) {
  state.hook({.event = "SessionStart", .root = "S", .project = kProject, .sourceDirectory = "/home/ada/src/app-wt"});
  EXPECT_EQ(rootNamed("S").workingDirectory, "/home/ada/src/app-wt");
  state.hook({.event = "UserPromptSubmit", .root = "S", .turn = turnAt(1), .project = kProject});
  // Without a source directory the event counts as coming from the project, which is not where S
  // was first seen, so the prompt is dropped.
  EXPECT_EQ(rootNamed("S").revision, 0);
  // The same turn is accepted once the directory fits, so the dropped event was not remembered as
  // seen.
  state.hook({.event = "UserPromptSubmit",
              .root = "S",
              .turn = turnAt(1),
              .project = kProject,
              .sourceDirectory = "/home/ada/src/app-wt"});
  EXPECT_EQ(rootNamed("S").revision, 1);
}

TEST_F(CodexStateHookTest, CodexManagedSubagentRows) {
  prompt("S", 1000);
  // The role has 45 characters, and the row keeps the first 40.
  send("SubagentStart", "S", std::nullopt, "agent-1", std::string(45, 'r'));
  // A second start for the same agent neither adds a row nor changes the role.
  send("SubagentStart", "S", std::nullopt, "agent-1", "again");
  ASSERT_EQ(state.workers.size(), 1u);
  const CodexWorker& row = state.workers[0];
  EXPECT_EQ(row.role, std::string(40, 'r'));
  EXPECT_EQ(row.assignment, "Managed independently by Codex");
  EXPECT_EQ(row.phase, CodexWorkerPhase::working);
  EXPECT_EQ(row.progress, "Working in Codex");
  EXPECT_EQ(row.color, "#A8BCFF");
  EXPECT_EQ(row.revision, 1);
  EXPECT_FALSE(row.owned);

  // The colour counts the workers of every root.
  prompt("T", 1000);
  reserve("T");
  // This is the second worker of T but the third overall, after agent-1 and the reserved one, and
  // its colour follows the overall count.
  send("SubagentStart", "T", std::nullopt, "agent-2");
  EXPECT_EQ(workerNamed("agent-2").color, "#F1B7D7");
  EXPECT_EQ(workerNamed("agent-2").role, "Codex worker");

  std::string owned = reserve("S");
  // A Codex event cannot finish an owned worker, which therefore stays queued.
  send("SubagentStop", "S", std::nullopt, owned);
  EXPECT_EQ(workerNamed(owned).phase, CodexWorkerPhase::queued);
  send("SubagentStop", "S", std::nullopt, "agent-1");
  EXPECT_EQ(workerNamed("agent-1").phase, CodexWorkerPhase::ready);
  EXPECT_EQ(workerNamed("agent-1").progress, "Returned to Codex");
}

TEST_F(CodexStateHookTest, SeenEventKeysResetAtThe2049thKey) {
  prompt("S", 1000);
  send("Stop", "S");
  EXPECT_EQ(rootNamed("S").phase, "Ready");
  // 2,046 further distinct keys keep the set at 2,048, "Stop" among them.
  for (int i = 0; i < 2046; ++i) send("Ping", "S", std::nullopt, "a" + std::to_string(i));
  // One prompt, one Stop and 2046 pings make 2048 keys, the largest size before a reset.
  ASSERT_EQ(state.seenEvents.size(), 2048u);
  prompt("S", 2000);  // the 2,049th key
  // The full set is emptied first and the new key added afterwards, which leaves exactly one.
  EXPECT_EQ(state.seenEvents.size(), 1u);
  EXPECT_EQ(rootNamed("S").revision, 2);
  send("Stop", "S");  // the same key as before, applied again
  EXPECT_EQ(rootNamed("S").phase, "Ready");
}

TEST_F(CodexStateHookTest, ReviewsNeedAWellFormedKeyAndAWorkingCurrentTurn) {
  prompt("S", 1000);
  const std::string turn = turnAt(1000);
  // One digit short, one too many, an uppercase digit, and a letter that is not hexadecimal.
  const std::string keys[] = {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "A",
                              std::string(63, 'a') + "g"};
  for (const auto& key : keys) review("PermissionRequest", "S", turn, key, true);
  review("PermissionRequest", "S", turnAt(999), kKey, true);
  review("PermissionRequest", "S", turn, kKey, true, std::nullopt, "bad tool");
  // None of the six was recorded: four malformed keys, a turn that is not current, and a tool name
  // with a space.
  EXPECT_TRUE(state.mainReviews.empty());

  review("PermissionRequest", "S", turn, kKey, true);
  ASSERT_EQ(state.mainReviews.size(), 1u);
  EXPECT_EQ(state.mainReviews[0].id(), "S|" + turn + "|Bash|" + kKey + "|");
  EXPECT_EQ(state.mainReviews[0].createdAt, clock->now());

  send("Stop", "S");  // Stop closes the root's reviews; a Ready root records none
  EXPECT_TRUE(state.mainReviews.empty());
  // Root, turn and key are those accepted before; only the phase has changed to Ready.
  review("PermissionRequest", "S", turn, kKey, true);
  EXPECT_TRUE(state.mainReviews.empty());
}

TEST_F(CodexStateHookTest, RepeatedAndExcessReviewsAreNotRecorded) {
  prompt("S", 1000);
  const std::string turn = turnAt(1000);
  review("PermissionRequest", "S", turn, kKey, false);
  review("PermissionRequest", "S", turn, kKey, false);
  ASSERT_EQ(state.mainReviews.size(), 1u);
  // An inexact review gets an occurrence in the length of a UUID text, while an exact one leaves
  // it empty.
  EXPECT_EQ(state.mainReviews[0].occurrence.size(), 36u);

  // With the Bash review already there, T1 to T63 fill the list to 64. T64 to T69 are turned away,
  // and no older review gives up its place.
  for (int i = 1; i < 70; ++i) review("PermissionRequest", "S", turn, kKey, false, std::nullopt, "T" + std::to_string(i));
  EXPECT_EQ(state.mainReviews.size(), 64u);
  EXPECT_EQ(state.mainReviews.back().tool, "T63");
}

TEST_F(CodexStateHookTest, ACompletedCallClosesItsReviews) {
  prompt("S", 1000);
  const std::string turn = turnAt(1000);
  review("PermissionRequest", "S", turn, kKey, true);
  review("PermissionRequest", "S", turn, kOtherKey, false);
  // The completed call closes the exact review through its key and the inexact one through
  // inputKey.
  review("PostToolUse", "S", turn, kKey, true, kOtherKey);
  EXPECT_TRUE(state.mainReviews.empty());

  // The exact call already ran: asking again records nothing.
  review("PermissionRequest", "S", turn, kKey, true);
  EXPECT_TRUE(state.mainReviews.empty());
  // A completed call blocks only exact repeats. An inexact key cannot show that it is the same
  // call, so this request is recorded.
  review("PermissionRequest", "S", turn, kKey, false);
  EXPECT_EQ(state.mainReviews.size(), 1u);

  // A new turn forgets both the open and the completed reviews.
  prompt("S", 2000);
  EXPECT_TRUE(state.mainReviews.empty());
  EXPECT_FALSE(state.completedReviews.contains("S"));
}

TEST_F(CodexStateHookTest, CompletedReviewsKeepTheNewest128) {
  prompt("S", 1000);
  const std::string turn = turnAt(1000);
  // Of T0 to T129 the oldest two fall out, which leaves T2 at the front and T129 at the back.
  for (int i = 0; i < 130; ++i) review("PostToolUse", "S", turn, kKey, true, std::nullopt, "T" + std::to_string(i));
  const auto& completed = state.completedReviews.at("S");
  ASSERT_EQ(completed.size(), 128u);
  // The entries are correlation IDs, so they lack the trailing bar that a review's id has.
  EXPECT_EQ(completed.front(), "S|" + turn + "|T2|" + kKey);
  EXPECT_EQ(completed.back(), "S|" + turn + "|T129|" + kKey);
}

TEST_F(CodexStateHookTest, ReviewsOfAManagedRuntimeAreIgnored) {
  prompt("S", 1000);
  std::string worker = reserve("S");
  // Naming S as the worker's runtime thread makes its reviews count as the worker's, even though a
  // root S exists.
  state.update(worker, {.phase = CodexWorkerPhase::working, .runtimeThread = "S"});
  review("PermissionRequest", "S", turnAt(1000), kKey, true);
  EXPECT_TRUE(state.mainReviews.empty());
}

TEST_F(CodexStateHookTest, AReviewOfTheCurrentTurnResumesADisconnectedRoot) {
  prompt("S", 1000);
  // Set directly, because this needs a Disconnected root that still has its turn.
  state.roots[0].phase = "Disconnected";
  clock->advance(30);
  // A wrong turn and then a wrong project, each with everything else right, leave the root
  // disconnected.
  state.resumeReviewContext("S", turnAt(999), kProject);
  state.resumeReviewContext("S", turnAt(1000), "/elsewhere");
  EXPECT_EQ(state.roots[0].phase, "Disconnected");
  state.resumeReviewContext("S", turnAt(1000), kProject);
  EXPECT_EQ(state.roots[0].phase, "Working");
  EXPECT_EQ(state.roots[0].lastActivity, clock->now());

  // Only a Disconnected root is revived; one that has finished its turn stays Ready.
  state.roots[0].phase = "Ready";
  state.resumeReviewContext("S", turnAt(1000), kProject);
  EXPECT_EQ(state.roots[0].phase, "Ready");
}

TEST_F(CodexStateHookTest, ADecidedApprovalClearsItsReviews) {
  prompt("S", 1000);
  const std::string turn = turnAt(1000);
  review("PermissionRequest", "S", turn, kKey, true);
  review("PermissionRequest", "S", turn, kKey, false);
  review("PermissionRequest", "S", turn, kOtherKey, true);
  // Clears the exact and the inexact review alike, since both share root, turn, tool and key with
  // the approval. The review under the other key stays.
  state.clearReview(CodexMainApproval{.id = "X", .rootID = "S", .turnID = turn, .tool = "Bash", .key = kKey});
  ASSERT_EQ(state.mainReviews.size(), 1u);
  EXPECT_EQ(state.mainReviews[0].key, kOtherKey);
}

TEST_F(CodexStateHookTest, CurrentNamesOnlyALiveRootAtItsTurnAndRevision) {
  prompt("S", 1000);
  prompt("S", 2000);
  EXPECT_EQ(state.current("S", turnAt(2000), 2).id, "S");
  // An old revision, an old turn, an unknown root and a disconnected one all give this same
  // message.
  const std::string stale = "Stale or unknown root/turn/revision. Use the current Tovik hook context.";
  EXPECT_EQ(failureOf([&] { state.current("S", turnAt(2000), 1); }), stale);
  EXPECT_EQ(failureOf([&] { state.current("S", turnAt(1000), 2); }), stale);
  EXPECT_EQ(failureOf([&] { state.current("nobody", turnAt(2000), 2); }), stale);
  // The turn and revision that were accepted at the start are refused once the session has ended.
  send("SessionEnd", "S");
  EXPECT_EQ(failureOf([&] { state.current("S", turnAt(2000), 2); }), stale);
}
