// Which workers the team page lists and what their rows say.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodexRoster.h"

namespace {

// Stands on both sides of the project check: root() gives it to its roots and the tests put it in
// connectedProject. A worker is kept in the current list only if its root's project matches, which
// the "/elsewhere" case shows.
const std::string project = "/home/u/project";

// The default revision 1 equals the default in worker(), so a root and a worker built with
// defaults are on the same plan. A case that wants a reassessed plan passes a higher revision here
// and leaves the worker at 1.
CodexRoot root(const std::string& id, const std::string& phase, int64_t revision = 1,
               const std::string& where = project) {
  CodexRoot r;
  r.id = id;
  r.project = where;
  r.phase = phase;
  r.revision = revision;
  return r;
}

// The default rootID ties the worker to root("lead", ...). A root under another id leaves this
// worker without a lead task, which is how the "no such root" case is made.
CodexWorker worker(const std::string& id, CodexWorkerPhase phase, const std::string& progress = "",
                   const std::string& rootID = "lead", int64_t revision = 1) {
  CodexWorker w;
  w.id = id;
  w.rootID = rootID;
  w.phase = phase;
  w.progress = progress;
  w.revision = revision;
  // Ownership changes the wording for a ready worker, so the last test flips this field back to
  // false by hand.
  w.owned = true;
  return w;
}

// Keeps the order of the list, so one comparison checks both which workers are listed and how they
// are sorted.
std::vector<std::string> ids(const std::vector<CodexWorker>& workers) {
  std::vector<std::string> out;
  for (const CodexWorker& w : workers) out.push_back(w.id);
  return out;
}

using Ids = std::vector<std::string>;

}  // namespace

// The snapshot order is w1, f1, a1, r1, q1. The approval a1 moves to the front, the failed f1
// follows because its lead is working, and w1 and q1 keep their relative order behind them. The
// ready r1 appears only in history, while f1 is in both lists.
TEST(CodexRoster, ListsApprovalsFirstThenRecentlyEndedThenTheOtherActiveWorkers) {
  CodexSnapshot s;
  s.connectedProject = project;
  s.roots = {root("lead", "Working")};
  s.workers = {worker("w1", CodexWorkerPhase::working), worker("f1", CodexWorkerPhase::failed),
               worker("a1", CodexWorkerPhase::approval), worker("r1", CodexWorkerPhase::ready),
               worker("q1", CodexWorkerPhase::queued)};
  EXPECT_EQ(ids(CodexRoster::current(s)), (Ids{"a1", "f1", "w1", "q1"}));
  // f1 stands before r1 in the snapshot, yet history returns r1 first, so history does not simply
  // keep the order of the snapshot.
  EXPECT_EQ(ids(CodexRoster::history(s)), (Ids{"r1", "f1"}));

  // The current list depends on a connected project and is empty without one. History does not,
  // and returns the same workers as before.
  s.connectedProject.reset();
  EXPECT_TRUE(CodexRoster::current(s).empty());
  EXPECT_EQ(ids(CodexRoster::history(s)), (Ids{"r1", "f1"}));
}

// A failed worker, or one whose connection was lost, stays listed while its root exists, belongs
// to the connected project, is live and has the worker's revision. A stop that was never confirmed
// overrides the live and revision checks, since such a worker may still be running. Cancelled
// workers are dropped even under a live root.
TEST(CodexRoster, KeepsAnEndedWorkerOnlyWhileItsLeadTaskIsLiveAndOnTheSamePlan) {
  const std::string lost = "Worker connection lost; result unverified";
  // The odd capitals are deliberate: the progress text has to be recognised whatever its case.
  // With the same phase, only this text separates a lost worker that follows the plan rules from
  // one that is kept regardless.
  const std::string unconfirmed = "worker connection LOST; Stop Unconfirmed";
  struct Case {
    const char* name;
    CodexRoot root;
    CodexWorker worker;
    bool listed;
  };
  // The rows differ in few fields, so a failing name points at one rule. For example, root
  // revision 2 against worker revision 1 drops a failed worker, while root revision 5 with a
  // disconnected root still keeps the one whose stop is unconfirmed.
  const Case cases[] = {
      {"failed, live root", root("lead", "Working"), worker("x", CodexWorkerPhase::failed), true},
      {"failed, lower-case live phase", root("lead", "needs approval"), worker("x", CodexWorkerPhase::failed), true},
      {"failed, plan reassessed", root("lead", "Working", 2), worker("x", CodexWorkerPhase::failed), false},
      {"failed, idle root", root("lead", "Ready"), worker("x", CodexWorkerPhase::failed), false},
      {"failed, disconnected root", root("lead", "Disconnected"), worker("x", CodexWorkerPhase::failed), false},
      {"failed, other project", root("lead", "Working", 1, "/elsewhere"), worker("x", CodexWorkerPhase::failed),
       false},
      {"failed, no such root", root("other", "Working"), worker("x", CodexWorkerPhase::failed), false},
      {"cancelled, live root", root("lead", "Working"), worker("x", CodexWorkerPhase::cancelled), false},
      {"lost, live root", root("lead", "Working"), worker("x", CodexWorkerPhase::disconnected, lost), true},
      {"lost, plan reassessed", root("lead", "Working", 2), worker("x", CodexWorkerPhase::disconnected, lost),
       false},
      {"lost, stop unconfirmed, root disconnected", root("lead", "Disconnected", 5),
       worker("x", CodexWorkerPhase::disconnected, unconfirmed), true},
      {"interrupted without a lost connection", root("lead", "Working"),
       worker("x", CodexWorkerPhase::disconnected, "Interrupted"), false},
  };
  for (const Case& c : cases) {
    CodexSnapshot s;
    s.connectedProject = project;
    s.roots = {c.root};
    s.workers = {c.worker};
    // With a single worker in the snapshot, the size alone tells whether it was listed.
    EXPECT_EQ(CodexRoster::current(s).size(), c.listed ? 1U : 0U) << c.name;
  }
}

