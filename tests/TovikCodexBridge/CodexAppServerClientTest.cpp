/*
 * Drives CodexAppServerClient in memory, with no server process and no real waiting. Messages
 * pushed into the MemoryChannel are read while rpc waits, others go straight to dispatch;
 * channel.written then shows what the client sent, and RecordingHandler what it passed on. Channel
 * and client share one ManualClock, so a timeout passes in simulated seconds. Which server
 * messages count depends on setThread and setTurn, so the order of those calls and the dispatches
 * is part of each test.
 */
#include "CodexAppServerClient.h"

#include <gtest/gtest.h>

#include "WorkerTestSupport.h"

using namespace WorkerTestSupport;

namespace {

const char* commandApproval = "item/commandExecution/requestApproval";

class AppServerClientTest : public ::testing::Test {
 protected:
  // The order of these members matters: the channel takes the clock's address and the client is
  // built from channel, handler and clock, so each must exist before its user.
  ManualClock clock;
  MemoryChannel channel{&clock};
  RecordingHandler handler;
  // The third argument is a moment on the clock, not a duration. At 1800 s from the start it lies
  // far beyond the 20 s of a single request.
  CodexAppServerClient client{channel, handler, clock.time + 1800, clock.function()};

  CodexJSON response(int id, CodexJSON result) { return CodexJSON{{"id", id}, {"result", std::move(result)}}; }
  CodexJSON notification(const std::string& method, CodexJSON::Object params) {
    return CodexJSON{{"method", method}, {"params", CodexJSON(std::move(params))}};
  }
  void startTurn() {
    client.setThread("thread-1");
    client.setTurn("turn-1");
  }
  // Needs at least one written message, since back() on an empty list is undefined. Sorted keys
  // make the text comparable whatever order the members were set in.
  std::string lastError() { return channel.written.back()["error"].encode(CodexJSON::sorted); }
};

TEST_F(AppServerClientTest, NumbersRequestsFromOneAndInterruptsWithTheFixedId) {
  // The response is queued before the request because rpc blocks this thread until it has its
  // answer, so the test must know the coming id in advance.
  channel.push(response(1, CodexJSON{{"ok", true}}));
  EXPECT_EQ(client.rpc("initialize", CodexJSON::object())["ok"], CodexJSON(true));
  client.notify("initialized", CodexJSON::object());
  // The notification in between used up no number, so the second request gets 2.
  EXPECT_EQ(client.sendUnawaited("turn/steer", CodexJSON::object()), 2);
  client.interrupt();  // thread and turn unknown: nothing
  startTurn();
  client.interrupt();

  // Request, notification, steering and one interrupt: the first interrupt call added nothing.
  ASSERT_EQ(channel.written.size(), 4u);
  EXPECT_EQ(channel.written[0].encode(CodexJSON::sorted), R"({"id":1,"method":"initialize","params":{}})");
  EXPECT_EQ(channel.written[1].encode(CodexJSON::sorted), R"({"method":"initialized","params":{}})");
  EXPECT_EQ(channel.written[2]["id"], CodexJSON(2));
  EXPECT_EQ(channel.written[3],
            CodexJSON::decode(R"({"id":999999,"method":"turn/interrupt","params":{"threadId":"thread-1","turnId":"turn-1"}})"));
  EXPECT_TRUE(channel.written[0]["jsonrpc"].isNull());
}

TEST_F(AppServerClientTest, ErrorResponsesNameTheMethod) {
  struct Case {
    CodexJSON error;
    std::string expected;
  };
  const std::vector<Case> cases{
      {CodexJSON{{"code", -1}, {"message", "bad config"}}, "Codex config/read: bad config"},
      {CodexJSON("plain text"), "Codex config/read: request failed"},
      {CodexJSON{{"code", -1}}, "Codex config/read: request failed"},
      {CodexJSON(), "(no error)"},  // a null error is success
  };
  // All cases share the fixture's client, whose numbering goes on from case to case, so the pushed
  // ids must run from 1 to 4 with it.
  int id = 0;
  for (const auto& c : cases) {
    channel.push(CodexJSON{{"id", ++id}, {"error", c.error}});
    EXPECT_EQ(errorOf([&] { client.rpc("config/read", CodexJSON::object()); }), c.expected);
  }
}

TEST_F(AppServerClientTest, ResponsesToOtherIdsWaitForTheirOwnRequest) {
  // Request 1 is not awaited; its answer comes while request 2 is.
  client.send("first", CodexJSON::object());
  // Both answers are queued before "second" is sent; it becomes request 2, so rpc meets the answer
  // to request 1 first and has to set it aside.
  channel.push(response(1, "first result"));
  channel.push(response(2, "second result"));
  EXPECT_EQ(textOf(client.rpc("second", CodexJSON::object())), "second result");
  // The answer to request 1 is still held, as send, unlike sendUnawaited, does not mark its
  // response to be dropped.
  EXPECT_EQ(client.storedResponses(), 1u);
  // A result-less response gives null.
  channel.push(CodexJSON{{"id", 3}});
  EXPECT_TRUE(client.rpc("third", CodexJSON::object()).isNull());
}

TEST_F(AppServerClientTest, WaitsTwentySecondsAtMostAndPollsMeanwhile) {
  const double before = clock.time;
  // Nothing was pushed, so only the moving clock ends the wait.
  EXPECT_EQ(errorOf([&] { client.rpc("thread/start", CodexJSON::object()); }), "Codex thread/start timed out");
  EXPECT_NEAR(clock.time - before, 20.0, 0.2);
  // 20 s in reads of 0.1 s make about 200 polls; 190 leaves room for rounding.
  EXPECT_GE(handler.polls, 190);  // before every read of 0.1 s

  // An exception from the poll passes through rpc unchanged, which is how a cancelled worker
  // leaves a wait before its timeout.
  handler.onPoll = [] { throw CodexBridgeError::invalid("Worker cancelled"); };
  EXPECT_EQ(errorOf([&] { client.rpc("thread/start", CodexJSON::object()); }), "Worker cancelled");
}

TEST_F(AppServerClientTest, TheDeadlineNeverPassesTheLifetime) {
  // The lifetime ends after 3 s, before the usual 20 s are over, and the earlier of the two limits
  // wins.
  CodexAppServerClient shortLived(channel, handler, clock.time + 3, clock.function());
  const double before = clock.time;
  EXPECT_EQ(errorOf([&] { shortLived.rpc("turn/start", CodexJSON::object()); }), "Codex turn/start timed out");
  EXPECT_NEAR(clock.time - before, 3.0, 0.2);
}

TEST_F(AppServerClientTest, UncollectedResponsesAreBounded) {
  // Responses to steering are dropped: a worker may be steered any number of times.
  for (int i = 0; i < 100; ++i) {
    // The client remembers this id as unawaited, so the matching response is discarded on arrival
    // instead of taking one of the 64 places.
    const int64_t id = client.sendUnawaited("turn/steer", CodexJSON::object());
    client.dispatch(response(static_cast<int>(id), CodexJSON::object()));
  }
  EXPECT_EQ(client.storedResponses(), 0u);
  // Responses nobody asked for are kept, 64 at most.
  for (int i = 0; i < 64; ++i) client.dispatch(response(1000 + i, CodexJSON::object()));
  EXPECT_EQ(client.storedResponses(), 64u);
  // The 65th kept response throws, so a server that sends unrequested answers cannot make the
  // store grow without end.
  EXPECT_EQ(errorOf([&] { client.dispatch(response(2000, CodexJSON::object())); }), "Too many runtime responses");
}

TEST_F(AppServerClientTest, MalformedMessagesFailTheRun) {
  // In turn: two values that are not objects, a response whose id is a text, a method that is not
  // a text, and a fractional id. A text id is accepted only together with a method, as a server
  // request.
  for (const char* text : {R"([1,2])", R"("text")", R"({"id":"x"})", R"({"method":5})", R"({"id":1.5})"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(errorOf([&] { client.dispatch(CodexJSON::decode(text)); }), "Malformed runtime message");
  }
  // A null method counts as none, so this is a plain response to id 7 and is kept, although nobody
  // asked for it.
  EXPECT_EQ(errorOf([&] { client.dispatch(CodexJSON::decode(R"({"id":7,"method":null,"result":{}})")); }),
            "(no error)");
}

TEST_F(AppServerClientTest, ServerRequestsReachTheRelayOnlyForTheWorkersOwnThreadAndTurn) {
  // A message with both an id and a method is a request from the server and needs a reply; without
  // the id it would be a notification.
  const auto request = [&](int id, const std::string& method, CodexJSON::Object params) {
    client.dispatch(CodexJSON{{"id", id}, {"method", method}, {"params", CodexJSON(std::move(params))}});
  };
  const std::string refused =
      R"({"code":-32601,"message":"Unsupported worker request; permission not granted"})";

  request(1, commandApproval, {{"threadId", "thread-1"}});  // the thread is not known yet
  EXPECT_EQ(lastError(), refused);

  client.setThread("thread-1");
  request(2, commandApproval, {{"threadId", "thread-1"}});  // no turn yet: the turn is not examined
  EXPECT_EQ(handler.events.back(), std::string("approval ") + commandApproval + " 2");

  client.setTurn("turn-1");
  // Remembering the count lets the loop below look at just the five refusals that follow.
  const size_t written = channel.written.size();
  // Each of these five breaks one rule: another thread, no turn named, another turn, no parameters
  // at all, and a method that is not relayed even though its thread and turn are right.
  request(3, commandApproval, {{"threadId", "thread-2"}, {"turnId", "turn-1"}});
  request(4, commandApproval, {{"threadId", "thread-1"}});
  request(5, commandApproval, {{"threadId", "thread-1"}, {"turnId", "turn-2"}});
  request(6, commandApproval, {});
  request(7, "item/tool/requestUserInput", {{"threadId", "thread-1"}, {"turnId", "turn-1"}});
  ASSERT_EQ(channel.written.size(), written + 5);
  for (size_t i = written; i < channel.written.size(); ++i)
    EXPECT_EQ(channel.written[i]["error"].encode(CodexJSON::sorted), refused);
  // A refusal carries the id of the request it answers.
  EXPECT_EQ(channel.written.back()["id"], CodexJSON(7));

  request(8, "item/fileChange/requestApproval", {{"threadId", "thread-1"}, {"turnId", "turn-1"}});
  EXPECT_EQ(handler.events.back(), "approval item/fileChange/requestApproval 8");
  // A string id is a request id like any other.
  client.dispatch(CodexJSON{{"id", "abc"}, {"method", commandApproval},
                            {"params", CodexJSON{{"threadId", "thread-1"}, {"turnId", "turn-1"}}}});
  EXPECT_EQ(handler.events.back(), std::string("approval ") + commandApproval + " \"abc\"");
}

TEST_F(AppServerClientTest, NotificationsOfOtherThreadsAndTurnsAreIgnored) {
  const CodexJSON item{{"type", "reasoning"}};
  client.dispatch(notification("item/started", {{"threadId", "thread-1"}, {"item", item}}));  // thread unknown
  startTurn();
  client.dispatch(notification("item/started", {{"threadId", "thread-2"}, {"item", item}}));
  client.dispatch(notification("item/started", {{"threadId", "thread-1"}, {"turnId", "turn-2"}, {"item", item}}));
  // A completed turn is named by the id inside "turn", not by a "turnId" beside the thread.
  client.dispatch(notification("turn/completed", {{"threadId", "thread-1"},
                                                  {"turn", CodexJSON{{"id", "turn-2"}, {"status", "completed"}}}}));
  // With a turn known, a completion that lacks an id is ignored too.
  client.dispatch(notification("turn/completed", {{"threadId", "thread-1"}, {"turn", CodexJSON{{"status", "x"}}}}));
  // This one names the worker's own thread but is of a kind that gives the handler no event.
  client.dispatch(notification("thread/started", {{"threadId", "thread-1"}}));
  EXPECT_TRUE(handler.events.empty());

  client.dispatch(notification("item/started", {{"threadId", "thread-1"}, {"item", item}}));  // names no turn
  client.dispatch(notification("item/completed", {{"threadId", "thread-1"}, {"turnId", "turn-1"}, {"item", item}}));
  client.dispatch(notification("turn/completed", {{"threadId", "thread-1"},
                                                  {"turn", CodexJSON{{"id", "turn-1"}, {"status", "completed"}}}}));
  EXPECT_EQ(handler.events, (std::vector<std::string>{"started reasoning", "completed reasoning", "turn completed"}));
}

TEST_F(AppServerClientTest, ATurnCompletedBeforeTheTurnIsKnownCounts) {
  client.setThread("thread-1");
  // setTurn has not run, so there is no id to compare and the thread alone decides; otherwise a
  // turn that ends this early would be missed.
  client.dispatch(notification("turn/completed", {{"threadId", "thread-1"},
                                                  {"turn", CodexJSON{{"id", "early"}, {"status", "failed"}}}}));
  EXPECT_EQ(handler.events, std::vector<std::string>{"turn failed"});
}

TEST_F(AppServerClientTest, ErrorNotificationsFailUnlessCodexRetries) {
  startTurn();
  // Adds the worker's own thread to the parameters; without it the notification would be ignored
  // and every case would report no error.
  const auto error = [&](CodexJSON::Object params) {
    params["threadId"] = "thread-1";
    return errorOf([&] { client.dispatch(notification("error", std::move(params))); });
  };
  EXPECT_EQ(error({{"willRetry", true}, {"error", CodexJSON{{"message", "stream lost"}}}}), "(no error)");
  EXPECT_EQ(error({{"willRetry", false}, {"error", CodexJSON{{"message", "quota reached"}}}}), "quota reached");
  // A missing willRetry counts as false, so only an explicit true keeps the run alive.
  EXPECT_EQ(error({{"error", CodexJSON{{"message", "no retry flag"}}}}), "no retry flag");
  EXPECT_EQ(error({{"error", CodexJSON{{"code", 3}}}}), "Codex worker failed");
  // 2047 bytes and a two-byte character make 2049, one past a limit of 2048. A cut at 2048 would
  // leave half a character, so the whole character goes and 2047 bytes remain.
  std::string longMessage(2047, 'x');
  longMessage += "\xC3\xA9 tail";  // a two-byte character across the limit
  EXPECT_EQ(error({{"error", CodexJSON{{"message", longMessage}}}}), std::string(2047, 'x'));
}

}  // namespace
