// The worker operations over the real bridge socket: the lead's tools
// (reserve, team, reassess, cancel, steer) with its capability, and the
// helper's worker runtime (control, update, approval) driving workers through
// their lives, with the user's decisions coming from the app's side.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HubTestSupport.h"

using namespace bridgetest;

namespace {

// The three turns lie one second apart. SetUp submits t1, which leaves t0 as an older turn for the
// stale case and t2 as a newer one that replaces t1.
const std::string t0 = turnAt(1'700'000'000'000);
const std::string t1 = turnAt(1'700'000'001'000);
const std::string t2 = turnAt(1'700'000'002'000);

// The complete control reply for a worker that has nothing to do. Tests compare whole replies
// against it, so an unexpected steer or decision fails them as surely as a missing start does.
const CodexJSON nothingForTheRuntime{
    {"cancel", false}, {"start", false}, {"decision", nullptr}, {"approvalID", nullptr}, {"steer", nullptr}};
// A stop also withdraws the start: a worker that was granted one earlier gets start false once it
// is cancelled or has ended.
const CodexJSON stopTheRuntime{
    {"cancel", true}, {"start", false}, {"decision", nullptr}, {"approvalID", nullptr}, {"steer", nullptr}};

// Works on its own copy, so the shared constants and a test's good payload stay unchanged. Keys
// are replaced or added; base must hold an object, because the pointer from objectValue() is used
// unchecked.
CodexJSON with(CodexJSON base, const CodexJSON::Object& changes) {
  for (const auto& [key, value] : changes) (*base.objectValue())[key] = value;
  return base;
}

// Removes the key altogether, which is a different case from sending it as null.
CodexJSON without(CodexJSON base, const std::string& key) {
  base.objectValue()->erase(key);
  return base;
}

// Starts every test with lead s1 on turn t1 and revision 1. Requests go through the harness as the
// lead or the runtime would send them. Results are read in two places: root() looks at the hub's
// own state, worker() at the last snapshot the main thread applied.
class HubWorkers : public ::testing::Test {
 protected:
  HubHarness h;
  // Holds the latest capability of each session. A new prompt replaces the old one, so a test that
  // needs the earlier value must copy it first.
  std::map<std::string, std::string> capabilities;

  void SetUp() override { start("s1", t1); }

  // The lead session `session` starts `turn`; its capability is kept.
  void start(const std::string& session, const std::string& turn) {
    const CodexJSON reply = h.prompt(session, turn);
    // The assertion leaves only this helper, not the calling test. The test would go on, and for a
    // new session tool() would then send an empty capability.
    ASSERT_TRUE(reply["capability"].isString()) << reply.encode();
    capabilities[session] = *reply["capability"].stringValue();
  }

  // A tool call's payload for a root, with its capability.
  CodexJSON tool(const std::string& session = "s1", CodexJSON::Object extra = {}) {
    CodexJSON::Object payload{{"root", session}, {"capability", capabilities[session]}};
    // The extras are applied last, so a caller can also override root or capability; the team test
    // does this to send s2's capability for s1.
    for (auto& [key, value] : extra) payload[key] = value;
    return CodexJSON(std::move(payload));
  }

  // Takes turn and revision from the hub at the time of the call, so the request fits the current
  // turn. Tests of stale requests build a good one and change single fields.
  CodexJSON reservation(const std::string& session = "s1", const std::string& role = "Tester") {
    const CodexRoot r = root(session);
    return tool(session, {{"turn", r.turnID},
                          {"revision", static_cast<long long>(r.revision)},
                          {"readOnly", false},
                          {"role", role},
                          {"assignment", "Run the tests."}});
  }

  // Returns the new worker's id, or an empty string if the reply has none. The worker is only
  // queued; it runs once a control call grants the start.
  std::string reserve(const std::string& session = "s1", const std::string& role = "Tester") {
    const CodexJSON reply = h.ok("reserve", reservation(session, role));
    return reply["worker"].stringValue() ? *reply["worker"].stringValue() : "";
  }

  // This is more than a query: a control call can claim a start, and it takes away pending
  // steering or a pending decision. Calling it once too often, also through started(), changes
  // what the next call returns.
  CodexJSON control(const std::string& id) { return h.ok("control", CodexJSON{{"worker", id}}); }
  bool started(const std::string& id) { return control(id)["start"] == CodexJSON(true); }

