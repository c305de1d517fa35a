/*
 * Checks how a tool call of a lead session waits for the user's decision. A request that passes
 * the readiness checks opens a lease with an id and a secret; the caller then polls with both
 * until it gets the decision or "fallback". Time and the snapshot of roots are passed in as
 * arguments, so the tests move a plain number and edit the snapshot instead of waiting. Polling
 * changes state: it renews the heartbeat, collects a decision and drops leases that no longer
 * hold.
 */
#include "CodexManualReviewQueue.h"

#include <gtest/gtest.h>

#include <functional>

#include "CodexRoot.h"

namespace {

const std::string project = "/work/project";

// Sets just what readiness looks at: a root of the connected project, on a known turn, in the
// working phase. Tests spoil one of these at a time.
CodexRoot workingRoot(const std::string& id, const std::string& turn = "turn-1") {
  CodexRoot root;
  root.id = id;
  root.project = project;
  root.turnID = turn;
  root.revision = 1;
  root.phase = std::string(CodexRootPhase::working);
  return root;
}

// A complete, acceptable request. The text "<remove>" as a value deletes the key, so that a
// missing field and a null one can be tested apart.
CodexJSON requestFor(const std::string& root, CodexJSON::Object changes = {}) {
  CodexJSON::Object payload{
      {"cwd", project},
      {"session_id", root},
      {"turn_id", "turn-1"},
      {"permission_mode", "default"},
      {"tool_name", "Bash"},
      {"review_key", std::string(64, 'a')},
      {"review_details", "rm -rf build"},
  };
  for (auto& [key, value] : changes) {
    if (value == CodexJSON("<remove>")) {
      payload.erase(key);
    } else {
      payload[key] = value;
    }
  }
  return CodexJSON(std::move(payload));
}

class ManualReviewQueue : public ::testing::Test {
 protected:
  CodexSnapshot snapshot;
  CodexManualReviewQueue queue;
  // Seconds on the queue's clock, moved by hand. It is separate from createdAt, which serves the
  // ordering of pending reviews and not their expiry.
  double now = 500;

  // Assigns every value anew instead of adding to it, because the test of endings calls it again
  // for each case.
  void SetUp() override {
    snapshot.connectedProject = project;
    snapshot.roots = {workingRoot("root-a")};
    queue.available = true;
    queue.setEnabled("root-a", true, snapshot);
  }

  // The request id of a new lease, or "" when none opened.
  std::string open(const CodexJSON& payload, CodexDate createdAt = CodexDate{100}) {
    // An empty optional means that the request was refused; that is turned into "" so tests can
    // compare plain ids.
    auto reply = queue.begin(payload, snapshot, now, createdAt);
    return reply ? *(*reply)["request"].stringValue() : "";
  }
  // Throws once the lease is gone, so tests fetch the secret before they do anything that may end
  // it.
  std::string leaseOf(const std::string& id) { return queue.leases.at(id).secret; }
  std::string status(const std::string& id, const std::string& lease) {
    return *queue.poll(id, lease, snapshot, now)["status"].stringValue();
  }
};

}  // namespace

TEST_F(ManualReviewQueue, ReadinessWordsInTheirOrder) {
  const std::vector<std::pair<CodexJSON, std::string>> cases = {
      {requestFor("root-a"), "ready"},
      {requestFor("root-a", {{"cwd", "/elsewhere"}}), "project"},
      {requestFor("root-a", {{"cwd", "<remove>"}}), "project"},
      {requestFor("nobody"), "root"},
      {requestFor("root-a", {{"turn_id", "turn-0"}}), "turn"},
      {requestFor("root-a", {{"agent_id", ""}}), "agent"},
      {requestFor("root-a", {{"agent_id", false}}), "agent"},
      {requestFor("root-a", {{"agent_id", nullptr}}), "ready"},
      {requestFor("root-a", {{"permission_mode", "<remove>"}}), "mode"},
      {requestFor("root-a", {{"permission_mode", "bypassPermissions"}}), "mode"},
      {requestFor("root-a", {{"permission_mode", "acceptEdits"}}), "ready"},
      {CodexJSON::array({}), "project"},
  };
  for (const auto& [payload, word] : cases) EXPECT_EQ(queue.readiness(payload, snapshot), word) << payload.encode();

  snapshot.roots[0].phase = std::string(CodexRootPhase::ready);
  EXPECT_EQ(queue.readiness(requestFor("root-a"), snapshot), "root");
  snapshot.roots[0].phase = std::string(CodexRootPhase::working);

  queue.available = false;
  EXPECT_EQ(queue.readiness(requestFor("root-a"), snapshot), "unavailable");
  queue.available = true;
  queue.setEnabled("root-a", false, snapshot);
  EXPECT_EQ(queue.readiness(requestFor("root-a"), snapshot), "disabled");

  CodexSnapshot noProject = snapshot;
  noProject.connectedProject.reset();
  // The switch of root-a is still off from the step before, so "project" and not "disabled" shows
  // that the project is checked ahead of the switch.
  EXPECT_EQ(queue.readiness(requestFor("root-a"), noProject), "project");
}

