/*
 * Runs CodexManualReview against a scripted peer that plays the app, and checks both the printed
 * JSON and the order of bridge operations. A run asks manual_ready, opens the review with
 * manual_begin, repeats manual_poll with the returned handle and closes with manual_end; the tests
 * vary these answers. Each case has its own TestHome and peer, so the log of operations starts
 * empty and can be compared whole.
 */
#include "CodexManualReview.h"

#include <gtest/gtest.h>

#include <thread>

#include "CodexBridgeError.h"
#include "CodexHook.h"
#include "MonotonicClock.h"
#include "ScriptedBridgePeer.h"

namespace {

using Reply = ScriptedBridgePeer::Reply;
using Request = ScriptedBridgePeer::Request;

const char* reviewID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// The raw event goes through CodexHook, so the tests send what the hook itself would build. The
// result is dereferenced at once, so this event must stay one that the hook accepts.
CodexJSON manualRequest() {
  return *CodexHook::manualRequest(CodexJSON::decode(R"({
    "hook_event_name": "PermissionRequest", "session_id": "sess-1", "cwd": "/work",
    "turn_id": "turn-1", "tool_name": "Bash", "tool_input": {"command": "make"},
    "tool_use_id": "call_1", "permission_mode": "default"})"),
                                   false);
}

// The app's side of one review: ready, a handle, then the poll answers in
// turn (the last one repeats).
struct ReviewApp {
  Reply ready = Reply::ok(CodexJSON{{"ready", true}, {"reason", "ready"}, {"project", "/work"}});
  Reply begin = Reply::ok(CodexJSON{{"request", reviewID}, {"lease", "lease-1"}});
  std::vector<Reply> polls{Reply::ok(CodexJSON{{"status", "pending"}})};

  // The lambda holds a copy of this struct, so the replies must be set before script() is called.
  // The counter sits behind a shared_ptr so that copies of the lambda share one position.
  ScriptedBridgePeer::Script script() {
    auto pollCount = std::make_shared<size_t>(0);
    return [*this, pollCount](const Request& r) {
      if (r.operation == "manual_ready") return ready;
      if (r.operation == "manual_begin") return begin;
      // The index stops at the last element: three answers are used as 0, 1, 2, 2 and so on. polls
      // must hold at least one answer, since size() - 1 wraps around on an empty vector.
      if (r.operation == "manual_poll") return polls[std::min((*pollCount)++, polls.size() - 1)];
      return Reply::ok();
    };
  }
};

Reply pending() { return Reply::ok(CodexJSON{{"status", "pending"}}); }
Reply decided(CodexJSON decision) { return Reply::ok(CodexJSON{{"status", "decided"}, {"decision", decision}}); }

std::vector<std::string> sequence(std::initializer_list<const char*> head, size_t polls, bool end = true) {
  std::vector<std::string> out(head.begin(), head.end());
  out.insert(out.end(), polls, "manual_poll");
  if (end) out.push_back("manual_end");
  return out;
}

}  // namespace

TEST(CodexManualReview, TheUsersDecisionIsPrintedAndTheReviewClosed) {
  struct Case {
    CodexJSON decision;
    std::string output;
  };
  // Only allow and deny produce hook output; a postponed or null decision prints {}, so Codex asks
  // by itself.
  const Case cases[] = {
      {"allow", CodexHook::manualOutput("allow").encode()},
      {"deny", CodexHook::manualOutput("deny").encode()},
      {"later", "{}"},
      {nullptr, "{}"},
  };
  for (const Case& c : cases) {
    TestHome home;
    ReviewApp app;
    app.polls = {pending(), pending(), decided(c.decision)};
    ScriptedBridgePeer peer(home, app.script());
    double start = MonotonicClock::now();
    CodexJSON output = CodexManualReview().run(CodexBridgeClient(home.paths()), manualRequest());
    EXPECT_GE(MonotonicClock::now() - start, 0.5) << "two pauses of a quarter second";
    EXPECT_EQ(output.encode(), c.output);
    // ASSERT, because the checks below index the log: two opening calls, three polls and the end
    // make six entries, of which 2 to 5 carry the handle.
    ASSERT_EQ(peer.operations(), sequence({"manual_ready", "manual_begin"}, 3));

    // Readiness is asked without the review text; the review gets all of it;
    // polls and the end carry the handle.
    std::vector<Request> requests = peer.requests();
    CodexJSON withoutDetails = manualRequest();
    withoutDetails.objectValue()->erase("review_details");
    EXPECT_EQ(requests[0].payload, withoutDetails);
    EXPECT_EQ(requests[1].payload, manualRequest());
    CodexJSON handle{{"request", reviewID}, {"lease", "lease-1"}};
    for (size_t i = 2; i < requests.size(); ++i) EXPECT_EQ(requests[i].payload, handle);
  }
}