// A root in phase "Ready" is idle and would drop its failed worker, as the table above shows. Two
// things make it live all the same: its paused flag, and another worker of the same root that is
// still active.
TEST(CodexRoster, APausedRootOrOneWithActiveWorkersCountsAsLive) {
  CodexSnapshot s;
  s.connectedProject = project;
  CodexRoot paused = root("lead", "Ready");
  paused.paused = true;
  s.roots = {paused};
  s.workers = {worker("x", CodexWorkerPhase::failed)};
  EXPECT_EQ(ids(CodexRoster::current(s)), (Ids{"x"}));

  // The new root is no longer paused, so x is now kept only because w is working under the same
  // lead. Ended workers come before active ones, hence x before w.
  s.roots = {root("lead", "Ready")};
  s.workers.push_back(worker("w", CodexWorkerPhase::working));
  EXPECT_EQ(ids(CodexRoster::current(s)), (Ids{"x", "w"}));
}

// The phase is looked at before the progress text. Queued and cancelled workers get a fixed
// sentence whatever the progress says, while for the other phases the text is trimmed and then
// matched, or shown as it is when nothing matches.
TEST(CodexRoster, ActivitySentences) {
  using P = CodexWorkerPhase;
  struct Case {
    P phase;
    std::string progress;
    const char* sentence;
  };
  const Case cases[] = {
      {P::queued, "commandExecution", "Waiting to start"},
      {P::working, "commandExecution", "Running a command"},
      {P::working, "  Reasoning\n", "Thinking through assignment"},
      // Codex's item types while a worker's model reads and thinks.
      {P::working, "userMessage", "Reading its assignment"},
      {P::working, "hookPrompt", "Reading added instructions"},
      {P::working, "imageView", "Looking at an image"},
      {P::working, "collabAgentToolCall", "Working with another agent"},
      {P::working, "someFutureItem", "someFutureItem"},
      {P::working, "Working", "Working on assignment"},
      {P::working, "queued", "Working on assignment"},
      {P::working, "", "Working on assignment"},
      {P::thinking, "Thinking", "Thinking through assignment"},
      {P::searching, "searching", "Searching for information"},
      {P::thinking, "Working", "Working"},
      {P::working, "Separate worktree at HEAD", "Preparing isolated worktree"},
      {P::working, "Reading the parser\n", "Reading the parser"},
      {P::working, "Returning approval decision to Codex", "Updating after permission review"},
      {P::approval, "item/fileChange/requestApproval", "Review proposed file changes"},
      {P::approval, "commandExecution", "Review command request"},
      {P::approval, "", "Review permission request"},
      {P::failed, "Invalid transport", "Check workspace connection"},
      {P::failed, "request TIMED OUT after 30 s", "Operation timed out"},
      {P::failed, "Worker lifetime exceeded", "Worker time limit reached"},
      {P::failed, " \n ", "Open details for the error"},
      {P::failed, "\n\u2028  \nexit status 2\r\nstack follows\u0085more", "exit status 2"},
      {P::failed, "first\u2029second", "first"},
      {P::failed, "one\vtwo\fthree", "one"},
      {P::cancelled, "anything", "Work stopped"},
      {P::disconnected, "Previous worker; worktree retained", "Earlier assignment"},
      {P::disconnected, "previous worker; worktree retained", "Worker connection interrupted"},
      {P::disconnected, "Worker connection lost; stop unconfirmed", "Worker stop unconfirmed"},
      {P::disconnected, "Worker connection lost; result unverified", "Worker connection interrupted"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CodexRoster::activity(worker("x", c.phase, c.progress)), QString::fromUtf8(c.sentence))
        << c.progress;

  // No progress is set here, so ownership alone picks the sentence: an owned result still waits
  // for a review, one that is not owned has already gone back.
  CodexWorker subagent = worker("x", P::ready);
  EXPECT_EQ(CodexRoster::activity(subagent), "Result awaiting review");
  subagent.owned = false;
  EXPECT_EQ(CodexRoster::activity(subagent), "Returned to your workspace");
}
