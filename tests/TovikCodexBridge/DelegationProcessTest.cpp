// `tovik_delegate` through the built helper as Codex runs it (`mcp` on its
// standard input and output), with a stand-in for the app's bridge socket
// and the scripted app server as the worker's Codex.

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "CodexProcessGroup.h"
#include "MCPSession.h"
#include "ProcessTestSupport.h"
#include "ScriptedBridgePeer.h"
#include "ScriptedCodex.h"
#include "WorkerTestSupport.h"

using namespace WorkerTestSupport;
namespace fs = std::filesystem;

namespace {

// Plays both ends around one helper process: the test writes tool calls through `session`, `peer`
// answers what the helper asks of the app, and `codex` acts as the worker's Codex. A test calls
// startHelper first, then sends the delegation, then accepts the Codex connection and does its
// handshake, because the worker is started by the call.
class DelegationTest : public ::testing::Test {
 protected:
  // The reservation names this folder as the worker's project, and the worker reports it as its
  // working directory.
  void SetUp() override { fs::create_directories(project); }

  void startHelper(std::map<std::string, std::string> environment = {}) {
    // Set after the caller's variables, so a test cannot replace the scripted server by accident.
    environment["TOVIK_CODEX"] = SCRIPTED_APP_SERVER_PATH;
    session = std::make_unique<MCPSession>(HELPER_PATH, home.path().native(), environment);
    // Uses id 1, which is why the tests number their tool calls from 2.
    send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
    ASSERT_FALSE(reply(1).isNull());
    send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }
  // A failed ASSERT leaves just this function, not the test that called it.
  void send(const std::string& line) { ASSERT_TRUE(session->write(line + "\n")); }
  void call(int id, const std::string& tool, const CodexJSON& arguments) {
    send(CodexJSON{{"jsonrpc", "2.0"},
                   {"id", id},
                   {"method", "tools/call"},
                   {"params", CodexJSON{{"name", tool}, {"arguments", arguments}}}}
             .encode());
  }
  // The reply to request `id`; null when none comes in time.
  CodexJSON reply(int id, double seconds = 60) {
    // One deadline covers all the lines read, so unrelated messages do not extend the wait.
    const double deadline = MonotonicClock::now() + seconds;
    while (MonotonicClock::now() < deadline) {
      std::optional<std::string> line = session->readLine(deadline - MonotonicClock::now());
      if (!line) break;
      CodexJSON message = CodexJSON::decode(*line);
      // Messages with another id are dropped for good. Replies must therefore be asked for in the
      // order they arrive: a test that reads reply 3 before reply 2 relies on 3 coming first.
      if (message["id"].asInt() == id) return message;
    }
    return CodexJSON();
  }
  static std::string toolText(const CodexJSON& reply) {
    const CodexJSON::Array* content = reply["result"]["content"].arrayValue();
    // The placeholder makes a reply without content fail a comparison with readable text.
    return content && !content->empty() ? textOf(content->front()["text"]) : "(no text)";
  }
  // A cancellation that comes before the runtime has read the turn's id stops
  // Codex without an interrupt; an item report proves the turn is running.
  void waitUntilTheTurnRuns() {
    // Sent from the Codex side and awaited on the app side, so returning shows that the report
    // went through the runtime. Call it after the handshake.
    codex.itemStarted(CodexJSON{{"type", "commandExecution"}, {"id", "c1"}});
    ASSERT_TRUE(app.waitForUpdate("working", "commandExecution"));
  }
  // A missing flag counts as success.
  static bool isError(const CodexJSON& reply) { return reply["result"]["isError"].boolValue().value_or(false); }

  // Root, turn and revision match those in reservation(); the worker id, by contrast, comes from
  // the app.
  CodexJSON delegation() const {
    return CodexJSON{{"root", "root-1"},        {"turn", "lead-turn"}, {"revision", 2},
                     {"role", "investigator"},  {"assignment", "Find where the cache is flushed."},
                     {"readOnly", true},        {"capability", "cap-1"}};
  }
  // What the app answers to `reserve`.
  CodexJSON reservation() const {
    return CodexJSON{{"worker", "worker-1"}, {"root", "root-1"}, {"turn", "lead-turn"}, {"revision", 2},
                     {"model", "gpt-test"},  {"project", project.native()}, {"color", "#7AB8FF"},
                     {"readOnly", true}};
  }

