/*
 * Exercises the hub from both sides: requests go through the harness's bridge server as a helper
 * would send them, while the app's calls go to h.hub directly and are waited for. Results are
 * checked in the reply, in the snapshot last applied by the main-thread stub, and through
 * inspect(), which reads the hub's own state. The order prompt, switches, manual request, poll
 * recurs because each step needs what the one before it set up. Time comes from a clock that the
 * tests advance by hand, and turn ids carry their own times.
 */
#include "CodexHub.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include "HubTestSupport.h"

using namespace bridgetest;

namespace {

// The oldest of the three turns, used where an event has to be stale or belong to another turn.
const std::string t0 = turnAt(1'700'000'000'000);
const std::string t1 = turnAt(1'700'000'001'000);
const std::string t2 = turnAt(1'700'000'002'000);

// Spells out the complete text, so any change of wording in the hub's context has to be made here
// as well. An empty turn is kept as it is: a session start reads "turn=, revision=0".
std::string expectedContext(const std::string& root, const std::string& turn, int revision,
                            const std::string& capability) {
  return "Tovik is connected to this Codex task (root=" + root + ", turn=" + turn +
         ", revision=" + std::to_string(revision) + ", capability=" + capability +
         "). Use this capability with every Tovik tool; it is scoped to this root and intent. For work that "
         "benefits from additional agents, use Tovik's tovik_delegate tool with these exact IDs; keep all workers "
         "in Codex. Simple work needs no workers. Do not create a duplicate lead session. On a follow-up, inspect "
         "tovik_team and use tovik_reassess to keep/cancel every active Tovik worker before new dispatch. Workers "
         "return results with their assignment revision and any isolated worktree. Review diffs, combine "
         "deliberately and run relevant checks before declaring the overall task complete. Publishing follows the "
         "user's authorization. Tovik stops its workers on quit/disconnect.";
}

// Reply to a hook that was accepted but hands out no capability. This is not an error; refused
// metadata is answered with a message.
const CodexJSON noContext{{"context", ""}, {"capability", nullptr}};

// Fixture of the tests that need a connected project. GoogleTest builds a new one for each test,
// so no roots, leases or switches carry over.
class Hub : public ::testing::Test {
 protected:
  HubHarness h;

  // Turns a null or missing capability into "", so that "none given" and "a new one" can be told
  // apart by plain string comparison.
  std::string capabilityOf(const CodexJSON& reply) { return reply["capability"].stringValue() ? *reply["capability"].stringValue() : ""; }

  // Copies the root out from within the hub. An unknown id gives a default CodexRoot and no
  // failure, so an assertion against a default value would not notice a missing root.
  CodexRoot root(const std::string& id) {
    return h.inspect([id](const CodexHub& hub) {
      for (const auto& r : hub.state().roots) {
        if (r.id == id) return r;
      }
      return CodexRoot{};
    });
  }

  // A manual-review request of the lead session `session` in `turn`.
  CodexJSON manual(const std::string& session, const std::string& turn, CodexJSON::Object extra = {}) {
    CodexJSON::Object payload{{"cwd", h.project()},         {"session_id", session},
                              {"turn_id", turn},            {"permission_mode", "default"},
                              {"tool_name", "Bash"},        {"review_key", reviewKey('a')},
                              {"review_details", "make -j"}};
    // Assignment and not emplace, so an extra entry replaces a default, such as another "cwd".
    for (auto& [key, value] : extra) payload[key] = value;
    return CodexJSON(std::move(payload));
  }

  // Two separate switches: one for the session, one for the app as a whole. With the first alone,
  // requests are answered "unavailable".
  void enableManualReview(const std::string& session) {
    h.hub.setManualReview(session, true).get().wait();
    h.hub.setManualAvailable(true).get().wait();
  }
};

}  // namespace