TEST(CodexManualReview, NothingIsOpenedUnlessTheAppIsReady) {
  // Ready must be the boolean true: the string "true" and an answer without the field count as not
  // ready.
  const Reply cases[] = {
      Reply::ok(CodexJSON{{"ready", false}, {"reason", "disabled"}}),
      Reply::ok(CodexJSON{{"ready", "true"}}),
      Reply::ok(),
  };
  for (const Reply& ready : cases) {
    TestHome home;
    ReviewApp app;
    app.ready = ready;
    ScriptedBridgePeer peer(home, app.script());
    EXPECT_EQ(CodexManualReview().run(CodexBridgeClient(home.paths()), manualRequest()).encode(), "{}");
    EXPECT_EQ(peer.operations(), std::vector<std::string>{"manual_ready"});
  }
  // A refusal is a failure of its own, which the hook turns into {}.
  TestHome home;
  ReviewApp app;
  app.ready = Reply::error("Invalid request project.");
  ScriptedBridgePeer peer(home, app.script());
  EXPECT_THROW(CodexManualReview().run(CodexBridgeClient(home.paths()), manualRequest()), CodexBridgeError);
}

TEST(CodexManualReview, AMalformedHandleIsNeitherPolledNorEnded) {
  struct Case {
    CodexJSON reply;
    bool polled;
  };
  // The request must be a UUID with its hyphens and the lease a string of at most 256 bytes. Any
  // other handle gets no manual_end either, as there is nothing valid to send.
  const Case cases[] = {
      {CodexJSON::object(), false},
      {CodexJSON{{"request", "not-a-uuid"}, {"lease", "l"}}, false},
      {CodexJSON{{"request", "6F9619FF8B86D011B42D00C04FC964FF"}, {"lease", "l"}}, false},
      {CodexJSON{{"request", reviewID}, {"lease", std::string(257, 'l')}}, false},
      {CodexJSON{{"request", reviewID}, {"lease", 7}}, false},
      {CodexJSON{{"request", reviewID}, {"lease", std::string(256, 'l')}}, true},
  };
  for (const Case& c : cases) {
    TestHome home;
    ReviewApp app;
    app.begin = Reply::ok(c.reply);
    app.polls = {Reply::ok(CodexJSON{{"status", "fallback"}})};
    ScriptedBridgePeer peer(home, app.script());
    EXPECT_EQ(CodexManualReview().run(CodexBridgeClient(home.paths()), manualRequest()).encode(), "{}");
    std::vector<std::string> expected = sequence({"manual_ready", "manual_begin"}, c.polled ? 1 : 0, c.polled);
    EXPECT_EQ(peer.operations(), expected) << c.reply.encode();
  }
}

TEST(CodexManualReview, EveryWayOutAfterOpeningEndsTheReview) {
  {  // The app no longer holds the review: Codex asks itself.
    TestHome home;
    ReviewApp app;
    app.polls = {pending(), Reply::ok(CodexJSON{{"status", "fallback"}})};
    ScriptedBridgePeer peer(home, app.script());
    EXPECT_EQ(CodexManualReview().run(CodexBridgeClient(home.paths()), manualRequest()).encode(), "{}");
    EXPECT_EQ(peer.operations(), sequence({"manual_ready", "manual_begin"}, 2));
  }
  {  // A failed poll ends the review and fails.
    TestHome home;
    ReviewApp app;
    app.polls = {pending(), Reply::error("Bridge request rejected.")};
    ScriptedBridgePeer peer(home, app.script());
    // Not EXPECT_THROW, because the message matters too: the poll's own error must survive the
    // manual_end that follows it.
    try {
      CodexManualReview().run(CodexBridgeClient(home.paths()), manualRequest());
      ADD_FAILURE() << "the failed poll must fail the review";
    } catch (const CodexBridgeError& e) {
      EXPECT_EQ(e.message(), "Bridge request rejected.");
    }
    EXPECT_EQ(peer.operations(), sequence({"manual_ready", "manual_begin"}, 2));
  }
  {  // No decision within the window.
    TestHome home;
    ReviewApp app;
    ScriptedBridgePeer peer(home, app.script());
    CodexManualReview review;
    // With a quarter second between polls, 0.6 s leaves room for polls at about 0, 0.25 and 0.5 s.
    // The check below asks for five operations only (ready, begin, two polls, end), so a slow
    // machine still passes.
    review.windowSeconds = 0.6;
    double start = MonotonicClock::now();
    EXPECT_EQ(review.run(CodexBridgeClient(home.paths()), manualRequest()).encode(), "{}");
    EXPECT_GE(MonotonicClock::now() - start, 0.6);
    std::vector<std::string> operations = peer.operations();
    EXPECT_GE(operations.size(), 5u);
    EXPECT_EQ(operations.back(), "manual_end");
  }
  {  // The hook is told to stop while it waits.
    TestHome home;
    ReviewApp app;
    ScriptedBridgePeer peer(home, app.script());
    std::atomic<bool> stop{false};
    CodexManualReview review;
    review.stop = &stop;
    // Four requests are ready, begin and two polls, so the flag is set while the review is under
    // way. The app keeps answering pending and would not end the run by itself.
    std::thread stopper([&] {
      peer.waitForRequests(4);
      stop.store(true);
    });
    EXPECT_EQ(review.run(CodexBridgeClient(home.paths()), manualRequest()).encode(), "{}");
    // The thread uses peer and stop by reference, so it must end before they go out of scope.
    stopper.join();
    EXPECT_EQ(peer.operations().back(), "manual_end");
  }
}
