/*
 * Exercises the plain data types of the team model: phase words, the worker lists and focused root
 * that a snapshot derives, the identity strings of a review, and the JSON coding of roots and
 * workers. Two builders supply valid objects, and each test then changes only what it is about.
 * The coding tests send an object through toJSON and fromJSON, at times through encoded text as
 * well, and compare it with the original. Refused input shows up as an empty optional, not as an
 * exception.
 */
#include <gtest/gtest.h>

#include "CodexMainReview.h"
#include "CodexRoot.h"
#include "CodexSnapshot.h"
#include "CodexWorker.h"
#include "CodexWorkerPhase.h"

namespace {

// The defaults describe a live root that is not paused. A test that needs a dead one passes
// "Disconnected" as the phase.
CodexRoot rootOf(std::string id, std::string project, std::string phase = "Working", double activity = 0) {
  return CodexRoot{.id = std::move(id),
                   .project = std::move(project),
                   .turnID = "t",
                   .revision = 1,
                   .model = "m",
                   .phase = std::move(phase),
                   .lastActivity = CodexDate{activity},
                   .paused = false,
                   .workingDirectory = std::nullopt};
}

CodexWorker workerOf(std::string id, std::string root, CodexWorkerPhase phase) {
  CodexWorker w;
  w.id = std::move(id);
  w.rootID = std::move(root);
  w.phase = phase;
  return w;
}

std::vector<std::string> ids(const std::vector<CodexWorker>& workers) {
  std::vector<std::string> out;
  for (const auto& w : workers) out.push_back(w.id);
  return out;
}

}  // namespace

TEST(CodexWorkerPhase, RawValuesInOrderAndActiveForTheFirstFive) {
  const std::vector<std::string> words{"queued", "working",   "thinking",    "searching", "approval",
                                       "ready",  "failed",    "cancelled",   "disconnected"};
  // The loop indexes both lists with the same counter, so a difference in length has to stop the
  // test here.
  ASSERT_EQ(codexWorkerPhaseAllCases.size(), words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    CodexWorkerPhase phase = codexWorkerPhaseAllCases[i];
    EXPECT_EQ(rawValue(phase), words[i]);
    EXPECT_EQ(codexWorkerPhase(words[i]), phase);
    // Order carries meaning: index 4, approval, is the last active phase, and index 5, ready, is
    // the first that is not.
    EXPECT_EQ(isActive(phase), i < 5) << words[i];
  }
  EXPECT_EQ(codexWorkerPhase("paused"), std::nullopt);
  // The lookup is case-sensitive and has no fallback phase for a word it does not know.
  EXPECT_EQ(codexWorkerPhase("Queued"), std::nullopt);
}

TEST(CodexSnapshot, ActiveWorkersNeedTheConnectedProjectAndALiveRoot) {
  CodexSnapshot snapshot;
  snapshot.roots = {rootOf("live", "/p"), rootOf("gone", "/p", "Disconnected"), rootOf("other", "/q")};
  snapshot.workers = {workerOf("a", "live", CodexWorkerPhase::working),
                      workerOf("b", "gone", CodexWorkerPhase::working),
                      workerOf("c", "other", CodexWorkerPhase::queued),
                      workerOf("d", "live", CodexWorkerPhase::ready),
                      workerOf("e", "live", CodexWorkerPhase::approval)};
  // Without a connected project both lists are empty, even though "a" and "e" are active under a
  // live root.
  EXPECT_TRUE(snapshot.activeWorkers().empty());
  EXPECT_TRUE(snapshot.compactWorkers().empty());

  snapshot.connectedProject = "/p";
  // "b" drops out because its root is Disconnected, "c" because its root belongs to /q, and "d"
  // because ready is not an active phase.
  EXPECT_EQ(ids(snapshot.activeWorkers()), (std::vector<std::string>{"a", "e"}));
}

TEST(CodexSnapshot, CompactWorkersPutApprovalsFirstAndKeepOrder) {
  CodexSnapshot snapshot;
  snapshot.connectedProject = "/p";
  snapshot.roots = {rootOf("r", "/p")};
  snapshot.workers = {workerOf("A", "r", CodexWorkerPhase::working), workerOf("B", "r", CodexWorkerPhase::approval),
                      workerOf("C", "r", CodexWorkerPhase::queued), workerOf("D", "r", CodexWorkerPhase::approval)};
  // Only approval moves a worker forward. B and D keep their order, and so do A and C, although A
  // is working and C still queued.
  EXPECT_EQ(ids(snapshot.compactWorkers()), (std::vector<std::string>{"B", "D", "A", "C"}));
}

TEST(CodexSnapshot, FocusedRootIsTheOneFocusIDNames) {
  CodexSnapshot snapshot;
  snapshot.roots = {rootOf("a", "/p"), rootOf("b", "/p")};
  EXPECT_EQ(snapshot.focusedRoot(), std::nullopt);
  snapshot.focusID = "b";
  EXPECT_EQ(snapshot.focusedRoot()->id, "b");
  // An ID that matches no root gives no focused root; it does not fall back to the first one.
  snapshot.focusID = "zzz";
  EXPECT_EQ(snapshot.focusedRoot(), std::nullopt);
}