TEST(HubWithoutProject, RefusesEveryOperation) {
  // false leaves the hub without a project.
  HubHarness h(false);
  // The project check comes before the operation is looked up: even an unknown name gets the
  // project message.
  for (const char* operation : {"hook", "manual_ready", "manual_poll", "reserve", "no_such_operation"}) {
    EXPECT_EQ(h.error(operation, CodexJSON::object()), "Connect Tovik to a project first.") << operation;
  }
}

TEST_F(Hub, UnknownOperationIsRefusedAndPublishesNothing) {
  // The count stays put across two refusals and one accepted operation without effect, so a reply
  // does not imply a publication.
  size_t applied = h.main.appliedCount();
  EXPECT_EQ(h.error("no_such_operation", nullptr), "Unsupported Tovik operation.");
  EXPECT_EQ(h.error("hook", CodexJSON::object()), "Invalid hook metadata.");
  // Accepted but changing nothing: no new snapshot either.
  EXPECT_EQ(h.ok("manual_end", CodexJSON{{"request", "r"}, {"lease", "l"}}), CodexJSON::object());
  EXPECT_EQ(h.main.appliedCount(), applied);
}

TEST_F(Hub, HookMetadataChecks) {
  // 1 + 4094 = 4,095 bytes, the longest cwd a hook may carry; the table adds one more byte to
  // reach the refused 4,096.
  const std::string longest = "/" + std::string(4094, 'x');
  // Each entry breaks one rule. The refusal covers the whole event, even where the bad field, such
  // as the model, has no bearing on the event itself.
  const std::vector<std::pair<const char*, CodexJSON>> refused = {
      {"unknown event", h.event("Notification", "s1")},
      {"session id not a string", CodexJSON{{"hook_event_name", "Stop"}, {"session_id", 5}, {"cwd", h.project()}}},
      {"no cwd", CodexJSON{{"hook_event_name", "Stop"}, {"session_id", "s1"}}},
      {"cwd of 4,096 bytes", h.event("Stop", "s1", {{"cwd", longest + "x"}})},
      {"not an object", CodexJSON::array({"Stop"})},
      // What the helper would never pass on: each would be kept, saved and
      // restored at every start.
      {"model of 1 MB", h.event("Stop", "s1", {{"model", std::string(1'000'000, 'm')}})},
      {"session id of 129 bytes", h.event("Stop", std::string(129, 's'))},
      {"session id with a space", h.event("Stop", "s 1")},
      {"turn id not an identifier", h.event("Stop", "s1", {{"turn_id", "t/1"}})},
      {"agent id a number", h.event("SubagentStart", "s1", {{"agent_id", 7}})},
      {"agent type too long", h.event("SubagentStart", "s1", {{"agent_id", "a1"}, {"agent_type", std::string(200, 'r')}})},
      {"tool name too long", h.event("PostToolUse", "s1", {{"tool_name", std::string(129, 'b')}})},
      {"review key not a digest", h.event("PostToolUse", "s1", {{"review_key", "abc"}})},
      {"trace reason too long", h.event("PostToolUse", "s1", {{"_trace_reason", std::string(4096, 'r')}})},
      {"relative cwd", CodexJSON{{"hook_event_name", "Stop"}, {"session_id", "s1"}, {"cwd", "work"}}},
  };
  for (const auto& [name, payload] : refused) EXPECT_EQ(h.error("hook", payload), "Invalid hook metadata.") << name;
  ASSERT_EQ(longest.size(), 4095u);
  // Well-formed but outside the project, so it is accepted and ignored, unlike the errors above.
  EXPECT_EQ(h.ok("hook", h.event("Stop", "s1", {{"cwd", longest}})), noContext);
}