  void report(const std::string& id, const std::string& phase, CodexJSON::Object extra = {}) {
    // Worker and phase are written after the extras and so win over them. The expected reply is an
    // empty object, which is also what a dropped report gets.
    extra["worker"] = id;
    extra["phase"] = phase;
    EXPECT_EQ(h.ok("update", CodexJSON(std::move(extra))), CodexJSON::object());
  }

  // Returns a copy of the hub's root, or a default CodexRoot when the id is unknown, so a mistyped
  // session shows up as an empty turn and not as a failure here.
  CodexRoot root(const std::string& id) {
    return h.inspect([id](const CodexHub& hub) {
      for (const auto& r : hub.state().roots) {
        if (r.id == id) return r;
      }
      return CodexRoot{};
    });
  }

  // The worker as the main thread last saw it.
  CodexWorker worker(const std::string& id) {
    for (const auto& w : h.main.last().workers) {
      if (w.id == id) return w;
    }
    // Records a failure but lets the test continue with an empty worker, so the checks that follow
    // may fail as well.
    ADD_FAILURE() << "no worker " << id;
    return CodexWorker{};
  }

  // A subagent that Codex manages itself.
  void subagent(const std::string& session, const std::string& agent) {
    // The agent_type becomes the worker's role, and the worker is listed as not owned. Tests use
    // it for a worker that is visible to the lead but that cancel, steer, control and approval
    // must refuse.
    h.ok("hook", h.event("SubagentStart", session,
                         {{"turn_id", root(session).turnID}, {"agent_id", agent}, {"agent_type", "explorer"}}));
  }
};

}  // namespace

