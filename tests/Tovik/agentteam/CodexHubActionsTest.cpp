// The hub's changes that the coordinator asks for, over the real socket:
// quitting keeps the project and the roots chosen for manual review,
// disconnecting forgets both, the watchdog's lease expiry, and cancellations
// and decisions that name nothing change nothing.

#include <gtest/gtest.h>

#include "CodexHub.h"
#include "HubTestSupport.h"

using namespace bridgetest;

namespace {

// The constructor's prompt, the worker reservations and the review requests all name this same
// turn.
const std::string t1 = turnAt(1'700'000'001'000);

// Each test starts with root s1 prompted, chosen for manual review, and manual review available.
// Hub calls are waited on before h.main.last() is read, so that the snapshot examined reflects the
// finished call.
class HubActions : public ::testing::Test {
 protected:
  HubActions() {
    // The reply to the prompt supplies the capability that startedWorker hands back when it
    // reserves a worker.
    capability = *h.prompt("s1", t1)["capability"].stringValue();
    h.hub.setManualReview("s1", true).get().wait();
    h.hub.setManualAvailable(true).get().wait();
  }

  // A worker of the lead session, started by its runtime.
  std::string startedWorker() {
    const CodexJSON reply = h.ok("reserve", CodexJSON{{"root", "s1"},
                                                      {"capability", capability},
                                                      {"turn", t1},
                                                      {"revision", 1},
                                                      {"readOnly", false},
                                                      {"role", "Tester"},
                                                      {"assignment", "Run the tests."}});
    const std::string id = *reply["worker"].stringValue();
    // Reserving only yields an id; the worker's own control call is what gets the start answer.
    // The phase is still queued afterwards, as the lease test shows.
    EXPECT_EQ(h.ok("control", CodexJSON{{"worker", id}})["start"], CodexJSON(true));
    return id;
  }

  // Looks in the latest applied snapshot. An unknown id fails the test through ADD_FAILURE; the
  // returned phase merely lets it run on.
  CodexWorkerPhase phaseOf(const std::string& id) {
    for (const CodexWorker& w : h.main.last().workers)
      if (w.id == id) return w.phase;
    ADD_FAILURE() << "no worker " << id;
    return CodexWorkerPhase::failed;
  }

  CodexJSON manual() {
    return CodexJSON{{"cwd", h.project()},   {"session_id", "s1"},         {"turn_id", t1},
                     {"tool_name", "Bash"},  {"review_key", reviewKey('a')}, {"review_details", "make -j"},
                     {"permission_mode", "default"}};
  }

  HubHarness h;
  std::string capability;
};

TEST_F(HubActions, QuittingDisconnectsTheRootsButKeepsTheProjectAndTheReviewChoice) {
  // Puts an approval in place first, so that the empty list after quitting proves a removal.
  h.ok("manual_begin", manual());
  ASSERT_EQ(h.main.last().mainApprovals.size(), 1u);

  h.hub.shutDown().get().wait();
  const CodexSnapshot s = h.main.last();
  EXPECT_EQ(s.connectedProject, h.project());
  ASSERT_EQ(s.roots.size(), 1u);
  EXPECT_EQ(s.roots[0].phase, CodexRootPhase::disconnected);
  EXPECT_TRUE(s.mainApprovals.empty());  // leases dropped
  EXPECT_EQ(s.manualReviewRoots, std::set<std::string>{"s1"});
  // Availability, switched on by the constructor, ends with quitting, while the choice of s1 above
  // outlasts it.
  EXPECT_FALSE(h.inspect([](const CodexHub& hub) { return hub.manualReviews().available; }));
}

TEST_F(HubActions, DisconnectingForgetsTheProjectAndEveryReviewChoice) {
  h.hub.disconnect().get().wait();
  const CodexSnapshot s = h.main.last();
  EXPECT_EQ(s.connectedProject, std::nullopt);
  ASSERT_EQ(s.roots.size(), 1u);
  EXPECT_EQ(s.roots[0].phase, CodexRootPhase::disconnected);
  EXPECT_TRUE(s.manualReviewRoots.empty());
  // The root is still listed as disconnected, but without a project a new session's hook is
  // refused.
  EXPECT_EQ(h.error("hook", h.event("SessionStart", "s1")), CodexHub::noProjectMessage);
}

TEST_F(HubActions, LeaseExpiryDropsALeadSessionReviewAfterFiveMinutes) {
  // Sent through the plain hook, the request lands in mainReviews, not in mainApprovals as
  // manual_begin does.
  h.ok("hook", h.event("PermissionRequest", "s1",
                       {{"turn_id", t1}, {"tool_name", "Bash"}, {"review_key", reviewKey('a')}}));
  ASSERT_EQ(h.main.last().mainReviews.size(), 1u);
  // The clock moves only by hand and expiry runs only when called. The checks fall at 299 and 301
  // seconds, either side of the 300 second limit.
  h.clock->advance(299);
  h.hub.expireLeases().get().wait();
  EXPECT_EQ(h.main.last().mainReviews.size(), 1u);
  h.clock->advance(2);
  h.hub.expireLeases().get().wait();
  EXPECT_TRUE(h.main.last().mainReviews.empty());
}

TEST_F(HubActions, LeaseExpiryDisconnectsAWorkerSilentForFifteenSeconds) {
  const std::string worker = startedWorker();
  // Checked at 14 and then 16 seconds of silence. The first expiry pass must not count as a sign
  // of life, or the second would find only 2 seconds.
  h.clock->advance(14);
  h.hub.expireLeases().get().wait();
  EXPECT_EQ(phaseOf(worker), CodexWorkerPhase::queued);
  h.clock->advance(2);
  h.hub.expireLeases().get().wait();
  EXPECT_EQ(phaseOf(worker), CodexWorkerPhase::disconnected);
}

TEST_F(HubActions, TheUserCancelsOneWorkerOrAllOfALeadTasksWorkers) {
  const std::string one = startedWorker();
  const std::string two = startedWorker();
  h.hub.cancel("s1", one).get().wait();
  EXPECT_EQ(phaseOf(one), CodexWorkerPhase::cancelled);
  EXPECT_TRUE(isActive(phaseOf(two)));
  // Without a worker id the cancellation covers the root's workers, here reaching the one that the
  // first call spared.
  h.hub.cancel("s1", std::nullopt).get().wait();
  EXPECT_EQ(phaseOf(two), CodexWorkerPhase::cancelled);
}

TEST_F(HubActions, QuittingCancelsTheWorkersStillRunning) {
  const std::string worker = startedWorker();
  h.hub.shutDown().get().wait();
  // Asks only that the worker is no longer active, leaving open which final phase it reached.
  EXPECT_FALSE(isActive(phaseOf(worker)));
}

TEST_F(HubActions, CancellationsAndDecisionsThatNameNothingChangeNothing) {
  // Taken after the fixture's own changes, so an equal count later means that none of the three
  // calls led to another applied snapshot.
  const size_t applied = h.main.appliedCount();
  h.hub.cancel("no-such-root", std::nullopt).get().wait();
  h.hub.cancel("s1", std::string("no-such-worker")).get().wait();
  h.hub.decide("no-such-worker", "A1", true).get().wait();
  EXPECT_EQ(h.main.appliedCount(), applied);
  // Looks inside the hub itself, since a decision stored for an unknown worker need not show in
  // the count above.
  EXPECT_TRUE(h.inspect([](const CodexHub& hub) { return hub.state().decisions.empty(); }));
}

}  // namespace