TEST_F(Hub, LeadSessionContextAndCapability) {
  EXPECT_EQ(h.main.last().message, std::string(CodexHub::waitingMessage));

  CodexJSON start = h.ok("hook", h.event("SessionStart", "s1", {{"model", "gpt-5"}}));
  std::string first = capabilityOf(start);
  // Two upper-case UUIDs joined without a separator, 72 characters in all.
  EXPECT_THAT(first, ::testing::MatchesRegex("([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}){2}"));
  // A session start has no turn yet, hence the empty turn and revision 0.
  EXPECT_EQ(start["context"], CodexJSON(expectedContext("s1", "", 0, first)));
  // The reply left after the snapshot was applied, notice cleared.
  EXPECT_EQ(h.main.last().message, std::nullopt);
  ASSERT_EQ(h.main.last().roots.size(), 1u);

  // Same turn and revision: same capability, and nothing new to publish.
  size_t applied = h.main.appliedCount();
  EXPECT_EQ(capabilityOf(h.ok("hook", h.event("SessionStart", "s1"))), first);
  EXPECT_EQ(h.main.appliedCount(), applied);

  // The first turn raises the revision from 0 to 1, and the capability given at session start is
  // replaced.
  CodexJSON prompt1 = h.prompt("s1", t1);
  std::string second = capabilityOf(prompt1);
  EXPECT_NE(second, first);
  EXPECT_EQ(prompt1["context"], CodexJSON(expectedContext("s1", t1, 1, second)));
  // The capability belongs to root, turn and revision together; a repeated prompt changes none of
  // them.
  EXPECT_EQ(capabilityOf(h.prompt("s1", t1)), second);  // a repeated prompt

  std::string third = capabilityOf(h.prompt("s1", t2));
  EXPECT_NE(third, second);
  EXPECT_EQ(root("s1").revision, 2);

  // A stale prompt that the state refused gets no context.
  EXPECT_EQ(h.prompt("s1", t0), noContext);
  EXPECT_EQ(root("s1").turnID, t2);
  // Other events never carry a context.
  EXPECT_EQ(h.ok("hook", h.event("Stop", "s1", {{"turn_id", t2}})), noContext);
  EXPECT_EQ(root("s1").phase, "Ready");
}

TEST_F(Hub, CapabilityCheckOfRootScopedOperations) {
  std::string old = capabilityOf(h.prompt("s1", t1));
  // Runs the check inside the hub and returns the text of what it throws, or "no error". The
  // payload is captured by value.
  auto authorize = [&](const CodexJSON& payload) {
    return h.inspect([payload](const CodexHub& hub) { return thrownMessage([&] { hub.authorize(payload); }); });
  };
  EXPECT_EQ(authorize(CodexJSON{{"root", "s1"}, {"capability", old}}), "no error");
  // The next turn gives the root a new capability, and the one valid a moment ago is refused from
  // then on.
  std::string current = capabilityOf(h.prompt("s1", t2));
  const std::string refusal(CodexHub::capabilityMessage);
  EXPECT_EQ(authorize(CodexJSON{{"root", "s1"}, {"capability", old}}), refusal);
  EXPECT_EQ(authorize(CodexJSON{{"root", "s1"}, {"capability", current}}), "no error");
  EXPECT_EQ(authorize(CodexJSON{{"root", "s1"}}), refusal);
  // A valid capability of s1 does not open another root.
  EXPECT_EQ(authorize(CodexJSON{{"root", "s2"}, {"capability", current}}), refusal);
  // The root is looked for before the capability is compared, so an empty one, or a payload that
  // is no object, gets its own message.
  EXPECT_EQ(authorize(CodexJSON{{"root", ""}, {"capability", current}}), "Missing root.");
  EXPECT_EQ(authorize(CodexJSON::array({"s1"})), "Missing root.");
}

