/*
 * Drives CodexMCPServer inside the test process and checks what it emits for each message and what
 * it asks of the bridge. A test passes decoded messages to `handle` together with an output
 * function that collects the replies, while a scripted bridge plays the application and records
 * each operation with its payload. Tool calls run beside the caller, so their replies are awaited
 * with `replyTo` or `waitFor`; direct answers are there when `handle` returns. Holding the bridge
 * keeps calls running, which lets tests on limits, cancelling and shutdown act at a known moment.
 * Delegation tests add a fake worker runtime that ends on request or on cancellation.
 */
#include "CodexMCPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "CodexBridgeError.h"
#include "MCPTestSupport.h"

namespace {

using Object = CodexJSON::Object;
using Array = CodexJSON::Array;

// `id` and `arguments` are any JSON value, because the tests need text and fractional ids and
// arguments that break a tool's schema.
CodexJSON call(const CodexJSON& id, const std::string& tool, const CodexJSON& arguments) {
  return Object{{"jsonrpc", "2.0"},
                {"id", id},
                {"method", "tools/call"},
                {"params", Object{{"name", tool}, {"arguments", arguments}}}};
}

// A notification: it has no id of its own and so gets no reply. The call it is aimed at is named
// in `requestId`.
CodexJSON cancelled(const CodexJSON& requestID) {
  return Object{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"},
                {"params", Object{{"requestId", requestID}, {"reason", "user"}}}};
}

// Returns a copy, so it may be used directly on the temporary that `replyTo` gives. It
// dereferences each step unchecked and therefore suits tool results only, not JSON-RPC errors.
std::string resultText(const CodexJSON& reply) { return *reply["result"]["content"].arrayValue()->at(0)["text"].stringValue(); }
bool resultIsError(const CodexJSON& reply) { return *reply["result"]["isError"].boolValue(); }

// The answer the test bridge gives to every operation: its name and payload.
CodexJSON echo(const std::string& operation, const CodexJSON& payload) {
  // Since the operation and payload come back in the reply, a test can tell from the reply alone
  // what the bridge was asked.
  return Object{{"operation", operation}, {"payload", payload}};
}

// Members are destroyed in reverse order, so the server goes before the bridge and the output that
// its calls use. Keep it declared last.
class CodexMCPServerTest : public ::testing::Test {
 protected:
  CollectedOutput output;
  ScriptedBridge bridge{echo};
  std::unique_ptr<CodexMCPServer> server = std::make_unique<CodexMCPServer>(bridge.function(), false);

  void send(const CodexJSON& message) { server->handle(message, output.function()); }
  // The release has to come first: a held bridge request is not interrupted, and `shutdown` would
  // wait out its 30 seconds and return false. It also covers a test that stopped at an ASSERT
  // while the bridge was held.
  void TearDown() override {
    bridge.release();
    EXPECT_TRUE(server->shutdown(30));
  }
};

}  // namespace