TEST_F(HubWorkers, ReserveQueuesAWorkerAndEchoesTheRequest) {
  const CodexJSON reply = h.ok("reserve", with(reservation(), {{"readOnly", true}}));
  const std::string id = *reply["worker"].stringValue();
  EXPECT_THAT(id, ::testing::MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
  // The whole object is compared, so an added or missing key fails the test. Revision 1 belongs to
  // the root's first turn; the next turn raises it to 2.
  EXPECT_EQ(reply, (CodexJSON{{"worker", id},
                              {"root", "s1"},
                              {"turn", t1},
                              {"revision", 1},
                              {"model", "gpt-5"},
                              {"project", h.project()},
                              {"color", "#A8BCFF"},
                              {"readOnly", true}}));
  // The reply left after the main thread had the worker.
  const CodexWorker queued = worker(id);
  EXPECT_EQ(queued.phase, CodexWorkerPhase::queued);
  EXPECT_EQ(queued.progress, "Queued");
  EXPECT_EQ(queued.assignment, "Run the tests.");
  EXPECT_TRUE(queued.owned);

  // The second worker of the same root gets another color, and readOnly is echoed from the
  // request, not fixed to true.
  const CodexJSON second = h.ok("reserve", reservation());
  EXPECT_EQ(second["color"], CodexJSON("#A6E5C4"));
  EXPECT_EQ(second["readOnly"], CodexJSON(false));
}

TEST_F(HubWorkers, ReserveRefusalsChangeNothing) {
  // Each case changes a single field of this one good payload, so the message can only come from
  // that field. The last lines of the test show that the payload is otherwise acceptable.
  const CodexJSON good = reservation();
  const std::string stale(CodexState::staleRootMessage);
  const std::string specify(CodexHub::revisionAndReadOnlyMessage);
  const std::string invalid(CodexState::invalidAssignmentMessage);
  const std::vector<std::tuple<const char*, CodexJSON, std::string>> cases = {
      {"empty root", with(good, {{"root", ""}}), "Missing root."},
      {"no capability", without(good, "capability"), std::string(CodexHub::capabilityMessage)},
      {"another root's capability", with(good, {{"root", "s9"}}), std::string(CodexHub::capabilityMessage)},
      {"no turn", without(good, "turn"), "Missing turn."},
      {"revision as text", with(good, {{"revision", "1"}}), specify},
      {"fractional revision", with(good, {{"revision", 1.5}}), specify},
      {"no readOnly", without(good, "readOnly"), specify},
      {"readOnly as text", with(good, {{"readOnly", "false"}}), specify},
      {"older turn", with(good, {{"turn", t0}}), stale},
      {"other revision", with(good, {{"revision", 2}}), stale},
      {"no role", without(good, "role"), "Missing role."},
      {"empty assignment", with(good, {{"assignment", ""}}), "Missing assignment."},
      {"blank role", with(good, {{"role", " \n\t "}}), invalid},
      {"role of 41 characters", with(good, {{"role", std::string(41, 'r')}}), invalid},
      {"assignment of 16,001 bytes", with(good, {{"assignment", std::string(16001, 'a')}}), invalid},
  };
  // Comparing the count before and after shows that no refusal published a snapshot, not even one
  // with unchanged contents.
  const size_t applied = h.main.appliedCount();
  for (const auto& [name, payload, message] : cases) EXPECT_EQ(h.error("reserve", payload), message) << name;
  EXPECT_EQ(h.main.appliedCount(), applied);
  EXPECT_TRUE(h.main.last().workers.empty());

  // The limits themselves are accepted; spaces around a role are kept.
  const CodexJSON limits =
      with(good, {{"role", "  " + std::string(38, 'r')}, {"assignment", std::string(16000, 'a')}});
  // Two spaces and 38 letters make exactly 40 characters, so the spaces count towards the limit;
  // 41 was refused above. A role made only of whitespace is refused whatever its length.
  EXPECT_EQ(worker(*h.ok("reserve", limits)["worker"].stringValue()).role, "  " + std::string(38, 'r'));
}

TEST_F(HubWorkers, ReserveNeedsRoomAModelAndARegisteredCheckout) {
  // The loop reserves 11 workers and the next line the twelfth. None of them is started, so all 12
  // are waiting in the queue when the thirteenth is refused.
  for (int i = 1; i < 12; ++i) reserve();
  reserve();
  EXPECT_EQ(h.error("reserve", reservation()), "This task's worker queue is full.");

  // A lead that never reported its model.
  h.ok("hook", h.event("SessionStart", "s2"));
  // The prompt is accepted and yields a capability even without a model. The missing model matters
  // only when a worker is to be reserved, since the worker inherits it.
  capabilities["s2"] = *h.ok("hook", h.event("UserPromptSubmit", "s2", {{"turn_id", t1}}))["capability"].stringValue();
  EXPECT_EQ(h.error("reserve", reservation("s2")),
            "Submit a fresh task in Codex so Tovik can inherit its configured model.");

  // A lead in a linked checkout that git has since pruned.
  fs::create_directories(fs::path(h.project()) / ".git");
  const fs::path wt = h.home.path() / "wt";
  makeWorktree(h.project(), wt);
  // The prompt names the linked checkout as its cwd, and the reservation then reports that
  // checkout, not the main project, as the worker's project.
  capabilities["s3"] = *h.ok("hook", h.event("UserPromptSubmit", "s3", {{"turn_id", t1}, {"cwd", wt.string()},
                                                                         {"model", "gpt-5"}}))["capability"]
                            .stringValue();
  EXPECT_EQ(h.ok("reserve", reservation("s3"))["project"], CodexJSON(wt.string()));
  // Removes git's records of linked checkouts but leaves the directory wt in place. The refusal
  // that follows shows that registration is looked up again at each reservation, so an earlier
  // success does not count.
  fs::remove_all(fs::path(h.project()) / ".git" / "worktrees");
  EXPECT_EQ(h.error("reserve", reservation("s3")),
            "The task's source worktree is no longer registered with this project.");
}

TEST_F(HubWorkers, QueuedWorkersStartOldestFirstAtMostThreeAtATime) {
  const std::string a = reserve(), b = reserve(), c = reserve(), d = reserve();
  // All three places are free, yet b must wait because an older queued worker has not started. A
  // refused start is no error; the runtime simply asks again at a later control.
  EXPECT_EQ(control(b), nothingForTheRuntime);  // a is older
  EXPECT_EQ(control(a), with(nothingForTheRuntime, {{"start", true}}));
  // Asking again must not take a second place. If it did, a would hold two of the three and c
  // could not start below.
  EXPECT_TRUE(started(a));  // a granted start stays granted
  EXPECT_TRUE(started(b));
  EXPECT_TRUE(started(c));
  EXPECT_FALSE(started(d));  // three run

  report(a, "working", {{"progress", "Reading the code"}});
  // A progress report keeps the place occupied. Only the move to an ended phase, here ready, frees
  // it for d.
  EXPECT_FALSE(started(d));
  report(a, "ready", {{"progress", "Done"}, {"result", "All green."}});
  EXPECT_EQ(worker(a).result, "All green.");
  EXPECT_TRUE(started(d));
  // An ended worker's runtime is told to stop.
  EXPECT_EQ(control(a), stopTheRuntime);
}

TEST_F(HubWorkers, CancelReachesTheRuntimeAtItsNextControl) {
  const std::string a = reserve(), b = reserve(), c = reserve();
  ASSERT_TRUE(started(a));
  ASSERT_TRUE(started(b));

  EXPECT_EQ(h.ok("cancel", tool("s1", {{"worker", a}})), (CodexJSON{{"cancelled", true}}));
  EXPECT_EQ(worker(a).phase, CodexWorkerPhase::cancelled);
  EXPECT_EQ(worker(a).progress, "Stopping");
  EXPECT_EQ(control(a), stopTheRuntime);
  EXPECT_EQ(control(a), stopTheRuntime);  // until its runtime confirms the end
  // With a still stopping, a, b and c make three, so c just fits.
  EXPECT_TRUE(started(c));
  // Two stop replies have gone out by now, yet the mark remains: it is the runtime's report that
  // clears it, not the delivery of the stop.
  EXPECT_EQ(h.inspect([a](const CodexHub& hub) { return hub.state().stopping.contains(a); }), true);
}

TEST_F(HubWorkers, CancellingTheRootAndItsRefusals) {
  const std::string a = reserve(), b = reserve();
  ASSERT_TRUE(started(a));
  // A cancel without a worker covers the whole root, started and queued workers alike.
  EXPECT_EQ(h.ok("cancel", tool()), (CodexJSON{{"cancelled", true}}));
  EXPECT_EQ(worker(a).progress, "Stopping");  // its runtime was started
  // No runtime was started for b, so nothing has to confirm its end and it is cancelled at once.
  EXPECT_EQ(worker(b).progress, "Cancelled");
  EXPECT_EQ(worker(b).phase, CodexWorkerPhase::cancelled);

  // The runtime confirms the stop; its place is free again.
  report(a, "cancelled", {{"progress", "Stopped by the lead"}});
  EXPECT_EQ(worker(a).progress, "Stopped by the lead");
  EXPECT_TRUE(h.inspect([a](const CodexHub& hub) { return !hub.state().claimed.contains(a); }));

  subagent("s1", "agent-7");
  start("s2", t1);
  const std::string other = reserve("s2");
  const std::string foreign(CodexState::foreignWorkerMessage);
  // A subagent, another root's worker and an unknown id all get the same message. The lead learns
  // no more than that the worker is not its own to cancel.
  EXPECT_EQ(h.error("cancel", tool("s1", {{"worker", "agent-7"}})), foreign);
  EXPECT_EQ(h.error("cancel", tool("s1", {{"worker", other}})), foreign);
  EXPECT_EQ(h.error("cancel", tool("s1", {{"worker", "nobody"}})), foreign);
  EXPECT_EQ(worker(other).phase, CodexWorkerPhase::queued);
  // The root is checked first, so a request without one fails there even though its worker exists.
  EXPECT_EQ(h.error("cancel", CodexJSON{{"worker", other}}), "Missing root.");
}

TEST_F(HubWorkers, StartedWorkerThatWasCancelledHoldsItsPlaceUntilConfirmed) {
  const std::string a = reserve(), b = reserve(), c = reserve(), d = reserve();
  for (const auto& id : {a, b, c}) ASSERT_TRUE(started(id));
  h.ok("cancel", tool("s1", {{"worker", a}}));
  // The cancelled a still counts along with b and c, which makes three. Its confirmation leaves
  // two and lets d start, so a worker's runtime must report its end or the place stays taken.
  EXPECT_FALSE(started(d));
  report(a, "cancelled");
  EXPECT_TRUE(started(d));
}

TEST_F(HubWorkers, SteeringIsHandedOverOnceAndOnlyToLiveOwnedWorkers) {
  const std::string a = reserve();
  ASSERT_TRUE(started(a));
  EXPECT_EQ(h.ok("steer", tool("s1", {{"worker", a}, {"text", "first"}})), (CodexJSON{{"queued", true}}));
  h.ok("steer", tool("s1", {{"worker", a}, {"text", "Focus on the parser."}}));
  // Only one steering text is held per worker: the second steer replaced "first" before the
  // runtime collected it. The control call that hands it over also clears it, as the next line
  // shows.
  EXPECT_EQ(control(a), with(nothingForTheRuntime, {{"start", true}, {"steer", "Focus on the parser."}}));
  EXPECT_EQ(control(a)["steer"], CodexJSON());

  // 16,000 bytes are accepted and one more is refused. The refusal is about length alone, since
  // the same live worker took the shorter text.
  h.ok("steer", tool("s1", {{"worker", a}, {"text", std::string(16000, 's')}}));
  const std::string refused(CodexHub::invalidSteeringMessage);
  EXPECT_EQ(h.error("steer", tool("s1", {{"worker", a}, {"text", std::string(16001, 's')}})), refused);

  const std::string done = reserve();
  // A worker can end without ever having been granted a start; this report moves it from queued
  // straight to failed.
  report(done, "failed");
  subagent("s1", "agent-7");
  start("s2", t1);
  const std::string other = reserve("s2");
  for (const auto& id : {done, std::string("agent-7"), other, std::string("nobody")}) {
    EXPECT_EQ(h.error("steer", tool("s1", {{"worker", id}, {"text", "x"}})), refused) << id;
  }
  EXPECT_EQ(h.error("steer", tool("s1", {{"worker", a}})), "Missing text.");
  EXPECT_EQ(h.error("steer", tool("s1", {{"text", "x"}})), "Missing worker.");
}

TEST_F(HubWorkers, ApprovalDecidedInTheAppReachesTheRuntimeOnce) {
  const std::string a = reserve();
  ASSERT_TRUE(started(a));
  report(a, "working");

  // Without a kind the progress text falls back to "operation". The hub chooses the approval id,
  // and the later decision must name it.
  const CodexJSON asked = h.ok("approval", CodexJSON{{"worker", a}, {"description", "rm -rf build"}});
  const std::string id = *asked["approvalID"].stringValue();
  EXPECT_EQ(asked, (CodexJSON{{"approvalID", id}}));
  CodexWorker waiting = worker(a);
  EXPECT_EQ(waiting.phase, CodexWorkerPhase::approval);
  EXPECT_EQ(waiting.progress, "Needs approval: operation");
  EXPECT_EQ(waiting.approvalID, id);
  EXPECT_EQ(waiting.approvalDescription, "rm -rf build");

  // A decision naming another request is stale: nothing is published.
  size_t applied = h.main.appliedCount();
  // The result is waited on before the count is read; otherwise a late publish could slip past the
  // check.
  h.hub.decide(a, "other", true).get().wait();
  EXPECT_EQ(h.main.appliedCount(), applied);
  EXPECT_EQ(control(a)["decision"], CodexJSON());

  h.hub.decide(a, id, false).get().wait();
  // The decision is now submitted but not yet delivered. The entry pairs the worker with the
  // request it answers and stays until the runtime's next control.
  EXPECT_EQ(h.main.last().submittedApprovals, (std::map<std::string, std::string>{{a, id}}));
  applied = h.main.appliedCount();
  h.hub.decide(a, id, true).get().wait();  // the first decision stays
  EXPECT_EQ(h.main.appliedCount(), applied);

  // False arrives as "decline", together with the id of the request it answers. The same control
  // call returns the worker to working and clears the request, so the checks below depend on this
  // call having been made.
  EXPECT_EQ(control(a), with(nothingForTheRuntime, {{"start", true}, {"decision", "decline"}, {"approvalID", id}}));
  const CodexWorker back = worker(a);
  EXPECT_EQ(back.phase, CodexWorkerPhase::working);
  EXPECT_EQ(back.progress, "Returning approval decision to Codex");
  EXPECT_EQ(back.approvalID, std::nullopt);
  EXPECT_EQ(back.approvalDescription, std::nullopt);
  EXPECT_TRUE(h.main.last().submittedApprovals.empty());
  EXPECT_EQ(control(a), with(nothingForTheRuntime, {{"start", true}}));
}

TEST_F(HubWorkers, ANewApprovalRequestVoidsAnEarlierDecision) {
  const std::string a = reserve();
  ASSERT_TRUE(started(a));
  const std::string first = *h.ok("approval", CodexJSON{{"worker", a}, {"description", "one"}})["approvalID"].stringValue();
  // The user has answered the first request, but no control has collected the answer when the
  // second request arrives.
  h.hub.decide(a, first, true).get().wait();
  const std::string second =
      *h.ok("approval", CodexJSON{{"worker", a}, {"description", "two"}, {"kind", "fileChange"}})["approvalID"]
           .stringValue();
  EXPECT_NE(second, first);
  EXPECT_TRUE(h.main.last().submittedApprovals.empty());
  EXPECT_EQ(worker(a).progress, "Needs approval: fileChange");
  // The reply names the second request with a null decision. Had the earlier approval survived,
  // the runtime would have taken it for consent to "two", which the user has not seen.
  EXPECT_EQ(control(a), with(nothingForTheRuntime, {{"start", true}, {"approvalID", second}}));
  // A request waiting for the user comes first in the compact strip.
  const std::string b = reserve();
  ASSERT_EQ(h.main.last().compactWorkers().size(), 2u);
  EXPECT_EQ(h.main.last().compactWorkers()[0].id, a);
  EXPECT_EQ(h.main.last().compactWorkers()[1].id, b);
}

TEST_F(HubWorkers, ApprovalRequestLimits) {
  const std::string a = reserve();
  const std::string refused(CodexHub::invalidApprovalMessage);
  EXPECT_EQ(h.error("approval", CodexJSON{{"worker", a}, {"description", std::string(12001, 'd')}}), refused);
  // The two limits act differently: a description over 12,000 bytes is refused, while a kind of
  // 100 characters is accepted and cut to 80. The worker is only queued here, so a request does
  // not need a granted start.
  h.ok("approval", CodexJSON{{"worker", a}, {"description", std::string(12000, 'd')}, {"kind", std::string(100, 'k')}});
  EXPECT_EQ(worker(a).progress, "Needs approval: " + std::string(80, 'k'));

  const std::string done = reserve();
  report(done, "ready");
  subagent("s1", "agent-7");
  // An ended worker, a subagent and an unknown id are refused with the same message as an overlong
  // description.
  for (const auto& id : {done, std::string("agent-7"), std::string("nobody")}) {
    EXPECT_EQ(h.error("approval", CodexJSON{{"worker", id}, {"description", "x"}}), refused) << id;
  }
  EXPECT_EQ(h.error("approval", CodexJSON{{"worker", a}}), "Missing description.");
  EXPECT_EQ(h.error("approval", CodexJSON{{"description", "x"}}), "Missing worker.");
}

TEST_F(HubWorkers, ReportsAndTheirLimits) {
  const std::string a = reserve();
  ASSERT_TRUE(started(a));
  // The overlong progress is shortened to 256 characters without an error. The runtimeThread ties
  // "thread-a" to this worker, which the hook check below relies on.
  report(a, "thinking", {{"progress", std::string(300, 'p')}, {"worktree", "/tmp/wt-a"}, {"runtimeThread", "thread-a"}});
  EXPECT_EQ(worker(a).phase, CodexWorkerPhase::thinking);
  EXPECT_EQ(worker(a).progress, std::string(256, 'p'));
  EXPECT_EQ(worker(a).worktree, "/tmp/wt-a");
  // The worker's own Codex thread is never taken for a lead session.
  EXPECT_EQ(h.ok("hook", h.event("SessionStart", "thread-a")), (CodexJSON{{"context", ""}, {"capability", nullptr}}));
  EXPECT_EQ(h.main.last().roots.size(), 1u);

  // 65,537 bytes is one over the accepted size, so the whole report is refused, including its
  // phase; the worker is still thinking after these errors.
  EXPECT_EQ(h.error("update", CodexJSON{{"worker", a}, {"phase", "ready"}, {"result", std::string(65537, 'r')}}),
            "Worker result exceeds the local limit.");
  EXPECT_EQ(h.error("update", CodexJSON{{"worker", a}, {"phase", "paused"}}), "Invalid worker phase.");
  EXPECT_EQ(h.error("update", CodexJSON{{"worker", a}, {"phase", ""}}), "Missing phase.");
  EXPECT_EQ(h.error("update", CodexJSON{{"phase", "ready"}}), "Missing worker.");
  EXPECT_EQ(worker(a).phase, CodexWorkerPhase::thinking);

  report(a, "ready", {{"result", std::string(65536, 'r')}});
  // A result has two limits: up to 65,536 bytes are accepted, but only the first 64,000 are kept.
  // A result between the two is shortened without notice to the runtime.
  EXPECT_EQ(worker(a).result, std::string(64000, 'r'));
  // Reports for ended or unknown workers are dropped without an error.
  report(a, "working");
  report("nobody", "working");
  EXPECT_EQ(worker(a).phase, CodexWorkerPhase::ready);
}

TEST_F(HubWorkers, ControlRefusesWhatIsNoOwnedWorker) {
  subagent("s1", "agent-7");
  // Control answers an unknown worker with an error, whereas update drops such a report silently.
  EXPECT_EQ(h.error("control", CodexJSON{{"worker", "agent-7"}}), "Unknown Tovik worker.");
  EXPECT_EQ(h.error("control", CodexJSON{{"worker", "nobody"}}), "Unknown Tovik worker.");
  EXPECT_EQ(h.error("control", CodexJSON{{"worker", ""}}), "Missing worker.");
}

TEST_F(HubWorkers, ControlStopsAWorkerWhoseCheckoutLeftTheProject) {
  fs::create_directories(fs::path(h.project()) / ".git");
  const fs::path wt = h.home.path() / "wt";
  makeWorktree(h.project(), wt);
  capabilities["s3"] = *h.ok("hook", h.event("UserPromptSubmit", "s3", {{"turn_id", t1}, {"cwd", wt.string()},
                                                                         {"model", "gpt-5"}}))["capability"]
                            .stringValue();
  const std::string a = reserve("s3");
  // Leaves steering waiting, so the test can show that cancelling the worker discards it too.
  h.ok("steer", tool("s3", {{"worker", a}, {"text", "hurry"}}));
  fs::remove_all(fs::path(h.project()) / ".git" / "worktrees");

  // No lead asked for this cancel: the control call itself finds the checkout no longer registered
  // and ends the worker. It was never started, hence "Cancelled" and not "Stopping" below.
  EXPECT_EQ(control(a), stopTheRuntime);
  EXPECT_EQ(worker(a).phase, CodexWorkerPhase::cancelled);
  EXPECT_EQ(worker(a).progress, "Cancelled");
  EXPECT_TRUE(h.inspect([a](const CodexHub& hub) { return !hub.state().steering.contains(a); }));
}

TEST_F(HubWorkers, ANewTurnPausesDispatchUntilTheLeadReassesses) {
  const std::string a = reserve(), b = reserve();
  // Kept because the next prompt replaces the stored value; the old one is needed to show that a
  // new turn ends its use.
  const std::string oldCapability = capabilities["s1"];

  // The context of the new turn says so.
  const CodexJSON next = h.prompt("s1", t2);
  capabilities["s1"] = *next["capability"].stringValue();
  EXPECT_THAT(*next["context"].stringValue(),
              ::testing::EndsWith("quit/disconnect. Dispatch is paused pending your reassessment."));
  EXPECT_TRUE(root("s1").paused);
  // reservation() already carries t2 and revision 2, so the pause is the only reason left to
  // refuse.
  EXPECT_EQ(h.error("reserve", reservation()), "Reassess existing workers before dispatching more work.");
  EXPECT_EQ(h.error("reserve", with(reservation(), {{"capability", oldCapability}})),
            std::string(CodexHub::capabilityMessage));

  // Together the two lists must name each of the root's open workers exactly once. Here a is kept
  // and b cancelled; naming b in both lists or in neither is refused.
  const CodexJSON good = tool("s1", {{"turn", t2}, {"revision", 2}, {"keep", CodexJSON::array({a})},
                                     {"cancel", CodexJSON::array({b})}});
  const std::string invalid(CodexHub::invalidReassessmentMessage);
  const std::string account(CodexState::accountForWorkersMessage);
  const std::vector<std::tuple<const char*, CodexJSON, std::string>> cases = {
      {"keep holds a number", with(good, {{"keep", CodexJSON::array({a, 3})}}), invalid},
      {"no cancel", without(good, "cancel"), invalid},
      {"cancel not an array", with(good, {{"cancel", b}}), invalid},
      {"revision as text", with(good, {{"revision", "2"}}), invalid},
      {"no turn", without(good, "turn"), "Missing turn."},
      {"stale turn", with(good, {{"turn", t1}, {"revision", 1}}), std::string(CodexState::staleRootMessage)},
      {"nobody accounted for", with(good, {{"keep", CodexJSON::array()}, {"cancel", CodexJSON::array()}}), account},
      {"b twice", with(good, {{"keep", CodexJSON::array({a, b})}}), account},
      {"b left out", with(good, {{"cancel", CodexJSON::array()}}), account},
  };
  for (const auto& [name, payload, message] : cases) EXPECT_EQ(h.error("reassess", payload), message) << name;
  // None of the refused requests had a partial effect: dispatch is still paused and b, which
  // several of them asked to cancel, is still queued.
  EXPECT_TRUE(root("s1").paused);
  EXPECT_EQ(worker(b).phase, CodexWorkerPhase::queued);

  EXPECT_EQ(h.ok("reassess", good), (CodexJSON{{"reassessed", true}}));
  EXPECT_FALSE(root("s1").paused);
  EXPECT_EQ(worker(a).phase, CodexWorkerPhase::queued);
  EXPECT_EQ(worker(b).phase, CodexWorkerPhase::cancelled);
  // Reserving works again without another prompt, and the new worker belongs to revision 2.
  EXPECT_EQ(h.ok("reserve", reservation())["revision"], CodexJSON(2));
}

TEST_F(HubWorkers, TeamListsEveryWorkerOfTheRoot) {
  const std::string a = reserve();
  ASSERT_TRUE(started(a));
  // The result is reported so that the listing can be seen to leave it out: the expected entry for
  // a has progress and worktree but no result.
  report(a, "ready", {{"progress", "Done"}, {"result", "secret result"}, {"worktree", "/tmp/wt-a"}});
  const std::string b = reserve("s1", "Reviewer");
  subagent("s1", "agent-7");
  // Without the step in time both roots would start at the same instant, and the focus on s2 would
  // not follow from its being newer.
  h.clock->advance(1);
  start("s2", t1);  // the focus moves to the newer root
  reserve("s2");

  const CodexJSON team = h.ok("team", tool());
  // Ended workers and subagents are listed along with the queued one, while the worker of s2 is
  // not. A worktree that is not known yet appears as null, not as a missing key.
  EXPECT_EQ(team, (CodexJSON{
                      {"root", "s1"},
                      {"turn", t1},
                      {"revision", 1},
                      {"manualReview", CodexJSON{{"enabled", false},
                                                 {"ready", false},
                                                 {"reason", "disabled"},
                                                 {"focused", false},
                                                 {"pendingCount", 0}}},
                      {"hookDiagnostics", CodexJSON::array()},
                      {"mainReviewCount", 0},
                      {"paused", false},
                      {"workers", CodexJSON::array({
                                      CodexJSON{{"id", a},
                                                {"role", "Tester"},
                                                {"phase", "ready"},
                                                {"revision", 1},
                                                {"worktree", "/tmp/wt-a"},
                                                {"progress", "Done"},
                                                {"owned", true}},
                                      CodexJSON{{"id", b},
                                                {"role", "Reviewer"},
                                                {"phase", "queued"},
                                                {"revision", 1},
                                                {"worktree", nullptr},
                                                {"progress", "Queued"},
                                                {"owned", true}},
                                      CodexJSON{{"id", "agent-7"},
                                                {"role", "explorer"},
                                                {"phase", "working"},
                                                {"revision", 1},
                                                {"worktree", nullptr},
                                                {"progress", "Working in Codex"},
                                                {"owned", false}},
                                  })},
                  }));

  // Two conditions are met here: the switch is set for this root, and the app is available to show
  // reviews. The reason turns from "disabled" to "ready".
  h.hub.setManualReview("s2", true).get().wait();
  h.hub.setManualAvailable(true).get().wait();
  const CodexJSON manual = h.ok("team", tool("s2"))["manualReview"];
  EXPECT_EQ(manual, (CodexJSON{{"enabled", true}, {"ready", true}, {"reason", "ready"}, {"focused", true},
                               {"pendingCount", 0}}));
  EXPECT_EQ(h.error("team", tool("s1", {{"capability", capabilities["s2"]}})),
            std::string(CodexHub::capabilityMessage));
}