TEST_F(Hub, EventsFromOutsideTheProjectChangeNothing) {
  fs::path outside = h.home.path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(fs::path(h.project()) / "sub");
  // A subfolder does not count as the project either; the working directory has to be the project
  // itself or one of its checkouts.
  for (const fs::path& cwd : {outside, fs::path(h.project()) / "sub"}) {
    EXPECT_EQ(h.ok("hook", h.event("UserPromptSubmit", "s1", {{"turn_id", t1}, {"cwd", cwd.string()}})), noContext);
  }
  EXPECT_TRUE(h.main.last().roots.empty());

  // A link to the project is the project; the root records the real path.
  fs::path alias = h.home.path() / "alias";
  fs::create_directory_symlink(h.project(), alias);
  EXPECT_NE(capabilityOf(h.ok("hook", h.event("UserPromptSubmit", "s1", {{"turn_id", t1}, {"cwd", alias.string()}}))),
            "");
  EXPECT_EQ(root("s1").workingDirectory, h.project());

  // The same session reporting from another checkout of the project is ignored.
  fs::create_directories(fs::path(h.project()) / ".git");
  makeWorktree(h.project(), h.home.path() / "wt");
  fs::path wt = h.home.path() / "wt";
  // s1 is bound to the directory of its first event. The turn would be new, yet it is dropped
  // because of the other directory.
  EXPECT_EQ(h.ok("hook", h.event("UserPromptSubmit", "s1", {{"turn_id", t2}, {"cwd", wt.string()}})), noContext);
  EXPECT_EQ(root("s1").turnID, t1);

  // A session of its own in that checkout belongs to the project.
  EXPECT_NE(capabilityOf(h.ok("hook", h.event("UserPromptSubmit", "s2", {{"turn_id", t1}, {"cwd", wt.string()}}))), "");
  // The two fields part here: the directory is the checkout, the project is the main folder it
  // belongs to.
  EXPECT_EQ(root("s2").workingDirectory, wt.string());
  EXPECT_EQ(root("s2").project, h.project());
}

TEST_F(Hub, ValidSourceWantsACanonicalDirectoryInTheProject) {
  fs::create_directory_symlink(h.project(), h.home.path() / "alias");
  fs::create_directories(fs::path(h.project()) / "sub");
  // Builds a bare root by hand, which allows directories that the hook path would have resolved or
  // turned down beforehand.
  auto valid = [&](const std::string& project, std::optional<std::string> directory) {
    CodexRoot root;
    root.id = "s1";
    root.project = project;
    root.workingDirectory = directory;
    return h.inspect([root](const CodexHub& hub) { return hub.validSource(root); });
  };
  // Without a directory of its own, a root is judged by its project.
  EXPECT_TRUE(valid(h.project(), std::nullopt));
  EXPECT_TRUE(valid(h.project(), h.project()));
  // The link and "sub/.." both lead to the project but are not its real path, so they fail. "sub"
  // is a real path but not the project.
  EXPECT_FALSE(valid(h.project(), (h.home.path() / "alias").string()));
  EXPECT_FALSE(valid(h.project(), h.project() + "/sub/.."));
  EXPECT_FALSE(valid(h.project(), h.project() + "/sub"));
  EXPECT_FALSE(valid(h.home.path().string(), h.project()));
}

TEST_F(Hub, ReplyLeavesOnlyAfterTheSnapshotIsAppliedWithoutBlockingTheHub) {
  // Held before the first request, so its publication gets stuck in the main-thread stub.
  h.main.hold();
  FrameClient first(h.home.bridge().socket());
  // Sent as a raw frame because h.ok() waits for the reply, which cannot come while the main
  // thread is held.
  first.send(request(h.server.token(), "hook", h.event("UserPromptSubmit", "s1", {{"turn_id", t1}})));
  ASSERT_TRUE(h.main.waitForWaiting(1));

  // The hub goes on serving while that publication waits.
  EXPECT_EQ(h.ok("manual_end", CodexJSON{{"request", "r"}, {"lease", "l"}}), CodexJSON::object());
  FrameClient second(h.home.bridge().socket());
  second.send(request(h.server.token(), "hook", h.event("UserPromptSubmit", "s2", {{"turn_id", t1}})));
  // Both publications are now queued; the number counts waiting ones, including the first.
  ASSERT_TRUE(h.main.waitForWaiting(2));

  pollfd p{first.fd(), POLLIN, 0};
  // poll() returns 0 when 200 ms pass without anything to read on the first client's socket.
  EXPECT_EQ(::poll(&p, 1, 200), 0);  // no reply before the main thread applied it
  // Read before the release, so that the two queued snapshots count as new.
  size_t applied = h.main.appliedCount();
  h.main.release();
  EXPECT_NE(capabilityOf(first.receive()["payload"]), "");
  EXPECT_NE(capabilityOf(second.receive()["payload"]), "");
  EXPECT_GE(h.main.appliedCount(), applied + 2);
  // Applied in the order they were built: the last one holds both roots.
  EXPECT_EQ(h.main.last().roots.size(), 2u);
}