TEST_F(ManualReviewQueue, BusyWithEightOpenLeasesOfAnyRoot) {
  for (int i = 0; i < 8; ++i) {
    std::string root = "other-" + std::to_string(i);
    snapshot.roots.push_back(workingRoot(root));
    queue.setEnabled(root, true, snapshot);
    // Each lease belongs to a root of its own, and root-a has none. That it is refused below shows
    // that the limit of eight is shared by all roots.
    ASSERT_NE(open(requestFor(root)), "");
  }
  // A decision not yet delivered still counts.
  ASSERT_TRUE(queue.decide(queue.pending()[0].id, true));
  EXPECT_EQ(queue.readiness(requestFor("root-a"), snapshot), "busy");
  EXPECT_EQ(open(requestFor("root-a")), "");
}

TEST_F(ManualReviewQueue, BeginChecksWhatTheReviewNeeds) {
  const std::vector<std::pair<const char*, CodexJSON::Object>> refused = {
      {"key of 63", {{"review_key", std::string(63, 'a')}}},
      {"key of 65", {{"review_key", std::string(65, 'a')}}},
      {"tool of 129 bytes", {{"tool_name", std::string(129, 't')}}},
      {"empty tool", {{"tool_name", ""}}},
      {"no tool", {{"tool_name", "<remove>"}}},
      {"blank details", {{"review_details", " \n\t "}}},
      {"details of 12,001 bytes", {{"review_details", std::string(12001, 'd')}}},
      {"not ready", {{"permission_mode", "plan"}}},
  };
  for (const auto& [name, change] : refused) EXPECT_EQ(open(requestFor("root-a", change)), "") << name;
  EXPECT_TRUE(queue.leases.empty());

  // One space, 11,998 letters and a newline make exactly 12,000 bytes. The surrounding whitespace
  // counts and is kept in the stored request.
  std::string details = " " + std::string(11998, 'd') + "\n";
  std::string id = open(requestFor("root-a", {{"review_details", details}, {"tool_name", std::string(128, 't')}}),
                        CodexDate{321});
  ASSERT_NE(id, "");
  const auto& lease = queue.leases.at(id);
  EXPECT_EQ(lease.request, (CodexMainApproval{id, "root-a", "turn-1", std::string(128, 't'), std::string(64, 'a'),
                                              details, CodexDate{321}, false}));
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(lease.secret.size(), 72u);
  // With now at 500 the deadline is 800. The heartbeat starts at 500 too, so the caller has to
  // poll soon after opening.
  EXPECT_EQ(lease.deadline, now + 300);
  EXPECT_EQ(lease.heartbeat, now);
}

TEST_F(ManualReviewQueue, HeartbeatAndDeadline) {
  std::string id = open(requestFor("root-a"));
  std::string lease = leaseOf(id);
  // A wrong secret gets "fallback" but does not end the lease: the right one still finds it
  // pending two seconds later.
  EXPECT_EQ(status(id, "wrong lease"), "fallback");
  now += 2.0;  // exactly 2 seconds of silence still holds
  EXPECT_EQ(status(id, lease), "pending");
  // The poll at 502 renewed the heartbeat, so the silence is counted from there. At 504.001 it is
  // 2.001 seconds, and the lease is dropped.
  now += 2.001;
  EXPECT_EQ(status(id, lease), "fallback");

  id = open(requestFor("root-a"));
  lease = leaseOf(id);
  // Steps of 1.5 seconds stay within the two seconds of allowed silence. The last one falls 298.5
  // seconds after opening, so the jump to 300 leaves a gap of 1.5 and only the deadline can end
  // the lease.
  for (double t = 1.5; t < 300; t += 1.5) {
    now += 1.5;
    if (now >= queue.leases.at(id).deadline) break;
    ASSERT_EQ(status(id, lease), "pending");
  }
  now = queue.leases.at(id).deadline;  // dropped when now equals the deadline
  EXPECT_EQ(status(id, lease), "fallback");
}