TEST(CodexMainReview, CorrelationAndIdentity) {
  CodexMainReview review{.rootID = "r", .turnID = "t", .tool = "Bash", .key = "k", .createdAt = {}, .occurrence = "",
                         .isExact = true};
  EXPECT_EQ(review.correlationID(), "r|t|Bash|k");
  // The id is the correlation ID, one more bar and the occurrence, so an empty occurrence leaves a
  // trailing bar.
  EXPECT_EQ(review.id(), "r|t|Bash|k|");
  review.isExact = false;
  review.occurrence = "0C0FFEE0-0000-4000-8000-000000000000";
  // The occurrence keeps two inexact reviews apart when their root, turn, tool and key are the
  // same.
  EXPECT_EQ(review.id(), "r|t|Bash|k|0C0FFEE0-0000-4000-8000-000000000000");
}

TEST(CodexStateFileCoding, RootRoundTripsAndNeedsEveryRequiredKey) {
  // The quarter second has an exact binary form, so the time can be compared for equality after
  // passing through text.
  CodexRoot root = rootOf("r", "/p", "Ready", 786000000.25);
  root.workingDirectory = "/p/sub";
  CodexJSON json = root.toJSON();
  EXPECT_EQ(json["lastActivity"], CodexJSON(786000000.25));
  EXPECT_EQ(json["revision"], CodexJSON(1));
  EXPECT_EQ(CodexRoot::fromJSON(CodexJSON::decode(json.encode())), root);

  root.workingDirectory.reset();
  CodexJSON without = root.toJSON();
  // An unset directory is left out of the object rather than written as null.
  EXPECT_FALSE(without.objectValue()->contains("workingDirectory"));
  EXPECT_EQ(CodexRoot::fromJSON(without), root);

  for (const char* key : {"id", "project", "turnID", "revision", "model", "phase", "lastActivity", "paused"}) {
    // A fresh object for each pass makes sure that exactly one key is missing.
    CodexJSON missing = root.toJSON();
    missing.objectValue()->erase(key);
    EXPECT_EQ(CodexRoot::fromJSON(missing), std::nullopt) << key;
  }
}

TEST(CodexStateFileCoding, WrongTypesFailAndUnknownKeysAreIgnored) {
  struct Case {
    const char* key;
    CodexJSON value;
    bool decodes;
  };
  // Types are not converted: 1.5 and "1" are no revision, and 0 is not false. Null for the
  // optional directory counts as absent, while a number there fails the whole root.
  const Case cases[] = {
      {"revision", CodexJSON(1.5), false},
      {"revision", CodexJSON("1"), false},
      {"paused", CodexJSON(0), false},
      {"lastActivity", CodexJSON("2024-01-01"), false},
      {"workingDirectory", CodexJSON(7), false},
      {"workingDirectory", CodexJSON(nullptr), true},
      {"somethingNew", CodexJSON(true), true},
  };
  for (const auto& c : cases) {
    CodexJSON json = rootOf("r", "/p").toJSON();
    (*json.objectValue())[c.key] = c.value;
    EXPECT_EQ(CodexRoot::fromJSON(json).has_value(), c.decodes) << c.key;
  }
  EXPECT_EQ(CodexRoot::fromJSON(CodexJSON::array()), std::nullopt);
}

TEST(CodexStateFileCoding, WorkerOptionalsAreLeftOutAndPhaseMustBeKnown) {
  CodexWorker worker = workerOf("W", "r", CodexWorkerPhase::searching);
  worker.role = "Tester";
  worker.color = "#A8BCFF";
  worker.owned = true;
  worker.revision = 3;
  CodexJSON json = worker.toJSON();
  // These four were never set on the worker, so their keys must not appear at all.
  for (const char* key : {"result", "worktree", "approvalDescription", "approvalID"}) {
    EXPECT_FALSE(json.objectValue()->contains(key)) << key;
  }
  EXPECT_EQ(json["phase"], CodexJSON("searching"));
  EXPECT_EQ(CodexWorker::fromJSON(json), worker);

  worker.result = "done";
  worker.worktree = "/wt";
  worker.approvalDescription = "rm -rf build";
  worker.approvalID = "A1";
  EXPECT_EQ(CodexWorker::fromJSON(CodexJSON::decode(worker.toJSON().encode())), worker);

  // An unknown phase word refuses the whole worker instead of replacing the phase with a default.
  CodexJSON paused = worker.toJSON();
  (*paused.objectValue())["phase"] = "paused";
  EXPECT_EQ(CodexWorker::fromJSON(paused), std::nullopt);

  CodexJSON unowned = worker.toJSON();
  // Ownership must be stated; a missing key is not read as false.
  unowned.objectValue()->erase("owned");
  EXPECT_EQ(CodexWorker::fromJSON(unowned), std::nullopt);
}