TEST_F(Hub, AQuittingAppEndsAWaitingPublication) {
  h.main.hold();
  FrameClient client(h.home.bridge().socket());
  client.send(request(h.server.token(), "hook", h.event("SessionStart", "s1")));
  ASSERT_TRUE(h.main.waitForWaiting(1));
  // Nobody will apply the held snapshot any more. The wait has to end all the same, and the client
  // still gets its full reply with a capability.
  h.main.quit();
  CodexJSON reply = client.receive(5);
  EXPECT_EQ(reply["ok"], CodexJSON(true));
  EXPECT_NE(capabilityOf(reply["payload"]), "");
}

TEST_F(Hub, ManualReviewFromReadinessToDecision) {
  h.prompt("s1", t1);
  // Readiness names the first condition that fails: neither switch is on yet, and the session's
  // own is reported before the app's.
  EXPECT_EQ(h.ok("manual_ready", manual("s1", t1)), (CodexJSON{{"ready", false}, {"reason", "disabled"}}));
  h.hub.setManualReview("s1", true).get().wait();
  EXPECT_EQ(h.ok("manual_ready", manual("s1", t1)), (CodexJSON{{"ready", false}, {"reason", "unavailable"}}));
  // A request that cannot be reviewed is no error: "manual_begin" answers with an empty object,
  // which holds no lease.
  EXPECT_EQ(h.ok("manual_begin", manual("s1", t1)), CodexJSON::object());
  h.hub.setManualAvailable(true).get().wait();
  EXPECT_EQ(h.ok("manual_ready", manual("s1", t1)), (CodexJSON{{"ready", true}, {"reason", "ready"}}));

  // The lead's own hook records the review as well.
  h.ok("hook", h.event("PermissionRequest", "s1",
                       {{"turn_id", t1}, {"tool_name", "Bash"}, {"review_key", reviewKey('a')}, {"_trace_usable", true}}));
  EXPECT_EQ(h.main.last().mainReviews.size(), 1u);

  CodexJSON lease = h.ok("manual_begin", manual("s1", t1));
  const std::string id = *lease["request"].stringValue();
  // Polling takes both values: the request id is also shown in the snapshot, while the lease is
  // known from this reply.
  const CodexJSON poll{{"request", id}, {"lease", lease["lease"]}};
  ASSERT_EQ(h.main.last().mainApprovals.size(), 1u);
  EXPECT_EQ(h.main.last().mainApprovals[0].id, id);
  EXPECT_EQ(h.main.last().mainApprovals[0].details, "make -j");
  EXPECT_EQ(h.main.last().manualReviewRoots, std::set<std::string>{"s1"});

  EXPECT_EQ(h.ok("manual_poll", poll), (CodexJSON{{"status", "pending"}}));
  // 1.5 seconds since the last poll is within the 2 seconds of silence a lease allows, and polling
  // renews it.
  h.clock->advance(1.5);
  EXPECT_EQ(h.ok("manual_poll", poll), (CodexJSON{{"status", "pending"}}));
  // A wrong lease is turned away without touching the real one, which is still decided further
  // down.
  EXPECT_EQ(h.ok("manual_poll", CodexJSON{{"request", id}, {"lease", "guess"}}), (CodexJSON{{"status", "fallback"}}));

  // The decision is stored and marked as submitted; the approval stays in the snapshot until the
  // waiting client collects it by polling.
  h.hub.decideMain(id, true).get().wait();
  EXPECT_TRUE(h.main.last().mainApprovals[0].submitted);
  h.hub.decideMain(id, false).get().wait();  // the first decision stays
  // Collecting the decision uses up the request: approval and review vanish, and the same poll
  // afterwards gets "fallback".
  EXPECT_EQ(h.ok("manual_poll", poll), (CodexJSON{{"status", "decided"}, {"decision", "allow"}}));
  EXPECT_TRUE(h.main.last().mainApprovals.empty());
  EXPECT_TRUE(h.main.last().mainReviews.empty());  // the answered review is closed
  EXPECT_EQ(h.ok("manual_poll", poll), (CodexJSON{{"status", "fallback"}}));
  // Ending a request that is already gone succeeds, so a client may do it without knowing how the
  // request ended.
  EXPECT_EQ(h.ok("manual_end", poll), CodexJSON::object());
}