TEST_F(ManualReviewQueue, DecisionIsDeliveredOnceAndKeepsTheFirstAnswer) {
  std::string id = open(requestFor("root-a"));
  std::string lease = leaseOf(id);
  EXPECT_TRUE(queue.decide(id, false));
  EXPECT_FALSE(queue.decide(id, true));
  EXPECT_TRUE(queue.pending()[0].submitted);
  // False is delivered as "deny". This poll also removes the lease, so a repeated poll falls back
  // and a later decision finds nothing to answer.
  EXPECT_EQ(queue.poll(id, lease, snapshot, now), (CodexJSON{{"status", "decided"}, {"decision", "deny"}}));
  EXPECT_EQ(status(id, lease), "fallback");
  EXPECT_FALSE(queue.decide(id, true));
}

TEST_F(ManualReviewQueue, LeasesEndWithTheirRootTurnSwitchOrAvailability) {
  using End = std::function<void(const std::string& id, const std::string& lease)>;
  // The first four endings only change the snapshot, without telling the queue. It notices at the
  // next poll, which status() makes.
  const std::vector<std::pair<const char*, End>> endings = {
      {"new turn", [&](auto&, auto&) { snapshot.roots[0].turnID = "turn-2"; }},
      {"root stopped working", [&](auto&, auto&) { snapshot.roots[0].phase = std::string(CodexRootPhase::ready); }},
      {"root gone", [&](auto&, auto&) { snapshot.roots.clear(); }},
      {"project changed", [&](auto&, auto&) { snapshot.connectedProject = "/other"; }},
      {"switched off", [&](auto&, auto&) { queue.setEnabled("root-a", false, snapshot); }},
      {"unavailable", [&](auto&, auto&) { queue.setAvailable(false); }},
      {"ended", [&](auto& id, auto& lease) { queue.end(id, lease); }},
  };
  for (const auto& [name, end] : endings) {
    SetUp();
    std::string id = open(requestFor("root-a"));
    ASSERT_NE(id, "") << name;
    ASSERT_TRUE(queue.decide(id, true));  // a decision made just before is lost too
    std::string lease = leaseOf(id);
    queue.end(id, "not the lease");  // changes nothing
    end(id, lease);
    EXPECT_EQ(status(id, lease), "fallback") << name;
    EXPECT_TRUE(queue.pending().empty()) << name;
    // Starts the next case with an empty queue, so no lease or switch is carried over; SetUp then
    // restores the snapshot and the switch.
    queue = CodexManualReviewQueue();
  }
}

TEST_F(ManualReviewQueue, SwitchesOnlyLiveRootsOfTheProject) {
  CodexRoot disconnected = workingRoot("root-d");
  disconnected.phase = std::string(CodexRootPhase::disconnected);
  CodexRoot foreign = workingRoot("root-f");
  foreign.project = "/other";
  snapshot.roots.push_back(disconnected);
  snapshot.roots.push_back(foreign);
  for (const char* root : {"root-d", "root-f", "unknown"}) queue.setEnabled(root, true, snapshot);
  // The requests for a disconnected root, a root of another project and an unknown one are ignored
  // without an error.
  EXPECT_EQ(queue.enabledRoots, std::set<std::string>{"root-a"});

  // A root that leaves the project loses its switch at the next reconcile.
  snapshot.roots[0].project = "/other";
  queue.reconcile(snapshot, now);
  EXPECT_TRUE(queue.enabledRoots.empty());
}

// A finished call makes its review pointless. Tool and key must both match, and the key may equal
// either of the two that complete() is given.
TEST_F(ManualReviewQueue, CompletedToolCallVoidsItsReview) {
  std::string id = open(requestFor("root-a"));
  queue.complete("root-a", "turn-1", "Edit", std::string(64, 'a'), std::nullopt);
  EXPECT_EQ(queue.leases.size(), 1u);  // another tool
  queue.complete("root-a", "turn-1", "Bash", std::string(64, 'b'), std::nullopt);
  EXPECT_EQ(queue.leases.size(), 1u);  // another key
  queue.complete("root-a", "turn-1", "Bash", std::string(64, 'b'), std::string(64, 'a'));
  EXPECT_TRUE(queue.leases.empty());  // the second key matches

  open(requestFor("root-a"));
  queue.complete("root-a", "turn-1", "Bash", std::string(64, 'a'), std::nullopt);
  EXPECT_TRUE(queue.leases.empty());
}

TEST_F(ManualReviewQueue, PendingIsOrderedByTimeThenId) {
  std::string late = open(requestFor("root-a"), CodexDate{200});
  std::string first = open(requestFor("root-a"), CodexDate{100});
  std::string second = open(requestFor("root-a"), CodexDate{100});
  // Ids are not known in advance, so the expected order of the two with equal times is worked out
  // here. The latest was opened first, so plain insertion order would fail.
  if (second < first) std::swap(first, second);
  auto pending = queue.pending();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0].id, first);
  EXPECT_EQ(pending[1].id, second);
  EXPECT_EQ(pending[2].id, late);
}