TEST_F(CodexMCPServerTest, AnswersTheHandshakeWhateverVersionIsAsked) {
  send(CodexJSON::decode(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"));
  send(CodexJSON::decode(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  send(CodexJSON::decode(R"({"jsonrpc":"2.0","id":5,"method":"ping"})"));
  send(CodexJSON::decode(R"({"jsonrpc":"2.0","method":"ping"})"));
  send(CodexJSON::decode(R"({"jsonrpc":"2.0","id":null,"method":"ping"})"));
  send(CodexJSON::decode(R"([{"jsonrpc":"2.0","id":9,"method":"ping"}])"));
  send(CodexJSON::decode(R"("ping")"));
  send(CodexJSON::decode(R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})"));
  send(CodexJSON::decode(R"({"jsonrpc":"2.0","id":"x","method":7})"));

  const auto messages = output.messages();
  // Nine messages give six replies. The initialized notification, the ping without an id and the
  // ping with a null id stay silent.
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0], CodexJSON::decode(R"({"jsonrpc":"2.0","id":1,"result":{
      "protocolVersion":"2024-11-05","capabilities":{"tools":{}},
      "serverInfo":{"name":"tovik","version":"0.1.0"},
      "instructions":"Tovik owns Codex workers for registered roots. Use IDs and the root-scoped capability supplied by current Tovik hooks. On follow-up call tovik_team and tovik_reassess before dispatch. Review results and revision/worktree provenance before combining changes."}})"));
  EXPECT_EQ(messages[1], CodexJSON::decode(R"({"jsonrpc":"2.0","id":5,"result":{}})"));
  // A batch is answered as one; a message that is no object is no request.
  EXPECT_EQ(messages[2], CodexJSON::decode(R"([{"jsonrpc":"2.0","id":9,"result":{}}])"));
  EXPECT_EQ(messages[3],
            CodexJSON::decode(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"));
  EXPECT_EQ(messages[4],
            CodexJSON::decode(R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Unknown MCP method"}})"));
  // A method that is not text counts as an unknown method. The request's id is valid, so the error
  // carries it instead of null.
  EXPECT_EQ(messages[5],
            CodexJSON::decode(R"({"jsonrpc":"2.0","id":"x","error":{"code":-32601,"message":"Unknown MCP method"}})"));
}

TEST_F(CodexMCPServerTest, ListsTheFiveToolsExactly) {
  send(CodexJSON::decode(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"));
  // These fragments are spliced into the expected schemas, so a limit that several tools share is
  // written once here. The whole reply is compared: a change to a description, a limit or a
  // required name in the server needs the same change in this test.
  const std::string ident = R"({"type":"string","minLength":1,"maxLength":128})";
  const std::string list = R"({"type":"array","items":)" + ident + R"(,"maxItems":15,"uniqueItems":true})";
  const std::string revision = R"({"type":"integer","minimum":1})";
  const std::string text = R"({"type":"string","minLength":1,"maxLength":16384})";
  const CodexJSON expected = CodexJSON::decode(R"({"jsonrpc":"2.0","id":2,"result":{"tools":[
    {"name":"tovik_delegate","description":"Delegate a bounded assignment to a Tovik-owned Codex worker. Returns its final result and revision/worktree to this caller. Use readOnly for investigation. Editing worktrees begin at committed HEAD and exclude existing dirty changes. Review and verify results before combining. Maximum three running per root.",
     "inputSchema":{"type":"object","additionalProperties":false,
       "properties":{"root":)" + ident + R"(,"turn":)" + ident + R"(,"revision":)" + revision +
      R"(,"role":{"type":"string","minLength":1,"maxLength":40},"assignment":)" + text +
      R"(,"readOnly":{"type":"boolean"},"capability":)" + ident + R"(},
       "required":["root","turn","revision","role","assignment","readOnly","capability"]}},
    {"name":"tovik_team","description":"Inspect owned workers and current root intent. Call on follow-ups before reassessing. Does not return full prompts.",
     "inputSchema":{"type":"object","additionalProperties":false,
       "properties":{"root":)" + ident + R"(,"capability":)" + ident + R"(},
       "required":["root","capability"]}},
    {"name":"tovik_reassess","description":"Account for every active worker after a follow-up. Keep useful assignments and cancel superseded ones to resume dispatch. Older assignment revisions remain attached to results.",
     "inputSchema":{"type":"object","additionalProperties":false,
       "properties":{"root":)" + ident + R"(,"turn":)" + ident + R"(,"revision":)" + revision +
      R"(,"keep":)" + list + R"(,"cancel":)" + list + R"(,"capability":)" + ident + R"(},
       "required":["root","turn","revision","keep","cancel","capability"]}},
    {"name":"tovik_cancel","description":"Cancel an owned worker or all workers for this root. Preserves worktrees for review.",
     "inputSchema":{"type":"object","additionalProperties":false,
       "properties":{"root":)" + ident + R"(,"worker":)" + ident + R"(,"capability":)" + ident + R"(},
       "required":["root","capability"]}},
    {"name":"tovik_steer","description":"Send a bounded clarification to an active owned worker using Codex turn steering.",
     "inputSchema":{"type":"object","additionalProperties":false,
       "properties":{"root":)" + ident + R"(,"worker":)" + ident + R"(,"text":)" + text + R"(,"capability":)" + ident + R"(},
       "required":["root","worker","text","capability"]}}
  ]}})");
  const auto messages = output.messages();
  ASSERT_EQ(messages.size(), 1u);
  // Arrays compare in order, so this also fixes the tools' and required names' order.
  EXPECT_EQ(messages[0], expected) << messages[0].encode(CodexJSON::prettySorted);
}

TEST_F(CodexMCPServerTest, ForwardsTheBridgeToolsArgumentsUnchanged) {
  struct Case {
    const char* tool;
    const char* operation;
    const char* arguments;
  };
  // The operation is the tool's name without `tovik_`. The arguments go on as they are, even an
  // empty text, an unknown key or a plain string.
  const Case cases[] = {
      {"tovik_team", "team", R"({"root":"r1","capability":"c1"})"},
      {"tovik_reassess", "reassess", R"({"root":"r1","turn":"t","revision":2,"keep":["w1"],"cancel":[],"capability":"c1"})"},
      // Without `worker` the application cancels the whole root.
      {"tovik_cancel", "cancel", R"({"root":"r1","capability":"c1"})"},
      {"tovik_cancel", "cancel", R"({"root":"r1","worker":"w2","capability":"c1"})"},
      // Breaking a schema is the application's to refuse, not ours.
      {"tovik_steer", "steer", R"({"root":"r1","worker":"w1","text":"","capability":"c1","extra":true})"},
      {"tovik_team", "team", R"("not even an object")"},
  };
  int id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CodexJSON arguments = CodexJSON::decode(c.arguments);
    // Each case has its own id, so `replyTo` cannot return the reply to an earlier case.
    send(call(id, c.tool, arguments));
    const CodexJSON reply = output.replyTo(id);
    ASSERT_TRUE(reply.isObject());
    EXPECT_FALSE(resultIsError(reply));
    EXPECT_EQ(CodexJSON::decode(resultText(reply)), echo(c.operation, arguments));
    // `back()` is this case's request because the reply was awaited first and no other call is
    // running.
    EXPECT_EQ(bridge.sent().back(), std::make_pair(std::string(c.operation), arguments));
    ++id;
  }
  // Without arguments the payload is null.
  send(CodexJSON::decode(R"({"jsonrpc":"2.0","id":"n","method":"tools/call","params":{"name":"tovik_team"}})"));
  // An absent `arguments` still reaches the bridge, as a null payload, and is not refused.
  EXPECT_EQ(CodexJSON::decode(resultText(output.replyTo("n"))), echo("team", nullptr));
}

TEST_F(CodexMCPServerTest, TextAnswersAreReturnedAsTheyAre) {
  // An answer that is text goes into the result unencoded. Encoded like an object it would arrive
  // with outer quotes and backslashes before the inner ones.
  ScriptedBridge texts([](const std::string&, const CodexJSON&) { return CodexJSON("plain \"words\""); });
  CodexMCPServer s(texts.function(), false);
  s.handle(call(1, "tovik_team", Object{}), output.function());
  EXPECT_EQ(resultText(output.replyTo(1)), "plain \"words\"");
  // `TearDown` shuts down only the fixture's server. This one calls the local `texts`, so its
  // calls must end before the test returns.
  EXPECT_TRUE(s.shutdown(30));
}

TEST_F(CodexMCPServerTest, PassesFailuresThroughAsErrorResults) {
  const std::string refusal = "Use the capability from this root's current Tovik hook context.";
  // The 4,095 letters leave room for one byte, and é takes two, bytes 4,096 and 4,097. A plain cut
  // at the limit would leave half a character, which is not valid UTF-8, so the expected text ends
  // before it.
  std::string longMessage(4095, 'a');
  longMessage += "\xC3\xA9 and more";  // é straddles the 4,096-byte limit
  // The root picks the failure. It is dereferenced unchecked, so every call made here must carry
  // one.
  ScriptedBridge failing([&](const std::string& op, const CodexJSON& payload) -> CodexJSON {
    const std::string* root = payload["root"].stringValue();
    if (*root == "refused") throw CodexBridgeError::invalid(refusal);
    if (*root == "long") throw CodexBridgeError::invalid(longMessage);
    // An exception of another type must also become an error result with its own message, and not
    // escape from the call.
    if (*root == "other") throw std::runtime_error("Unable to decode JSON");
    return op;
  });
  CodexMCPServer s(failing.function(), false);
  s.handle(call(1, "tovik_steer", Object{{"root", "refused"}}), output.function());
  s.handle(call(2, "tovik_team", Object{{"root", "long"}}), output.function());
  s.handle(call(3, "tovik_cancel", Object{{"root", "other"}}), output.function());

  EXPECT_TRUE(resultIsError(output.replyTo(1)));
  EXPECT_EQ(resultText(output.replyTo(1)), refusal);
  EXPECT_EQ(resultText(output.replyTo(2)), std::string(4095, 'a'));
  EXPECT_EQ(resultText(output.replyTo(3)), "Unable to decode JSON");
  EXPECT_TRUE(s.shutdown(30));
}

TEST_F(CodexMCPServerTest, RefusesUnknownToolsWithoutAskingTheBridge) {
  // In order: an unknown name, no name, a name that is not text, params that are not an object,
  // and no params. The messages also lack `jsonrpc`, which the server does not insist on.
  const char* calls[] = {
      R"({"id":1,"method":"tools/call","params":{"name":"tovik_launch","arguments":{}}})",
      R"({"id":2,"method":"tools/call","params":{"arguments":{}}})",
      R"({"id":3,"method":"tools/call","params":{"name":7}})",
      R"({"id":4,"method":"tools/call","params":"tovik_team"})",
      R"({"id":5,"method":"tools/call"})",
  };
  for (const char* c : calls) send(CodexJSON::decode(c));
  for (int id = 1; id <= 5; ++id) {
    const CodexJSON reply = output.replyTo(id);
    // The refusal is a tool result marked as an error, not a JSON-RPC error. The whole reply is
    // compared, so nothing else may be in it.
    EXPECT_EQ(reply, CodexJSON(Object{{"jsonrpc", "2.0"}, {"id", id},
                                      {"result", CodexMCPServer::toolResult("Unknown Tovik tool", true)}}));
  }
  EXPECT_TRUE(bridge.sent().empty());
}

TEST_F(CodexMCPServerTest, AdmitsAtMost32CallsAndNoDuplicateIDs) {
  // The bridge is held before the first call, so that none of the 32 can end and free its place
  // while the others are sent.
  bridge.hold();
  for (int i = 0; i < 32; ++i) send(call(i, "tovik_team", Object{{"root", "r"}}));
  // Waits until every call is inside the bridge.
  ASSERT_TRUE(bridge.waitForRequests(32));
  EXPECT_EQ(server->runningCalls(), 32u);

  send(call(32, "tovik_team", Object{}));    // the 33rd
  send(call(5, "tovik_team", Object{}));     // same id as a running call
  send(call(5.0, "tovik_team", Object{}));   // 5 and 5.0 are one id
  // The refusals are emitted within `handle`, so they can be read without waiting. The 32 admitted
  // calls have answered nothing yet, which leaves exactly three messages.
  auto refused = output.messages();
  ASSERT_EQ(refused.size(), 3u);
  for (const auto& r : refused) {
    EXPECT_EQ(resultText(r), "Bridge is closed or request capacity exceeded");
    EXPECT_TRUE(resultIsError(r));
  }

  bridge.release();
  // 32 admitted calls and 3 refusals. Waiting for all of them makes sure that the places are free
  // before the next calls are sent.
  EXPECT_EQ(output.waitFor(35).size(), 35u);
  // The text "5" is another call than the number 5, and room is free again.
  bridge.hold();
  send(call(5, "tovik_team", Object{}));
  // The count runs over the bridge's whole life: 32 earlier requests and this one make 33. The
  // refused calls never reached the bridge and do not count.
  ASSERT_TRUE(bridge.waitForRequests(33));
  // The number 5 is still held at this point, so both ids are in use together, and the 34th
  // request shows that the text was admitted.
  send(call("5", "tovik_team", Object{}));
  ASSERT_TRUE(bridge.waitForRequests(34));
  bridge.release();
  EXPECT_FALSE(resultIsError(output.replyTo("5")));
}

// A client may use an id anew as soon as it reads the reply to it: a call
// sent while that reply is being written is taken, not refused as a duplicate.
TEST_F(CodexMCPServerTest, AnIdIsFreeAgainOnceItsReplyIsOut) {
  // Atomic because the client below is called from the thread that delivers the reply, not from
  // the test's own.
  std::atomic<bool> sentAgain{false};
  const auto client = [&](const CodexJSON& reply) {
    output.emit(reply);
    // This enters `handle` from inside the output callback. The server must have freed id 7 before
    // it emits, and it must not hold a lock that `handle` needs, or the second call would be
    // refused or hang. The second reply goes to the plain output, so the exchange ends after two.
    if (!sentAgain.exchange(true)) send(call(7, "tovik_team", Object{}));
  };
  server->handle(call(7, "tovik_team", Object{{"root", "r"}}), client);
  const auto replies = output.waitFor(2);
  ASSERT_EQ(replies.size(), 2u);
  for (const auto& reply : replies) EXPECT_FALSE(resultIsError(reply)) << resultText(reply);
}

TEST_F(CodexMCPServerTest, ManagedWorkersGetNoTools) {
  CodexMCPServer managed(bridge.function(), true);
  managed.handle(CodexJSON::decode(R"({"id":1,"method":"tools/list"})"), output.function());
  // A client can call a tool without having listed it, so an empty list is not enough: the call
  // itself must be refused, and before the bridge is asked.
  managed.handle(call(2, "tovik_team", Object{}), output.function());
  EXPECT_EQ(output.replyTo(1)["result"], CodexJSON(Object{{"tools", Array{}}}));
  EXPECT_EQ(resultText(output.replyTo(2)), "Managed workers cannot delegate");
  EXPECT_TRUE(resultIsError(output.replyTo(2)));
  EXPECT_TRUE(bridge.sent().empty());
}

TEST_F(CodexMCPServerTest, DelegationFailsWithoutAWorkerRuntimeAndReservesNothing) {
  // The fixture's server was built without a worker runner. The delegation must fail before the
  // `reserve` request, or the application would hold a reservation for a worker that nobody runs.
  send(call(1, "tovik_delegate", Object{{"root", "r"}, {"assignment", "x"}}));
  EXPECT_TRUE(resultIsError(output.replyTo(1)));
  EXPECT_EQ(resultText(output.replyTo(1)), CodexMCPServer::noRuntimeText);
  EXPECT_TRUE(bridge.sent().empty());
}

namespace {

// A worker runtime that waits until its call is cancelled or released.
struct FakeRuntime {
  // Set by the test and read by the running workers, hence atomic. Left false, a run can end only
  // by cancellation.
  std::atomic<bool> finish{false};
  // `lock` guards this while workers may still be adding to it. A test may read it directly once
  // the reply has come, since the run was recorded before that.
  std::vector<std::pair<CodexJSON, std::string>> runs;
  std::mutex lock;

  size_t runCount() {
    std::lock_guard<std::mutex> guard(lock);
    return runs.size();
  }
  // Waits until `count` workers run.
  bool waitForRuns(size_t count) {
    // At most 6,000 waits of 5 ms, about 30 seconds, so a worker that never starts fails the test
    // and does not hang it.
    for (int i = 0; i < 6000; ++i) {
      if (runCount() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // The runner keeps a pointer to this runtime, so the runtime must outlive the server. The tests
  // declare it first for that reason.
  CodexMCPServer::WorkerRunner function() {
    return [this](const CodexJSON& reservation, const std::string& assignment, CodexCancellation& c) -> CodexJSON {
      {
        // The inner block frees the lock before the wait below. Held through the wait, it would
        // block `runCount` and keep a second worker from being recorded.
        std::lock_guard<std::mutex> guard(lock);
        runs.emplace_back(reservation, assignment);
      }
      while (!c.isCancelled() && !finish) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Cancellation is looked at first, so it wins when `finish` is set as well.
      if (c.isCancelled()) throw CodexBridgeError::invalid("Worker cancelled");
      return Object{{"worker", reservation["worker"]}, {"result", "done"}};
    };
  }
};

// Holds every argument that the `tovik_delegate` schema requires.
const CodexJSON delegateArguments = Object{{"root", "r1"}, {"turn", "t1"}, {"revision", 1}, {"role", "tester"},
                                           {"assignment", "Run the tests"}, {"readOnly", true},
                                           {"capability", "cap"}};

// Only `reserve` names a worker; any other operation, such as the `cancel` that may follow, is
// simply confirmed.
CodexJSON reserveAnswer(const std::string& operation, const CodexJSON&) {
  if (operation == "reserve") return Object{{"worker", "w-9"}, {"root", "r1"}, {"color", "#112233"}};
  return Object{{"cancelled", true}};
}

}  // namespace

TEST_F(CodexMCPServerTest, DelegationRunsTheReservedWorkerAndReturnsItsResult) {
  FakeRuntime runtime;
  // Set before the call, so the worker returns at its first check.
  runtime.finish = true;
  ScriptedBridge reserving(reserveAnswer);
  CodexMCPServer s(reserving.function(), false, runtime.function());
  s.handle(call(1, "tovik_delegate", delegateArguments), output.function());
  const CodexJSON reply = output.replyTo(1);
  EXPECT_FALSE(resultIsError(reply));
  EXPECT_EQ(CodexJSON::decode(resultText(reply)), CodexJSON(Object{{"worker", "w-9"}, {"result", "done"}}));
  ASSERT_EQ(runtime.runCount(), 1u);
  // The runner gets the bridge's whole answer, the colour included, while the assignment comes
  // from the client's arguments.
  EXPECT_EQ(runtime.runs[0].first, reserveAnswer("reserve", nullptr));
  EXPECT_EQ(runtime.runs[0].second, "Run the tests");
  // The reservation request carries the client's arguments unchanged, with the capability and the
  // assignment.
  EXPECT_EQ(reserving.sent().at(0), std::make_pair(std::string("reserve"), delegateArguments));
  EXPECT_TRUE(s.shutdown(30));
}

TEST_F(CodexMCPServerTest, CancellingWhileReservingCancelsTheReservedWorker) {
  FakeRuntime runtime;
  ScriptedBridge reserving(reserveAnswer);
  CodexMCPServer s(reserving.function(), false, runtime.function());
  // Holding the bridge stops the delegation between its request for a worker and the answer, which
  // is the moment at which the cancellation has to arrive.
  reserving.hold();
  s.handle(call("d", "tovik_delegate", delegateArguments), output.function());
  ASSERT_TRUE(reserving.waitForRequests(1));
  s.handle(cancelled(7), output.function());  // another call: no effect
  s.handle(cancelled("d"), output.function());
  // The reservation now succeeds although its call is already cancelled. The application therefore
  // has a worker that must be given back.
  reserving.release();

  const CodexJSON reply = output.replyTo("d");
  EXPECT_TRUE(resultIsError(reply));
  EXPECT_EQ(resultText(reply), "MCP call cancelled");
  const auto sent = reserving.sent();
  ASSERT_EQ(sent.size(), 2u);
  // The worker's id is known only from the reservation and the capability only from the client's
  // call, so the server has to keep both to build this request.
  EXPECT_EQ(sent[1], std::make_pair(std::string("cancel"),
                                    CodexJSON(Object{{"root", "r1"}, {"worker", "w-9"}, {"capability", "cap"}})));
  // The cancellation is checked between the reservation and the run, so the worker never starts.
  EXPECT_EQ(runtime.runCount(), 0u);
  EXPECT_EQ(output.messages().size(), 1u);  // the notifications got no reply
  EXPECT_TRUE(s.shutdown(30));
}

TEST_F(CodexMCPServerTest, CancellingARunningDelegationEndsItWithTheRuntimesMessage) {
  FakeRuntime runtime;
  ScriptedBridge reserving(reserveAnswer);
  CodexMCPServer s(reserving.function(), false, runtime.function());
  s.handle(call(4, "tovik_delegate", delegateArguments), output.function());
  // The worker must be running first. A cancellation that came during the reservation would take
  // the other path and answer "MCP call cancelled".
  ASSERT_TRUE(runtime.waitForRuns(1));
  // 4.0 must match the call with id 4, by the same rule that makes 5 and 5.0 one id.
  s.handle(cancelled(4.0), output.function());
  EXPECT_EQ(resultText(output.replyTo(4)), "Worker cancelled");
  EXPECT_TRUE(resultIsError(output.replyTo(4)));
  EXPECT_TRUE(s.shutdown(30));
}

TEST_F(CodexMCPServerTest, ShutdownCancelsRunningCallsAndClosesTheServer) {
  FakeRuntime runtime;
  ScriptedBridge reserving(reserveAnswer);
  CodexMCPServer s(reserving.function(), false, runtime.function());
  s.handle(call(1, "tovik_delegate", delegateArguments), output.function());
  s.handle(call(2, "tovik_delegate", delegateArguments), output.function());
  // `finish` stays false, so once both workers run, nothing but the cancellation from `shutdown`
  // can end them.
  ASSERT_TRUE(runtime.waitForRuns(2));

  // True means that every call ended within the limit. Cancelled calls are still answered, as the
  // two replies below show.
  EXPECT_TRUE(s.shutdown(30));
  EXPECT_EQ(s.runningCalls(), 0u);
  EXPECT_EQ(resultText(output.replyTo(1)), "Worker cancelled");
  EXPECT_EQ(resultText(output.replyTo(2)), "Worker cancelled");
  // A closed server does not drop a call but refuses it, with the same text as when it is full.
  s.handle(call(3, "tovik_team", Object{}), output.function());
  EXPECT_EQ(resultText(output.replyTo(3)), "Bridge is closed or request capacity exceeded");
}

TEST_F(CodexMCPServerTest, ShutdownGivesUpAfterItsTimeLimit) {
  bridge.hold();
  send(call(1, "tovik_team", Object{}));
  ASSERT_TRUE(bridge.waitForRequests(1));
  // A bridge request is not interrupted; the drain only waits so long.
  EXPECT_FALSE(server->shutdown(0.05));
  bridge.release();
  // The call outlives the failed shutdown and is answered normally once the bridge lets go.
  // `TearDown` then calls `shutdown` again and expects true, so a second call must work after a
  // first that gave up.
  EXPECT_FALSE(resultIsError(output.replyTo(1)));
}