TEST_F(Hub, ManualLeasesLapseOrAreVoided) {
  h.prompt("s1", t1);
  enableManualReview("s1");
  // Reduces the reply to the two fields that a poll sends. Each part below starts a lease of its
  // own after the previous one has ended.
  auto begin = [&] {
    CodexJSON lease = h.ok("manual_begin", manual("s1", t1));
    return CodexJSON{{"request", lease["request"]}, {"lease", lease["lease"]}};
  };

  // Silent for more than 2 seconds.
  CodexJSON silent = begin();
  // 2.5 seconds without a poll is beyond the limit of 2, so the lease has lapsed by the time of
  // the poll.
  h.clock->advance(2.5);
  EXPECT_EQ(h.ok("manual_poll", silent), (CodexJSON{{"status", "fallback"}}));

  // The tool call went ahead in Codex.
  CodexJSON done = begin();
  // Matches the lease by turn and review key; a completed tool call leaves nothing to decide.
  h.ok("hook", h.event("PostToolUse", "s1",
                       {{"turn_id", t1}, {"tool_name", "Bash"}, {"review_key", reviewKey('a')}, {"_trace_usable", true}}));
  EXPECT_EQ(h.ok("manual_poll", done), (CodexJSON{{"status", "fallback"}}));

  // The island is no longer available.
  CodexJSON hidden = begin();
  // Withdraws the open approvals at once, before their clients poll again.
  h.hub.setManualAvailable(false).get().wait();
  EXPECT_TRUE(h.main.last().mainApprovals.empty());
  EXPECT_EQ(h.ok("manual_poll", hidden), (CodexJSON{{"status", "fallback"}}));
}

TEST_F(Hub, ManualPollClosesTheLeaseOfACheckoutThatLeftTheProject) {
  fs::create_directories(fs::path(h.project()) / ".git");
  fs::path wt = h.home.path() / "wt";
  makeWorktree(h.project(), wt);
  // The session itself has to work in the checkout, as the manual request below names the same
  // directory.
  h.ok("hook", h.event("UserPromptSubmit", "s1", {{"turn_id", t1}, {"cwd", wt.string()}}));
  enableManualReview("s1");
  CodexJSON lease = h.ok("manual_begin", manual("s1", t1, {{"cwd", wt.string()}}));
  ASSERT_TRUE(lease["request"].isString());
  CodexJSON poll{{"request", lease["request"]}, {"lease", lease["lease"]}};
  EXPECT_EQ(h.ok("manual_poll", poll), (CodexJSON{{"status", "pending"}}));

  // The checkout's own folder remains; what is gone is its registration in the project. The first
  // poll was still pending, so the membership is looked at again on each poll and not just when
  // the lease begins.
  fs::remove_all(fs::path(h.project()) / ".git" / "worktrees");  // the worktree was pruned
  EXPECT_EQ(h.ok("manual_poll", poll), (CodexJSON{{"status", "fallback"}}));
}

