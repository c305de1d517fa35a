// Delegations end to end: the lead's hook and MCP server are the built helper,
// run as Codex runs them, against the real bridge server and hub; the worker's
// Codex is the scripted app server, played by the test. What the lead gets
// back, what Codex receives, the worker's phases in the published snapshots
// and the processes left afterwards are checked together.

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "../../TovikCodexBridge/HelperProcess.h"
#include "../../TovikCodexBridge/MCPSession.h"
#include "../../TovikCodexBridge/ScriptedCodex.h"
#include "HubTestSupport.h"

using namespace bridgetest;

namespace {

// Each test plays both ends of one delegation: through Team it speaks as the lead to the helper,
// and through ScriptedCodex as the app server the helper launches. The delegating tool call stays
// unanswered while the worker lives, so a test sends it, accepts the worker's connection, does the
// handshake, plays the turn and then reads the reply by its request id. Meanwhile the hub's
// published snapshots collect in the harness, and the trail of worker rows is compared with the
// expected phases. The lead's turn, session and capability must match across the hook and the
// later tool calls.
const std::string leadTurn = turnAt(1'700'000'003'000);
const char* commandApproval = "item/commandExecution/requestApproval";
const char* fileApproval = "item/fileChange/requestApproval";
const char* declinedUnreviewable =
    "Approval declined because complete details exceed review limits or are unavailable";

// A missing or non-text field becomes "(none)", so a comparison fails with a readable message
// instead of dereferencing a null pointer.
std::string textOf(const CodexJSON& value) { return value.isString() ? *value.stringValue() : "(none)"; }

// One worker's row in a snapshot, as "phase: progress".
std::optional<std::string> rowOf(const CodexSnapshot& snapshot) {
  // Snapshots published before the worker exists have no row; trail() skips them and waitForRow()
  // keeps waiting. Looking at the front worker is enough because each test delegates one worker
  // per Team.
  if (snapshot.workers.empty()) return std::nullopt;
  const CodexWorker& w = snapshot.workers.front();
  return std::string(rawValue(w.phase)) + ": " + w.progress;
}

// The app, the lead session's helper (`mcp`, the MCP server Codex starts) and
// the worker's Codex, in a home of their own. The lead's capability comes
// from its UserPromptSubmit hook, run through the helper as Codex runs it.
class Team {
 public:
  // The members are already built when this body runs, so the bridge serves before the hook is
  // called. The hook must come first here, since the tool calls carry the capability it returns.
  // TOVIK_CODEX is set last and replaces any value the caller passed.
  explicit Team(std::map<std::string, std::string> environment = {}) {
    capability = leadPrompt();
    environment["TOVIK_CODEX"] = SCRIPTED_APP_SERVER_PATH;
    helper = std::make_unique<MCPSession>(HELPER_PATH, h.home.path().string(), environment);
    send(CodexJSON{{"jsonrpc", "2.0"},
                   {"id", 1},
                   {"method", "initialize"},
                   {"params", CodexJSON{{"protocolVersion", "2024-11-05"}}}});
    // Request id 1 is used up by the initialization, which is why the tests number their own calls
    // from 2.
    EXPECT_FALSE(reply(1).isNull());
    send(CodexJSON{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  }

  // A failed ASSERT leaves this method but not the calling test, which then goes on and fails at
  // its next reply.
  void send(const CodexJSON& message) { ASSERT_TRUE(helper->write(message.encode() + "\n")); }
  // Root and capability are filled in here, overwriting any the caller gave, so a test passes just
  // the arguments particular to its tool.
  void call(int id, const std::string& tool, CodexJSON::Object arguments) {
    arguments["root"] = "sess-1";
    arguments["capability"] = capability;
    send(CodexJSON{{"jsonrpc", "2.0"},
                   {"id", id},
                   {"method", "tools/call"},
                   {"params", CodexJSON{{"name", tool}, {"arguments", CodexJSON(std::move(arguments))}}}});
  }
  // Returns as soon as the request is written. The answer comes when the worker has ended, so the
  // test must play the worker's Codex before it reads reply `id`.
  void delegate(int id, bool readOnly, const std::string& assignment = "Find where the cache is flushed.") {
    call(id, "tovik_delegate", {{"turn", leadTurn}, {"revision", 1}, {"role", "investigator"},
                                {"assignment", assignment}, {"readOnly", readOnly}});
  }

  // The reply to request `id`; replies to other requests are kept for later.
  CodexJSON reply(int id, double seconds = 60) {
    // The deadline covers the whole wait, not each line, so a stream of other messages cannot
    // extend it.
    const double deadline = MonotonicClock::now() + seconds;
    while (!replies_.contains(id)) {
      const double left = deadline - MonotonicClock::now();
      std::optional<std::string> line = left > 0 ? helper->readLine(left) : std::nullopt;
      // Time running out and the end of the helper's output both give a null value, which
      // toolResult() turns into "(no reply)" without an error mark.
      if (!line) return CodexJSON();
      const CodexJSON message = CodexJSON::decode(*line);
      // Messages without an integer id, such as notifications, are dropped. If the answer to 2
      // arrives while a test waits for 3, it is stored under 2 and a later reply(2) returns it
      // without reading.
      if (std::optional<int64_t> answered = message["id"].asInt()) replies_[static_cast<int>(*answered)] = message;
    }
    return replies_.at(id);
  }
  // The tool result's text, and whether it is an error result.
  std::pair<std::string, bool> toolResult(int id, double seconds = 60) {
    const CodexJSON r = reply(id, seconds)["result"];
    const CodexJSON::Array* content = r["content"].arrayValue();
    return {content && !content->empty() ? textOf(content->front()["text"]) : "(no reply)",
            r["isError"] == CodexJSON(true)};
  }

  // Waits until the published worker row reads "phase: progress".
  bool waitForRow(const std::string& row) {
    // The test looks at the newest applied snapshot, not at past ones, so a row that is quickly
    // replaced can be missed. Wait for rows where the worker rests until the test acts, and check
    // passing ones with trail().
    return h.main.waitUntil([&](const CodexSnapshot& s) { return rowOf(s) == row; });
  }
  // Throws when no worker has been published, so wait for a row first. The result is a copy and
  // does not follow later snapshots.
  CodexWorker worker() { return h.main.last().workers.at(0); }
  // The worker's rows in the order the app showed them, repeats left out.
  std::vector<std::string> trail() {
    // Just neighbouring repeats are merged: A, A, B, A becomes A, B, A. A phase the worker returns
    // to therefore shows again, as the approval test expects.
    std::vector<std::string> rows;
    for (const CodexSnapshot& s : h.main.applied())
      if (std::optional<std::string> row = rowOf(s); row && (rows.empty() || rows.back() != *row))
        rows.push_back(*row);
    return rows;
  }

  // Whether Codex and its watchdog (the group's leader) have ended.
  bool codexGone(double seconds = 20) {
    // The processes end on their own time after the reply, so their state is polled rather than
    // checked once.
    return ProcessTestSupport::waitUntil(seconds, [&] {
      return !ProcessTestSupport::running(codex.pid()) && !ProcessTestSupport::running(codex.group());
    });
  }

  // Declared first and so destroyed last: the home and the bridge server are still there while the
  // helper and Codex shut down.
  HubHarness h;
  ScriptedCodex codex;  // before the helper: it inherits the relay's socket
  std::string capability;
  std::unique_ptr<MCPSession> helper;  // ends first: its watchdog then ends Codex

 private:
  std::string leadPrompt() {
    // The model named here is the one the worker's thread must later be started with.
    const CodexJSON event{{"hook_event_name", "UserPromptSubmit"}, {"session_id", "sess-1"}, {"cwd", h.project()},
                          {"turn_id", leadTurn}, {"model", "gpt-test"}};
    const HelperProcess::Result result = HelperProcess::run({"hook"}, h.home.path().string(), event.encode());
    EXPECT_TRUE(result.exitedZero()) << result.err;
    const std::string context = textOf(CodexJSON::decode(result.out)["hookSpecificOutput"]["additionalContext"]);
    const size_t at = context.find("capability=");
    // When "capability=" is absent, `at` is npos and this search also gives npos, so the check on
    // `end` covers both failures. It is an EXPECT because ASSERT cannot be used in a method that
    // returns a value.
    const size_t end = context.find(')', at);
    EXPECT_NE(end, std::string::npos) << context;
    // "capability=" has 11 characters. In "capability=abc)" with `at` 0 and `end` 14, the text
    // taken starts at 11 and is 3 long: "abc".
    return at == std::string::npos || end == std::string::npos ? "" : context.substr(at + 11, end - at - 11);
  }

  std::map<int, CodexJSON> replies_;
};

}  // namespace

TEST(HelperDelegationEndToEnd, AReadOnlyWorkerIsSteeredAndReturnsItsResultToTheLead) {
  Team t;
  t.delegate(2, true);
  const CodexJSON hello = t.codex.accept();
  // A read-only worker runs in the project folder itself; an editing one gets a worktree instead.
  EXPECT_EQ(textOf(hello["cwd"]), t.h.project());
  EXPECT_EQ(textOf(hello["managed"]), "1");
  t.codex.handshake();
  EXPECT_EQ(textOf(t.codex.lastThreadStart["params"]["sandbox"]), "read-only");
  EXPECT_EQ(textOf(t.codex.lastThreadStart["params"]["model"]), "gpt-test");  // the lead's model
  EXPECT_EQ(textOf(t.codex.lastTurnStart["params"]["parentTurnId"]), leadTurn);
  EXPECT_EQ(textOf(t.codex.lastTurnStart["params"]["input"].arrayValue()->at(0)["text"]),
            "Find where the cache is flushed.");
  // The worker's id is chosen on the app's side, so the test must wait for its row before reading
  // it.
  ASSERT_TRUE(t.waitForRow("working: Codex worker started"));
  const std::string id = t.worker().id;

  // The lead looks at its team, then steers the running worker.
  t.call(3, "tovik_team", {});
  const auto [team, teamFailed] = t.toolResult(3);
  ASSERT_FALSE(teamFailed) << team;
  EXPECT_EQ(CodexJSON::decode(team)["workers"],
            CodexJSON::array({CodexJSON{{"id", id}, {"role", "investigator"}, {"phase", "working"}, {"revision", 1},
                                        {"worktree", nullptr}, {"progress", "Codex worker started"}, {"owned", true}}}));
  t.call(4, "tovik_steer", {{"worker", id}, {"text", "Only look at src/."}});
  // The steer is acknowledged as queued before the test, as Codex, has answered turn/steer;
  // waiting for Codex here would block, since that answer is sent further down.
  EXPECT_EQ(t.toolResult(4), std::make_pair(std::string(R"({"queued":true})"), false));
  const CodexJSON steer = t.codex.expect("turn/steer");
  EXPECT_EQ(steer["params"], CodexJSON::decode(R"({"threadId":"thread-1","expectedTurnId":"turn-1",
      "input":[{"type":"text","text":"Only look at src/."}]})"));
  t.codex.respond(steer, CodexJSON{{"turnId", "turn-1"}});

  t.codex.itemStarted(CodexJSON{{"type", "reasoning"}, {"id", "r1"}});
  t.codex.agentMessage("In Cache::flush, called from two places.");
  t.codex.completeTurn();

  const auto [text, failed] = t.toolResult(2);
  ASSERT_FALSE(failed) << text;
  EXPECT_EQ(CodexJSON::decode(text), CodexJSON({{"worker", id}, {"root", "sess-1"}, {"turn", leadTurn},
                                                {"revision", 1}, {"runtimeThread", "thread-1"},
                                                {"result", "In Cache::flush, called from two places."},
                                                {"worktree", nullptr}, {"reviewRequired", true}}));
  // Steering and the agent message leave no rows of their own; the reasoning item does, as
  // "thinking: reasoning".
  EXPECT_EQ(t.trail(), (std::vector<std::string>{"queued: Queued", "working: Codex worker started",
                                                 "thinking: reasoning", "ready: Ready for lead review"}));
  EXPECT_EQ(t.worker().result, "In Cache::flush, called from two places.");
  EXPECT_EQ(t.worker().worktree, std::nullopt);
  EXPECT_TRUE(t.codexGone());
}

TEST(HelperDelegationEndToEnd, AnEditingWorkerWorksInItsOwnWorktreeAtHead) {
  Team t;
  const std::string git = "git -C '" + t.h.project() + "' ";
  // A worktree at HEAD needs a commit to start from, so this must precede the delegation. The
  // author is given on the command line, so the commit does not depend on the machine's git
  // settings.
  ProcessTestSupport::shell(git + "init -q && echo one > '" + t.h.project() + "/committed.txt' && " + git +
                            "add committed.txt && " + git + "-c user.name=t -c user.email=t@t commit -q -m start");
  bridgetest::writeFile(fs::path(t.h.project()) / "notes.txt", "not committed\n");

  t.delegate(2, false, "Rename the flush helper.");
  const fs::path worktree = textOf(t.codex.accept()["cwd"]);
  EXPECT_EQ(worktree.parent_path(), t.h.home.bridge().worktrees());
  EXPECT_TRUE(fs::exists(worktree / "committed.txt"));
  EXPECT_FALSE(fs::exists(worktree / "notes.txt"));  // the user's uncommitted change stays behind
  t.codex.handshake();
  EXPECT_EQ(textOf(t.codex.lastThreadStart["params"]["cwd"]), worktree.native());
  EXPECT_EQ(textOf(t.codex.lastThreadStart["params"]["sandbox"]), "workspace-write");
  t.codex.agentMessage("Renamed it in one file.");
  t.codex.completeTurn();

  const auto [text, failed] = t.toolResult(2);
  ASSERT_FALSE(failed) << text;
  EXPECT_EQ(textOf(CodexJSON::decode(text)["worktree"]), worktree.native());
  EXPECT_EQ(t.trail(), (std::vector<std::string>{"queued: Queued",
                                                 "working: Separate worktree at HEAD; uncommitted project changes "
                                                 "excluded",
                                                 "working: Codex worker started", "ready: Ready for lead review"}));
  EXPECT_EQ(t.worker().worktree, worktree.native());
  // Kept for review, and known to the project's git.
  EXPECT_NE(ProcessTestSupport::shell(git + "worktree list").find(worktree.native()), std::string::npos);
  EXPECT_TRUE(t.codexGone());
}

TEST(HelperDelegationEndToEnd, ApprovalsAreDecidedInTheAppOrRefusedByPolicy) {
  Team t;
  t.delegate(2, true);
  t.codex.accept();
  t.codex.handshake();
  ASSERT_TRUE(t.waitForRow("working: Codex worker started"));

  const CodexJSON change{{"path", "src/cache.cpp"},
                         {"kind", CodexJSON{{"type", "update"}, {"move_path", nullptr}}},
                         {"diff", "@@ -1 +1 @@\n-flush()\n+flushAll()\n"}};
  struct Case {
    const char* name;
    std::function<void()> ask;  // Codex's request, id `request`
    CodexJSON request;
    std::optional<bool> userAllows;  // nothing: declined without asking the user
    std::string shown;               // part of the review text the user sees
  };
  // The cases share one worker and one turn and must run in this order: the last asks about file
  // change f1 again, after the second has used up its details.
  const std::vector<Case> cases{
      {"a command the user accepts",
       [&] {
         t.codex.request("cmd-1", commandApproval, {{"itemId", "c1"}, {"command", "make test"}, {"reason", "run tests"}});
       },
       "cmd-1", true, "Command: \"make test\"\nAction: command\n\nWorking directory: " + t.h.project()},
      {"a file change the user declines",
       [&] {
         // The approval request carries no more than the item id. The path, kind and diff shown to
         // the user come from this earlier item, so it must be sent first.
         t.codex.itemStarted(CodexJSON{{"type", "fileChange"}, {"id", "f1"}, {"status", "inProgress"},
                                       {"changes", CodexJSON::array({change})}});
         t.codex.request(17, fileApproval, {{"itemId", "f1"}});
       },
       17, false, "Path: src/cache.cpp\nKind: update\nMove destination: none\nDiff:\n"},
      {"a command without its command line",
       [&] { t.codex.request("cmd-3", commandApproval, {{"itemId", "c3"}, {"command", ""}}); }, "cmd-3",
       std::nullopt, ""},
      {"the same file change again, its details used up",
       [&] { t.codex.request(18, fileApproval, {{"itemId", "f1"}}); }, 18, std::nullopt, ""},
  };
  // The extra requests get ids 101 and 102, apart from the 17 and 18 used by the cases.
  int extra = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.ask();
    if (c.userAllows) {
      ASSERT_TRUE(t.h.main.waitUntil([](const CodexSnapshot& s) {
        return !s.workers.empty() && s.workers[0].phase == CodexWorkerPhase::approval;
      }));
      const CodexWorker w = t.worker();
      ASSERT_TRUE(w.approvalID && w.approvalDescription);
      EXPECT_NE(w.approvalDescription->find(c.shown), std::string::npos) << *w.approvalDescription;
      // One approval waits at a time: another request meanwhile is declined at once.
      t.codex.request(++extra, commandApproval, {{"itemId", "c9"}, {"command", "rm -rf build"}});
      // This being the next message also shows that the first request is still unanswered while
      // the user decides.
      EXPECT_EQ(t.codex.next(), CodexJSON({{"id", extra}, {"result", CodexJSON{{"decision", "decline"}}}}));
      t.h.hub.decide(w.id, *w.approvalID, *c.userAllows).get().wait();
    }
    // Both a refusal by the user and an empty optional, where nobody was asked, give "decline".
    const char* answer = c.userAllows == std::optional<bool>(true) ? "accept" : "decline";
    EXPECT_EQ(t.codex.next(), CodexJSON({{"id", c.request}, {"result", CodexJSON{{"decision", answer}}}}));
    ASSERT_TRUE(t.waitForRow(c.userAllows ? "working: Approval decision returned to Codex"
                                          : std::string("working: ") + declinedUnreviewable));
  }

