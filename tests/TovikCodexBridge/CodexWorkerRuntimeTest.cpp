/*
 * Runs CodexWorkerRuntime from end to end, with a real watchdog process, a scripted program in the
 * place of Codex, real git worktrees and a fake bridge for the application. start puts the run on
 * its own thread, while the test's thread plays Codex through the codex member: it accepts the
 * connection, answers the handshake, sends items and completes the turn. finish then collects the
 * result or the error. Both threads use the bridge and the cancellation flag, so a test that
 * depends on the run's progress first waits for a recorded call.
 */
#include "CodexWorkerRuntime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "CodexProcessGroup.h"
#include "CodexWorkerPolicy.h"
#include "ProcessTestSupport.h"
#include "ScriptedCodex.h"
#include "WorkerTestSupport.h"

using namespace ProcessTestSupport;
using namespace WorkerTestSupport;
namespace fs = std::filesystem;

namespace {

const char* commandApproval = "item/commandExecution/requestApproval";
const char* fileApproval = "item/fileChange/requestApproval";
const char* approvalID = "0D7E6A4C-5B2F-4E1A-9C3D-8F6B2A1E4D70";

struct Outcome {
  std::optional<CodexJSON> result;
  std::string error;
};

bool groupGone(pid_t group) { return CodexProcessGroup::members(group).empty(); }

// Linux separates the arguments in this file with zero bytes; spaces make one readable line of
// them.
std::string commandLine(pid_t pid) {
  std::string text = readFile("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

class WorkerRuntimeTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed. If a failed ASSERT left a run going, the destructor of
  // outcome waits for its thread, and this flag lets that thread end. codex, declared last, goes
  // first; the bridge and the flag outlive the thread that uses them.
  ~WorkerRuntimeTest() override { callerCancelled = true; }

  // A complete, valid reservation for tests to vary. An empty optional leaves readOnly out
  // altogether, which differs from passing a value that is not a Boolean; both make an editing
  // worker.
  CodexJSON reservation(std::optional<CodexJSON> readOnly = CodexJSON(true)) {
    CodexJSON::Object r{{"worker", "worker-1"}, {"project", project.native()}, {"root", "root-1"},
                        {"turn", "lead-turn"},  {"revision", 3},                 {"model", "gpt-test"},
                        {"color", "#7AB8FF"}};
    if (readOnly) r["readOnly"] = *readOnly;
    return CodexJSON(std::move(r));
  }

  // Copies the fixture's settings at the moment of the call, so a test that wants another lifetime
  // must set it before start.
  CodexWorkerRuntime runtime() {
    CodexWorkerRuntime::Options options;
    options.executable = SCRIPTED_APP_SERVER_PATH;
    options.watchdogExecutable = HELPER_PATH;
    options.worktrees = worktrees;
    options.lifetime = lifetime;
    return CodexWorkerRuntime(bridge.function(), options);
  }

  void start(CodexJSON reserved, std::string assignment = "Count the source files.") {
    // The explicit policy gives the run its own thread; a deferred one would wait for finish while
    // the test waits for Codex to connect. The runtime is built here on the test's thread, and the
    // arguments are copied because they must outlive this call.
    outcome = std::async(std::launch::async, [this, reserved, assignment, runner = runtime()] {
      Outcome o;
      try {
        o.result = runner.run(reserved, assignment, [this] { return callerCancelled.load(); });
      } catch (const CodexBridgeError& e) {
        o.error = e.message();
      } catch (const std::exception& e) {
        // The prefix keeps an unexpected kind of exception from passing for an expected error
        // text.
        o.error = std::string("other: ") + e.what();
      }
      return o;
    });
  }
  Outcome finish() {
    // After a minute the run is cancelled and the test marked as failed, but get still waits for
    // the thread to end. It also uses the future up, so each start allows one finish.
    if (outcome.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      callerCancelled = true;
      ADD_FAILURE() << "the worker did not end";
    }
    return outcome.get();
  }

  void makeRepository(bool dirty) {
    fs::create_directories(project);
    const std::string git = "git -C '" + project.native() + "' ";
    // The commit gives the repository a HEAD, without which git could not add a worktree at it.
    // The name and address are given on the command line, so the machine needs no git
    // configuration.
    shell(git + "init -q && " + git + "-c user.name=t -c user.email=t@t commit -q --allow-empty -m start");
    if (dirty) writeFile(project / "notes.txt", "not committed\n");
  }

  // What every run leaves behind: nothing of Codex and of the watchdog.
  void expectNothingLeft() {
    ASSERT_FALSE(codex.hello().isNull());
    EXPECT_FALSE(running(codex.pid()));
    EXPECT_TRUE(groupGone(codex.group()));
  }

  TempDir temp;
  fs::path project = temp.path() / "project";
  fs::path worktrees = temp.path() / "Worktrees";
  double lifetime = 1800;
  FakeBridge bridge;
  // Atomic because the test's thread writes it while the run's thread reads it.
  std::atomic<bool> callerCancelled{false};
  std::future<Outcome> outcome;
  ScriptedCodex codex;  // hangs up first, so that a stuck run always ends
};

TEST_F(WorkerRuntimeTest, AReadOnlyWorkerRunsOneTurnInTheProjectAndReturnsItsResult) {
  fs::create_directories(project);
  start(reservation());
  const CodexJSON hello = codex.accept();

  // Codex runs as an app server in the project, in the watchdog's group, as a managed worker.
  EXPECT_EQ(hello["argv"].arrayValue()->size(), 3u);
  EXPECT_EQ(textOf(hello["argv"].arrayValue()->at(1)), "app-server");
  EXPECT_EQ(textOf(hello["argv"].arrayValue()->at(2)), "--stdio");
  EXPECT_EQ(textOf(hello["cwd"]), project.native());
  EXPECT_EQ(textOf(hello["managed"]), "1");
  // Ending the whole group must not end the tests as well. The group's id is the process id of its
  // leader, so the next line reads the watchdog's command line.
  EXPECT_NE(codex.group(), ::getpgrp());
  EXPECT_NE(commandLine(codex.group()).find("watchdog"), std::string::npos);

  const CodexJSON initialize = codex.next();
  EXPECT_EQ(initialize, CodexJSON::decode(R"({"id":1,"method":"initialize","params":{
      "clientInfo":{"name":"tovik_worker","version":"0.1.0"},"capabilities":{"experimentalApi":true}}})"));
  codex.respond(initialize, CodexJSON::object());
  EXPECT_EQ(codex.next(), CodexJSON::decode(R"({"method":"initialized","params":{}})"));
  const CodexJSON configRead = codex.expect("config/read");
  // Requests are numbered from 1 in the order sent, and the initialized notification takes no
  // number: config/read is 2, thread/start 3 and turn/start 4.
  EXPECT_EQ(configRead["id"], CodexJSON(2));
  EXPECT_EQ(configRead["params"], CodexJSON({{"cwd", project.native()}, {"includeLayers", false}}));
  codex.respond(configRead, CodexJSON{{"config", CodexJSON{{"mcp_servers", CodexJSON{{"tovik", CodexJSON::object()},
                                                                                        {"docs", CodexJSON::object()}}}}}});
  const CodexJSON threadStart = codex.expect("thread/start");
  EXPECT_EQ(threadStart["params"],
            CodexWorkerPolicy::threadParameters(project.native(), "gpt-test", true, {"tovik", "docs"}));
  codex.respond(threadStart, ScriptedCodex::threadStarted("thread-1", threadStart["params"]));
  const CodexJSON turnStart = codex.expect("turn/start");
  EXPECT_EQ(turnStart["id"], CodexJSON(4));
  EXPECT_EQ(turnStart["params"], CodexWorkerPolicy::turnParameters("thread-1", "lead-turn", "Count the source files."));
  codex.respond(turnStart, CodexJSON{{"turn", ScriptedCodex::turnObject("turn-1", "inProgress")}});

  codex.itemStarted(CodexJSON{{"type", "reasoning"}, {"id", "r1"}});
  codex.agentMessage("There are 12 source files.");
  codex.completeTurn();
  const Outcome o = finish();

  ASSERT_TRUE(o.result) << o.error;
  EXPECT_EQ(*o.result, CodexJSON::decode(R"({"worker":"worker-1","root":"root-1","turn":"lead-turn","revision":3,
      "runtimeThread":"thread-1","result":"There are 12 source files.","worktree":null,"reviewRequired":true})"));
  EXPECT_EQ(bridge.progress(), (std::vector<std::string>{"working: Codex worker started", "thinking: reasoning",
                                                         "ready: Ready for lead review"}));
  const CodexJSON ready = bridge.calls("update").back().payload;
  EXPECT_EQ(textOf(ready["result"]), "There are 12 source files.");
  EXPECT_EQ(textOf(ready["runtimeThread"]), "thread-1");
  EXPECT_TRUE(ready["worktree"].isNull());
  EXPECT_FALSE(fs::exists(worktrees));  // no git command, no folder
  expectNothingLeft();
}

TEST_F(WorkerRuntimeTest, AnEditingWorkerWorksInItsOwnWorktreeAtHead) {
  makeRepository(true);
  start(reservation(CodexJSON("yes")));  // not a Boolean: an editing worker
  const CodexJSON hello = codex.accept();
  const fs::path worktree = textOf(hello["cwd"]);
  EXPECT_EQ(worktree.parent_path(), worktrees);
  EXPECT_TRUE(fs::exists(worktree / ".git"));
  EXPECT_FALSE(fs::exists(worktree / "notes.txt"));  // uncommitted changes stay behind

  codex.handshake();
  EXPECT_EQ(textOf(codex.lastThreadStart["params"]["cwd"]), worktree.native());
  EXPECT_EQ(textOf(codex.lastThreadStart["params"]["sandbox"]), "workspace-write");
  codex.agentMessage("Changed one file.");
  codex.completeTurn();
  const Outcome o = finish();

  ASSERT_TRUE(o.result) << o.error;
  EXPECT_EQ(textOf((*o.result)["worktree"]), worktree.native());
  EXPECT_EQ(bridge.progress().front(), "working: Separate worktree at HEAD; uncommitted project changes excluded");
  EXPECT_EQ(textOf(bridge.calls("update").back().payload["worktree"]), worktree.native());
  EXPECT_TRUE(fs::exists(worktree));  // kept for review
  expectNothingLeft();
}

TEST_F(WorkerRuntimeTest, AWorktreeOfACleanProjectSaysSo) {
  makeRepository(false);
  start(reservation(std::nullopt));  // readOnly missing: an editing worker
  codex.accept();
  codex.handshake();
  codex.completeTurn();
  ASSERT_TRUE(finish().result);
  EXPECT_EQ(bridge.progress().front(), "working: Separate worktree at HEAD");
}

TEST_F(WorkerRuntimeTest, AnInvalidReservationEndsAtOnceAndSendsNothing) {
  fs::create_directories(project);
  // Each change starts from a valid reservation, so a case has one fault and cannot be refused for
  // another reason.
  const auto without = [&](const std::string& key) {
    CodexJSON r = reservation();
    r.objectValue()->erase(key);
    return r;
  };
  const auto with = [&](const std::string& key, CodexJSON value) {
    CodexJSON r = reservation();
    (*r.objectValue())[key] = std::move(value);
    return r;
  };
  // x is an acceptable assignment, so the cases that use it fail on the reservation; the two valid
  // reservations fail on the text, which is empty or, at 16,385 bytes, one byte over 16,384. A
  // revision of 2.5 is a number but not a whole one.
  const std::vector<std::pair<CodexJSON, std::string>> cases{
      {without("revision"), "x"},         {with("revision", 2.5), "x"},    {with("project", "relative/dir"), "x"},
      {with("model", ""), "x"},           {without("worker"), "x"},        {with("turn", 5), "x"},
      {reservation(), ""},                {reservation(), std::string(16'385, 'a')},
      {CodexJSON::object(), "x"},         {CodexJSON("worker"), "x"},
  };
  for (const auto& [reserved, assignment] : cases) {
    SCOPED_TRACE(reserved.encode() + " with " + std::to_string(assignment.size()) + " bytes");
    // Named again: clang 14 cannot capture structured bindings.
    EXPECT_EQ(errorOf([&, &reserved = reserved, &assignment = assignment] {
                runtime().run(reserved, assignment, [] { return false; });
              }),
              "Invalid worker reservation");
  }
  // The refusal comes before the first bridge call, so not even a failure is reported.
  EXPECT_TRUE(bridge.calls().empty());
}

TEST_F(WorkerRuntimeTest, AWorkerNeverLetStartEndsWithItsLifetime) {
  lifetime = 1.5;
  // The bridge keeps withholding the start, so the worker only polls until its 1.5 seconds are
  // over. No hello arrives, so expectNothingLeft could not be used here.
  bridge.setStart(false);
  start(reservation());
  const Outcome o = finish();
  EXPECT_EQ(o.error, "Worker lifetime exceeded");
  EXPECT_EQ(bridge.progress(), std::vector<std::string>{"failed: Worker lifetime exceeded"});
  // About twice a second while it waits.
  EXPECT_GE(bridge.count("control"), 3u);
  // Requests at 0, 0.5 and 1 second make three; the upper bound leaves room for timing but would
  // catch a busy loop.
  EXPECT_LE(bridge.count("control"), 5u);
}

TEST_F(WorkerRuntimeTest, CancellingTheCallWhileQueuedEndsTheWorker) {
  bridge.setStart(false);
  start(reservation());
  ASSERT_TRUE(bridge.waitFor([](const FakeBridge::Call& c) { return c.operation == "control"; }));
  callerCancelled = true;
  const Outcome o = finish();
  EXPECT_EQ(o.error, "Worker cancelled by originating caller");
  EXPECT_EQ(bridge.progress(), std::vector<std::string>{"cancelled: Worker cancelled by originating caller"});
}

TEST_F(WorkerRuntimeTest, TheUserStoppingTheWorkerInterruptsTheTurnAndStopsCodex) {
  fs::create_directories(project);
  start(reservation());
  codex.accept();
  codex.handshake();
  codex.itemStarted(CodexJSON{{"type", "commandExecution"}, {"id", "c1"}});
  // The report shows that the run has handled the item, so the cancellation surely falls inside
  // the turn.
  ASSERT_TRUE(bridge.waitForUpdate("working", "commandExecution"));
  bridge.cancelWorker();

  EXPECT_EQ(codex.next(), CodexJSON::decode(
                              R"({"id":999999,"method":"turn/interrupt","params":{"threadId":"thread-1","turnId":"turn-1"}})"));
  EXPECT_TRUE(codex.ended());
  const Outcome o = finish();
  EXPECT_EQ(o.error, "Worker cancelled");
  const CodexJSON last = bridge.calls("update").back().payload;
  EXPECT_EQ(textOf(last["phase"]), "cancelled");
  EXPECT_EQ(textOf(last["progress"]), "Worker cancelled");
  EXPECT_EQ(textOf(last["runtimeThread"]), "thread-1");
  expectNothingLeft();
}

TEST_F(WorkerRuntimeTest, ACancellationAfterTheTurnCompletedStillWins) {
  fs::create_directories(project);
  start(reservation());
  codex.accept();
  // Cancelled from the moment Codex has been stopped.
  bridge.setControlReply([pid = codex.pid()] {
    // The reply turns to cancel only once the process is gone, so only a control check made after
    // Codex was stopped can see it. The process id is known only after accept, hence the order.
    return CodexJSON{{"cancel", !running(pid)}, {"start", true}};
  });
  codex.handshake();
  codex.agentMessage("Done.");
  codex.completeTurn();
  const Outcome o = finish();
  EXPECT_EQ(o.error, "Worker cancelled");
  for (const auto& line : bridge.progress()) EXPECT_EQ(line.rfind("ready", 0), std::string::npos) << line;
  EXPECT_EQ(bridge.progress().back(), "cancelled: Worker cancelled");
  expectNothingLeft();
}

// Tovik gone between the finished turn and its record of it (it quit or
// crashed): the lead still gets the worker's result.
TEST_F(WorkerRuntimeTest, TheResultReachesTheCallerWhenTheApplicationGoesAfterTheTurn) {
  fs::create_directories(project);
  start(reservation());
  codex.accept();
  bridge.setControlReply([this, pid = codex.pid()] {
    if (running(pid)) return CodexJSON{{"cancel", false}, {"start", true}};
    // Later bridge requests fail as well from here, including the ready report; the throw fails
    // the control request being answered now. While Codex still runs the replies are normal, so
    // the turn itself completes.
    bridge.failWith("Bridge closed or timed out");
    throw CodexBridgeError::invalid("Bridge closed or timed out");
  });
  codex.handshake();
  codex.agentMessage("Done.");
  codex.completeTurn();
  const Outcome o = finish();
  EXPECT_EQ(o.error, "");
  ASSERT_TRUE(o.result);
  EXPECT_EQ(textOf((*o.result)["result"]), "Done.");
  expectNothingLeft();
}

TEST_F(WorkerRuntimeTest, ACodexThatCrashesMidTurnFailsTheWorker) {
  fs::create_directories(project);
  start(reservation());
  codex.accept();
  codex.handshake();
  codex.itemStarted(CodexJSON{{"type", "commandExecution"}, {"id", "c1"}});
  ASSERT_TRUE(bridge.waitForUpdate("working", "commandExecution"));
  // The connection closes without a turn/completed, which fails the worker even though nobody
  // cancelled it; the phase is failed, not cancelled.
  codex.hangUp();
  const Outcome o = finish();
  EXPECT_EQ(o.error, "Codex runtime closed");
  EXPECT_EQ(bridge.progress().back(), "failed: Codex runtime closed");
  expectNothingLeft();
}

TEST_F(WorkerRuntimeTest, ACodexThatIgnoresSignalsAndLeavesAChildBehindIsStillEnded) {
  fs::create_directories(project);
  ::setenv("SCRIPTED_APP_SERVER_STUBBORN", "1", 1);
  ::setenv("SCRIPTED_APP_SERVER_DESCENDANT", "1", 1);
  // The scripted server inherits these variables when it is started, so they must be set before
  // this call. They are removed after accept, when it is already running, so that later tests do
  // not inherit them.
  start(reservation());
  codex.accept();
  ::unsetenv("SCRIPTED_APP_SERVER_STUBBORN");
  ::unsetenv("SCRIPTED_APP_SERVER_DESCENDANT");
  const pid_t descendant = static_cast<pid_t>(*codex.hello()["descendant"].asInt());
  ASSERT_GT(descendant, 0);
  EXPECT_TRUE(running(descendant));
  codex.handshake();
  codex.agentMessage("Done anyway.");
  codex.completeTurn();
  const Outcome o = finish();
  ASSERT_TRUE(o.result) << o.error;
  EXPECT_TRUE(waitUntil(5, [&] { return !running(descendant); }));
  expectNothingLeft();
}

TEST_F(WorkerRuntimeTest, ApprovalsGoToTheUserAndTheirDecisionsBackToCodex) {
  fs::create_directories(project);
  start(reservation());
  codex.accept();
  codex.handshake();

  codex.request("cmd-1", commandApproval, {{"itemId", "c1"}, {"command", "make test"}, {"reason", "run the tests"}});
  auto asked = bridge.waitFor([](const FakeBridge::Call& c) { return c.operation == "approval"; });
  ASSERT_TRUE(asked);
  EXPECT_NE(textOf(asked->payload["description"]).find("Reason: run the tests"), std::string::npos);
  // Queued only after the approval was recorded, since a decision with nothing waiting is dropped.
  bridge.once({{"decision", "accept"}, {"approvalID", approvalID}});
  EXPECT_EQ(codex.next(), CodexJSON::decode(R"({"id":"cmd-1","result":{"decision":"accept"}})"));
  ASSERT_TRUE(bridge.waitForUpdate("working", "Approval decision returned to Codex"));

  // A file change, declined by the user.
  const CodexJSON change{{"path", "src/a.cpp"}, {"kind", CodexJSON{{"type", "update"}, {"move_path", nullptr}}},
                         {"diff", "@@ -1 +1 @@\n-a\n+b\n"}};
  // The item must start before its approval is requested: the request carries only the item's id,
  // and the diff shown to the user comes from the item.
  codex.itemStarted(CodexJSON{{"type", "fileChange"}, {"id", "f1"}, {"status", "inProgress"},
                              {"changes", CodexJSON::array({change})}});
  codex.request(17, fileApproval, {{"itemId", "f1"}});
  // The kind is compared too, because the command approval is still among the recorded calls and
  // would match at once.
  ASSERT_TRUE(bridge.waitFor([](const FakeBridge::Call& c) {
    return c.operation == "approval" && textOf(c.payload["kind"]) == "item/fileChange/requestApproval";
  }));
  bridge.once({{"decision", "decline"}, {"approvalID", approvalID}});
  EXPECT_EQ(codex.next(), CodexJSON::decode(R"({"id":17,"result":{"decision":"decline"}})"));

  // Requests the worker does not serve are refused.
  codex.request(18, "item/tool/requestUserInput", {{"itemId", "q1"}});
  // An error reply, with the JSON-RPC code for an unknown method, rather than silence, which would
  // leave Codex waiting.
  EXPECT_EQ(codex.next(), CodexJSON::decode(
                              R"({"id":18,"error":{"code":-32601,"message":"Unsupported worker request; permission not granted"}})"));

  codex.agentMessage("Tests pass.");
  codex.completeTurn();
  const Outcome o = finish();
  ASSERT_TRUE(o.result) << o.error;
  EXPECT_EQ(bridge.count("approval"), 2u);
}

TEST_F(WorkerRuntimeTest, SteeringReachesTheRunningTurn) {
  fs::create_directories(project);
  start(reservation());
  codex.accept();
  codex.handshake();
  bridge.once({{"steer", "Only look at src/."}});
  const CodexJSON steer = codex.expect("turn/steer");
  // The handshake used up ids 1 to 4.
  EXPECT_EQ(steer["id"], CodexJSON(5));
  EXPECT_EQ(steer["params"], CodexJSON::decode(R"({"threadId":"thread-1","expectedTurnId":"turn-1",
      "input":[{"type":"text","text":"Only look at src/."}]})"));
  codex.respond(steer, CodexJSON{{"turnId", "turn-1"}});
  codex.completeTurn();
  ASSERT_TRUE(finish().result);
}

TEST_F(WorkerRuntimeTest, ATurnThatDidNotCompleteFailsTheWorker) {
  fs::create_directories(project);
  start(reservation());
  codex.accept();
  codex.handshake();
  // Another turn's completion is not the worker's.
  codex.notify("turn/completed",
               CodexJSON{{"threadId", "thread-1"}, {"turn", ScriptedCodex::turnObject("turn-0", "completed")}});
  // Had the completion of turn-0 been taken for the worker's, the run would have ended well; the
  // interrupted status in the error shows that it waited for turn-1.
  codex.completeTurn("interrupted");
  const Outcome o = finish();
  EXPECT_EQ(o.error, "Codex worker turn did not complete: interrupted");
  EXPECT_EQ(bridge.progress().back(), "failed: Codex worker turn did not complete: interrupted");
  expectNothingLeft();
}

TEST_F(WorkerRuntimeTest, ATurnWithoutStatusIsUnknown) {
  fs::create_directories(project);
  start(reservation());
  codex.accept();
  codex.handshake();
  codex.notify("turn/completed", CodexJSON{{"threadId", "thread-1"}, {"turn", CodexJSON{{"id", "turn-1"}}}});
  EXPECT_EQ(finish().error, "Codex worker turn did not complete: unknown");
}

TEST_F(WorkerRuntimeTest, AnApplicationThatGoesAwayStillGetsCodexStopped) {
  fs::create_directories(project);
  start(reservation());
  codex.accept();
  codex.handshake();
  bridge.failWith("Tovik is disconnected");
  // The failed control request ends the run in the middle of the turn, unlike a bridge that goes
  // after the turn, where the result is kept.
  EXPECT_EQ(textOf(codex.next()["method"]), "turn/interrupt");
  const Outcome o = finish();
  EXPECT_EQ(o.error, "Tovik is disconnected");
  // The report was tried, as cancelled, and lost.
  const CodexJSON last = bridge.calls().back().payload;
  // The fake bridge records a call even when it fails, so the lost report can still be checked. A
  // vanished application counts as a cancellation here, not a failure.
  EXPECT_EQ(textOf(last["phase"]), "cancelled");
  expectNothingLeft();
}

TEST_F(WorkerRuntimeTest, AnAnswerWithoutTheNeededIdentityFailsTheWorker) {
  fs::create_directories(project);
  struct Case {
    std::string name;
    // Plays Codex from config/read on, up to the one answer that is at fault.
    std::function<void()> answer;
    std::string error;
  };
  const std::vector<Case> cases{
      {"config", [&] { codex.respond(codex.expect("config/read"), CodexJSON{{"config", "none"}}); },
       "Codex worker configuration is unavailable"},
      {"thread",
       [&] {
         codex.respond(codex.expect("config/read"), CodexJSON{{"config", CodexJSON::object()}});
         codex.respond(codex.expect("thread/start"), CodexJSON{{"thread", CodexJSON{{"id", ""}}}});
       },
       "Codex did not provide worker thread identity"},
      {"turn",
       [&] {
         codex.respond(codex.expect("config/read"), CodexJSON{{"config", CodexJSON::object()}});
         codex.respond(codex.expect("thread/start"), CodexJSON{{"thread", CodexJSON{{"id", "t"}}}});
         codex.respond(codex.expect("turn/start"), CodexJSON{{"turn", CodexJSON{{"status", "inProgress"}}}});
       },
       "Codex did not provide worker turn identity"},
      {"error",
       [&] {
         const CodexJSON request = codex.expect("config/read");
         codex.send(CodexJSON{{"id", request["id"]}, {"error", CodexJSON{{"code", -32600}, {"message", "bad cwd"}}}});
       },
       "Codex config/read: bad cwd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(reservation());
    codex.accept();
    // Answered by hand, since handshake would go on to give good answers to the requests that a
    // case wants to spoil.
    codex.respond(codex.expect("initialize"), CodexJSON::object());
    codex.expect("initialized");
    c.answer();
    // The run must be over before the next round, because start replaces outcome and the same
    // codex and bridge serve every case.
    EXPECT_EQ(finish().error, c.error);
    expectNothingLeft();
  }
}

}  // namespace