TEST_F(Hub, ManualRequestProjectChecks) {
  h.prompt("s1", t1);
  // 1 + 4096 = 4,097 bytes is refused, 1 + 4095 = 4,096 is accepted. The limit is one byte higher
  // than for hooks, which refuse 4,096.
  const std::string tooLong = "/" + std::string(4096, 'x');
  const std::string longest = "/" + std::string(4095, 'x');
  for (const char* op : {"manual_ready", "manual_begin"}) {
    EXPECT_EQ(h.error(op, CodexJSON{{"session_id", "s1"}}), "Missing cwd.") << op;
    // A payload that is no object is treated like one without a cwd.
    EXPECT_EQ(h.error(op, 7), "Missing cwd.") << op;
    EXPECT_EQ(h.error(op, manual("s1", t1, {{"cwd", "project"}})), "Invalid request project.") << op;
    EXPECT_EQ(h.error(op, manual("s1", t1, {{"cwd", tooLong}})), "Invalid request project.") << op;
  }
  // One answer for three cases: an overlong-looking but permitted path, a folder outside the
  // project, and a session the hub has no root for. "manual_begin" answers an outside folder with
  // an empty object.
  const CodexJSON outsideProject{{"ready", false}, {"reason", "project"}};
  EXPECT_EQ(h.ok("manual_ready", manual("s1", t1, {{"cwd", longest}})), outsideProject);
  EXPECT_EQ(h.ok("manual_ready", manual("s1", t1, {{"cwd", h.home.path().string()}})), outsideProject);
  EXPECT_EQ(h.ok("manual_ready", manual("nobody", t1)), outsideProject);
  EXPECT_EQ(h.ok("manual_begin", manual("s1", t1, {{"cwd", h.home.path().string()}})), CodexJSON::object());

  // The request is checked before the lease, so an empty payload names the request. An empty
  // string counts as missing.
  EXPECT_EQ(h.error("manual_poll", CodexJSON::object()), "Missing request.");
  EXPECT_EQ(h.error("manual_poll", CodexJSON{{"request", "r"}, {"lease", ""}}), "Missing lease.");
  EXPECT_EQ(h.error("manual_end", CodexJSON{{"lease", "l"}}), "Missing request.");
}

TEST_F(Hub, HookTracesFollowTheLeadsPermissionEvents) {
  h.prompt("s1", t1);
  auto permission = [&](CodexJSON::Object extra) {
    // emplace leaves existing keys alone, so a caller's own turn or review key wins over these
    // defaults.
    extra.emplace("turn_id", t1);
    extra.emplace("tool_name", "Bash");
    extra.emplace("review_key", reviewKey('b'));
    return h.ok("hook", h.event("PermissionRequest", "s1", extra));
  };
  // Without the mark it is not traced, though still recorded as a review.
  EXPECT_EQ(permission({{"review_key", reviewKey('c')}}), noContext);
  // Traced but unusable: it raises the event count and is listed under "dropped" by its reason,
  // "tool".
  permission({{"_trace_usable", false}, {"_trace_reason", "tool"}});
  permission({{"_trace_usable", true}, {"agent_id", "subagent-1"}});
  permission({{"_trace_usable", true}, {"turn_id", t0}});  // another turn: not traced
  // Without a review key it can close no review, but it counts as a completion in the trace.
  h.ok("hook", h.event("PostToolUse", "s1", {{"turn_id", t1}, {"_trace_usable", true}}));
  // An unusable request, or a subagent's, is only traced.
  ASSERT_EQ(h.main.last().mainReviews.size(), 1u);
  EXPECT_EQ(h.main.last().mainReviews[0].key, reviewKey('c'));

  // The readiness answer is noted in the trace as "manualStatus". No switch was turned on in this
  // test, hence "disabled" below.
  h.ok("manual_ready", manual("s1", t1));
  CodexJSON traces = h.inspect([](const CodexHub& hub) { return hub.hookTraces().json("s1"); });
  ASSERT_EQ(traces.arrayValue()->size(), 1u);
  CodexJSON trace = (*traces.arrayValue())[0];
  EXPECT_EQ(trace["turn"], CodexJSON(t1));
  // The two are the unusable request and the subagent's; the unmarked one and the one of turn t0
  // were not traced. Of the two, the subagent's was usable, which gives 1 in the next count.
  EXPECT_EQ(trace["permissionEvents"], CodexJSON(2));
  EXPECT_EQ(trace["usablePermissionEvents"], CodexJSON(1));
  EXPECT_EQ(trace["completionEvents"], CodexJSON(1));
  EXPECT_EQ(trace["dropped"], (CodexJSON{{"tool", 1}}));
  // The clock was not advanced in this test, so the time of the last event equals the present.
  EXPECT_EQ(trace["lastReceived"], CodexJSON(h.clock->now().unixSeconds()));
  EXPECT_EQ(trace["manualStatus"], CodexJSON("disabled"));
}