  t.codex.agentMessage("Tests pass.");
  t.codex.completeTurn();
  const auto [text, failed] = t.toolResult(2);
  EXPECT_FALSE(failed) << text;
  // The declined extra requests leave no row, and the two requests refused without asking produce
  // the same row, which appears once.
  EXPECT_EQ(t.trail(), (std::vector<std::string>{
                           "queued: Queued",
                           "working: Codex worker started",
                           "approval: Needs approval: item/commandExecution/requestApproval",
                           "working: Returning approval decision to Codex",
                           "working: Approval decision returned to Codex",
                           "working: fileChange",
                           "approval: Needs approval: item/fileChange/requestApproval",
                           "working: Returning approval decision to Codex",
                           "working: Approval decision returned to Codex",
                           std::string("working: ") + declinedUnreviewable,
                           "ready: Ready for lead review",
                       }));
}

TEST(HelperDelegationEndToEnd, AWorkerEndedMidTurnIsStoppedAndReported) {
  struct Case {
    const char* name;
    std::function<void(Team&)> end;
    bool interrupted;  // Codex is asked to interrupt the turn before it is stopped
    std::string error;
    std::vector<std::string> lastRows;
  };
  // Each case gets a Team of its own, because ending the worker also ends its Codex.
  const std::vector<Case> cases{
      {"the lead cancels it with tovik_cancel",
       [](Team& t) {
         t.call(3, "tovik_cancel", {{"worker", t.worker().id}});
         EXPECT_EQ(t.toolResult(3), std::make_pair(std::string(R"({"cancelled":true})"), false));
       },
       true, "Worker cancelled", {"cancelled: Stopping", "cancelled: Worker cancelled"}},
      {"the lead cancels every worker of its root",
       [](Team& t) {
         // Without a worker id the cancellation covers the whole root, here its single worker.
         t.call(3, "tovik_cancel", {});
         EXPECT_EQ(t.toolResult(3), std::make_pair(std::string(R"({"cancelled":true})"), false));
       },
       true, "Worker cancelled", {"cancelled: Stopping", "cancelled: Worker cancelled"}},
      {"Codex cancels the lead's call",
       [](Team& t) {
         // Request 2 is the delegation itself. This is a notification and gets no answer, but the
         // delegation still returns an error result, which is read below.
         t.send(CodexJSON{{"jsonrpc", "2.0"},
                          {"method", "notifications/cancelled"},
                          {"params", CodexJSON{{"requestId", 2}, {"reason", "user interrupted"}}}});
       },
       true, "Worker cancelled by originating caller", {"cancelled: Worker cancelled by originating caller"}},
      {"the worker's Codex crashes", [](Team& t) { t.codex.hangUp(); }, false, "Codex runtime closed",
       {"failed: Codex runtime closed"}},
      // Its last report cannot reach the app any more.
      {"the app quits", [](Team& t) { t.h.server.stop(); }, true, "Tovik bridge is unavailable", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Team t;
    t.delegate(2, true);
    t.codex.accept();
    t.codex.handshake();
    t.codex.itemStarted(CodexJSON{{"type", "commandExecution"}, {"id", "c1"}});
    ASSERT_TRUE(t.waitForRow("working: commandExecution"));

    c.end(t);
    if (c.interrupted) {
      EXPECT_EQ(t.codex.expect("turn/interrupt"),
                CodexJSON::decode(R"({"id":999999,"method":"turn/interrupt",
                                      "params":{"threadId":"thread-1","turnId":"turn-1"}})"));
      EXPECT_TRUE(t.codex.ended());
    }
    EXPECT_EQ(t.toolResult(2), std::make_pair(c.error, true));
    // These rows are common to all cases; each adds its own ending, and the case where the app
    // quits adds none.
    std::vector<std::string> rows{"queued: Queued", "working: Codex worker started", "working: commandExecution"};
    rows.insert(rows.end(), c.lastRows.begin(), c.lastRows.end());
    EXPECT_EQ(t.trail(), rows);
    EXPECT_TRUE(t.codexGone());
  }
}

TEST(HelperDelegationEndToEnd, AHelperKilledMidTurnLeavesNoProcessBehind) {
  // A Codex that ignores the termination signals and leaves a child behind.
  Team t({{"SCRIPTED_APP_SERVER_STUBBORN", "1"}, {"SCRIPTED_APP_SERVER_DESCENDANT", "1"}});
  t.delegate(2, true);
  t.codex.accept();
  t.codex.handshake();
  ASSERT_TRUE(t.waitForRow("working: Codex worker started"));
  const pid_t descendant = static_cast<pid_t>(*t.codex.hello()["descendant"].asInt());
  ASSERT_GT(descendant, 0);

  // SIGKILL cannot be caught, so the helper has no chance to stop Codex or report; the cleanup
  // must come from the watchdog outside it.
  t.helper->signal(SIGKILL);
  ASSERT_TRUE(t.helper->wait());
  EXPECT_TRUE(t.codexGone());
  EXPECT_TRUE(ProcessTestSupport::waitUntil(20, [&] { return !ProcessTestSupport::running(descendant); }));

  // Nobody reports for the worker any more: the app still shows it working
  // until its lease runs out, and the coordinator's lease watchdog then shows
  // it disconnected with its stop unconfirmed.
  EXPECT_EQ(t.trail().back(), "working: Codex worker started");
  // The hub runs on the harness's fake clock, so the lease passes without real waiting, and the
  // expiry check is then run directly.
  t.h.clock->advance(15.1);
  t.h.hub.expireLeases().get().wait();
  EXPECT_TRUE(t.waitForRow("disconnected: Worker connection lost; stop unconfirmed"));
}