  TestHome home;
  // Built from `home`, so it has to stay below it.
  fs::path project = home.path() / "project";
  FakeBridge app;
  // The handler uses `app`, which is declared earlier and so outlives the peer.
  ScriptedBridgePeer peer{home, [this](const ScriptedBridgePeer::Request& r) {
                            // Answered here and not passed on to `app`, unlike the other
                            // operations.
                            if (r.operation == "reserve") return ScriptedBridgePeer::Reply::ok(reservation());
                            // Marks the worker cancelled first; the request then still goes to
                            // `app` for its answer.
                            if (r.operation == "cancel") app.cancelWorker();
                            try {
                              return ScriptedBridgePeer::Reply::ok(app(r.operation, r.payload));
                            } catch (const CodexBridgeError& e) {
                              // A bridge error becomes an error reply to the helper, as the app
                              // would send it.
                              return ScriptedBridgePeer::Reply::error(e.message());
                            }
                          }};
  ScriptedCodex codex;
  std::unique_ptr<MCPSession> session;  // ends first: the helper dies, its watchdog ends Codex
};

TEST_F(DelegationTest, TheLeadGetsTheWorkersResultAsTheToolsResult) {
  startHelper();
  // Returns without waiting: the reply comes after the turn completes, and the test itself has to
  // play that turn below.
  call(2, "tovik_delegate", delegation());
  const CodexJSON hello = codex.accept();
  EXPECT_EQ(textOf(hello["managed"]), "1");
  EXPECT_EQ(textOf(hello["cwd"]), project.native());
  codex.handshake();
  EXPECT_EQ(textOf(codex.lastTurnStart["params"]["input"].arrayValue()->at(0)["text"]),
            "Find where the cache is flushed.");
  codex.agentMessage("In Cache::flush, called from two places.");
  codex.completeTurn();

  const CodexJSON answer = reply(2);
  ASSERT_FALSE(answer.isNull());
  EXPECT_FALSE(isError(answer));
  // The tool's text is itself JSON, so both sides are decoded and spacing does not matter. Worker,
  // root, turn and revision are those of the reservation, and the result is the agent message sent
  // above.
  EXPECT_EQ(CodexJSON::decode(toolText(answer)), CodexJSON::decode(R"({"worker":"worker-1","root":"root-1",
      "turn":"lead-turn","revision":2,"runtimeThread":"thread-1","result":"In Cache::flush, called from two places.",
      "worktree":null,"reviewRequired":true})"));
  // The lead's arguments went to the app unchanged.
  ASSERT_FALSE(peer.requests().empty());
  // The reservation has to be the first thing the app is asked.
  EXPECT_EQ(peer.requests().front().operation, "reserve");
  EXPECT_EQ(peer.requests().front().payload, delegation());
  EXPECT_EQ(app.progress().back(), "ready: Ready for lead review");
}

TEST_F(DelegationTest, ACancelledCallStopsItsWorker) {
  startHelper();
  call(2, "tovik_delegate", delegation());
  codex.accept();
  codex.handshake();
  waitUntilTheTurnRuns();
  // The requestId is that of the delegation call. A notification gets no reply of its own; its
  // effect shows in the reply to call 2.
  send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})");
  // Codex is told to interrupt the running turn by its id before its end is checked.
  EXPECT_EQ(textOf(codex.expect("turn/interrupt")["params"]["turnId"]), "turn-1");
  EXPECT_TRUE(codex.ended());
  const CodexJSON answer = reply(2);
  EXPECT_TRUE(isError(answer));
  EXPECT_EQ(toolText(answer), "Worker cancelled by originating caller");
  EXPECT_EQ(app.progress().back(), "cancelled: Worker cancelled by originating caller");
}

TEST_F(DelegationTest, TovikCancelStopsTheWorkerThroughTheApp) {
  startHelper();
  call(2, "tovik_delegate", delegation());
  codex.accept();
  codex.handshake();
  waitUntilTheTurnRuns();
  // Names the worker from the reservation with the capability of the delegation.
  call(3, "tovik_cancel", CodexJSON{{"root", "root-1"}, {"worker", "worker-1"}, {"capability", "cap-1"}});
  // The cancel call has its own successful reply, while the delegation it stopped ends as an
  // error.
  EXPECT_FALSE(isError(reply(3)));
  codex.expect("turn/interrupt");
  const CodexJSON answer = reply(2);
  EXPECT_TRUE(isError(answer));
  // The shorter text tells this route apart from a call cancelled by its caller.
  EXPECT_EQ(toolText(answer), "Worker cancelled");
  EXPECT_EQ(app.progress().back(), "cancelled: Worker cancelled");
}

TEST_F(DelegationTest, AHelperKilledMidTurnLeavesNoProcessBehind) {
  startHelper({{"SCRIPTED_APP_SERVER_STUBBORN", "1"}, {"SCRIPTED_APP_SERVER_DESCENDANT", "1"}});
  call(2, "tovik_delegate", delegation());
  codex.accept();
  codex.handshake();
  // Read before the kill, while the scripted server's hello is at hand.
  const pid_t descendant = static_cast<pid_t>(*codex.hello()["descendant"].asInt());
  // SIGKILL cannot be caught, so no cleanup inside the helper can run.
  session->signal(SIGKILL);
  ASSERT_TRUE(session->wait());
  // The processes end some time after the helper, hence the polling. The descendant is checked by
  // pid as well, which would find it even outside Codex's process group.
  EXPECT_TRUE(ProcessTestSupport::waitUntil(20, [&] {
    return CodexProcessGroup::members(codex.group()).empty() && !ProcessTestSupport::running(codex.pid()) &&
           !ProcessTestSupport::running(descendant);
  }));
}

TEST_F(DelegationTest, AManagedWorkerCannotDelegate) {
  // helperEnvironment removes an inherited mark, but these variables are applied afterwards, so
  // this one reaches the helper.
  startHelper({{"TOVIK_MANAGED_WORKER", "1"}});
  call(2, "tovik_delegate", delegation());
  const CodexJSON answer = reply(2);
  EXPECT_TRUE(isError(answer));
  EXPECT_EQ(toolText(answer), "Managed workers cannot delegate");
  // The refusal comes before any reservation, so the app never hears of the call.
  EXPECT_TRUE(peer.requests().empty());
}

}  // namespace