TEST_F(Hub, SetProjectStartsOver) {
  h.prompt("s1", t1);
  enableManualReview("s1");
  fs::path other = h.home.path() / "other";
  fs::create_directories(other);
  // Changing the project drops the roots, the review switches and the capabilities together. A
  // capability that outlived its root would otherwise still be on record for the new project.
  h.hub.setProject(other.string()).get().wait();
  EXPECT_EQ(h.main.last().connectedProject, other.string());
  EXPECT_EQ(h.main.last().message, std::string(CodexHub::newHooksMessage));
  EXPECT_TRUE(h.main.last().roots.empty());
  EXPECT_TRUE(h.main.last().manualReviewRoots.empty());
  EXPECT_TRUE(h.inspect([](const CodexHub& hub) { return hub.capabilities().empty(); }));

  // Disconnecting has a message of its own, and from then on requests are refused as they are for
  // a hub that had no project from the start.
  h.hub.setProject(std::nullopt).get().wait();
  EXPECT_EQ(h.main.last().message, std::string(CodexHub::notConnectedMessage));
  EXPECT_EQ(h.error("hook", h.event("SessionStart", "s1")), "Connect Tovik to a project first.");
}

TEST_F(Hub, WhatIsKeptPerRootGoesWithTheRoot) {
  // Many sessions of many turns: only the kept roots leave anything behind.
  uint64_t clock = 1'700'000'100'000;
  // 60 sessions of three turns make 180 prompts, with the clock ending at 1'700'000'100'180.
  for (int s = 0; s < 60; ++s) {
    for (int t = 0; t < 3; ++t) h.prompt("sess-" + std::to_string(s), turnAt(++clock));
  }
  const std::string last = "sess-59";
  // 200 further turns of one root, up to 1'700'000'100'380, overfill its list of seen turns.
  for (int t = 0; t < 200; ++t) h.prompt(last, turnAt(++clock));
  // The side tables are measured against the roots still kept, so an entry left behind by a
  // dropped root would show as a larger size. at() also requires the latest session to be among
  // those kept.
  h.inspect([&](const CodexHub& hub) {
    const CodexState& state = hub.state();
    EXPECT_LE(state.roots.size(), CodexState::keptRoots);
    EXPECT_LE(hub.capabilities().size(), state.roots.size());
    EXPECT_LE(state.seenTurns.size(), state.roots.size());
    EXPECT_LE(state.seenTurns.at(last).size(), CodexState::maxSeenTurnsPerRoot);
    return 0;
  });
  // A turn no longer in the list is still refused by its time, and the
  // current one repeated is not a new turn.
  const int64_t revision = root(last).revision;
  // This is the 20th of the 200 turns, 180 behind the current one.
  EXPECT_EQ(h.prompt(last, turnAt(1'700'000'100'200)), noContext);
  h.prompt(last, turnAt(clock));
  EXPECT_EQ(root(last).revision, revision);
}
