/*
 * Drives a CodexWorkerRun entirely in memory: a clock moved by hand, a fake bridge in place of the
 * application and a channel that keeps what the run writes to Codex. Messages from Codex enter
 * through deliver and the run's client; answers appear in channel.written, while progress reports
 * and approval requests appear among the bridge's recorded calls. Decisions, steering and
 * cancellation come the other way, as control replies that checkControl fetches and applies. A
 * test therefore sets up its reply first and then forces a check.
 */
#include "CodexWorkerRun.h"

#include <gtest/gtest.h>

#include "CodexWorkerRuntime.h"
#include "WorkerTestSupport.h"

using namespace WorkerTestSupport;

namespace {

const char* commandApproval = "item/commandExecution/requestApproval";
const char* fileApproval = "item/fileChange/requestApproval";
const char* approvalID = "0D7E6A4C-5B2F-4E1A-9C3D-8F6B2A1E4D70";

// The clock, the bridge and the channel stand before the run because it uses them; members are
// destroyed in reverse order, so the run goes before anything it refers to.
class WorkerRunTest : public ::testing::Test {
 protected:
  ManualClock clock;
  FakeBridge bridge;
  bool callerCancelled = false;
  MemoryChannel channel{&clock};
  // The deadline is fixed here, 1800 seconds after the clock's starting time. The cancellation
  // lambda reads the flag at each call, so a test can flip it after the run is built.
  CodexWorkerRun run{"worker-1", "/project", bridge.function(), [this] { return callerCancelled; },
                     clock.time + 1800, clock.function()};

  // Connects on first use with a fixed thread and turn. Until a test calls this, directly or
  // through deliver, the run has no client, which is how the cases before a turn exists are made.
  CodexAppServerClient& codex() {
    if (!run.client()) {
      run.connect(channel);
      run.client()->setThread("thread-1");
      run.client()->setTurn("turn-1");
    }
    return *run.client();
  }
  // Stamps the message with the same thread and turn that codex() sets, so that it belongs to the
  // running turn. With an id it is a request that Codex wants answered, without one a
  // notification.
  void deliver(const std::string& method, CodexJSON::Object params, std::optional<int> id = std::nullopt) {
    params["threadId"] = "thread-1";
    params["turnId"] = "turn-1";
    CodexJSON::Object message{{"method", method}, {"params", CodexJSON(std::move(params))}};
    if (id) message["id"] = *id;
    codex().dispatch(CodexJSON(std::move(message)));
  }
  void askCommand(int id, const std::string& command = "make test") {
    deliver(commandApproval, {{"itemId", "item-1"}, {"command", command}}, id);
  }
  CodexJSON lastWritten() { return channel.written.empty() ? CodexJSON() : channel.written.back(); }
};

TEST_F(WorkerRunTest, ControlIsAskedAtMostEveryHalfSecondUnlessForced) {
  EXPECT_TRUE(run.checkControl(false).has_value());  // the first one always asks
  clock.time += 0.3;
  EXPECT_FALSE(run.checkControl(false).has_value());
  EXPECT_EQ(bridge.count("control"), 1u);
  EXPECT_TRUE(run.checkControl(true).has_value());
  clock.time += 0.5;
  // At 0.8 seconds, half a second after the forced request, an unforced check asks again. That
  // makes three requests: the first, the forced one and this one.
  EXPECT_TRUE(run.checkControl(false).has_value());
  EXPECT_EQ(bridge.count("control"), 3u);
  EXPECT_EQ(bridge.calls("control")[0].payload.encode(CodexJSON::sorted), R"({"worker":"worker-1"})");
}

TEST_F(WorkerRunTest, OnlyATrueCancelStopsTheWorker) {
  bridge.setControlReply([] { return CodexJSON("not an object"); });
  EXPECT_EQ(textOf(*run.checkControl(true)), "not an object");
  bridge.setControlReply([] { return CodexJSON{{"cancel", "yes"}, {"start", true}}; });
  EXPECT_EQ(errorOf([&] { run.checkControl(true); }), "(no error)");
  bridge.setControlReply([] { return CodexJSON{{"start", true}}; });
  EXPECT_EQ(errorOf([&] { run.checkControl(true); }), "(no error)");
  bridge.setControlReply([] { return CodexJSON{{"cancel", true}, {"start", true}}; });
  EXPECT_EQ(errorOf([&] { run.checkControl(true); }), "Worker cancelled");
}

TEST_F(WorkerRunTest, TheCallersCancellationAndTheLifetimeComeBeforeAnyRequest) {
  callerCancelled = true;
  EXPECT_EQ(errorOf([&] { run.checkControl(true); }), "Worker cancelled by originating caller");
  callerCancelled = false;
  // Exactly 1800 seconds after the start already counts as exceeded; the limit itself is not part
  // of the lifetime.
  clock.time += 1800;
  EXPECT_EQ(errorOf([&] { run.checkControl(true); }), "Worker lifetime exceeded");
  EXPECT_EQ(bridge.count("control"), 0u);

  bridge.failWith("Tovik is disconnected");
  // Back to 1799 seconds, inside the lifetime, so this time the request is made and the bridge's
  // own error comes through unchanged.
  clock.time -= 1;
  EXPECT_EQ(errorOf([&] { run.checkControl(true); }), "Tovik is disconnected");
}

TEST_F(WorkerRunTest, ADecisionForTheWaitingApprovalGoesBackToCodex) {
  askCommand(41);
  ASSERT_TRUE(run.relay().pending().has_value());
  auto approvals = bridge.calls("approval");
  ASSERT_EQ(approvals.size(), 1u);
  EXPECT_EQ(textOf(approvals[0].payload["kind"]), commandApproval);
  EXPECT_EQ(textOf(approvals[0].payload["worker"]), "worker-1");
  EXPECT_EQ(textOf(approvals[0].payload["description"]).rfind("Command: \"make test\"\nAction: command\n", 0), 0u)
      << approvals[0].payload.encode();
  EXPECT_EQ(bridge.count("control"), 1u);  // asked at once, forced

  // A decision for another approval, or without an id, is not ours.
  bridge.once({{"decision", "accept"}, {"approvalID", "11111111-2222-3333-4444-555555555555"}});
  run.checkControl(true);
  bridge.once({{"decision", "accept"}});
  run.checkControl(true);
  EXPECT_TRUE(run.relay().pending().has_value());
  EXPECT_TRUE(channel.written.empty());

  bridge.once({{"decision", "decline"}, {"approvalID", approvalID}});
  run.checkControl(true);
  EXPECT_FALSE(run.relay().pending().has_value());
  EXPECT_EQ(lastWritten(), CodexJSON::decode(R"({"id":41,"result":{"decision":"decline"}})"));
  EXPECT_EQ(bridge.progress().back(), "working: Approval decision returned to Codex");
  EXPECT_EQ(textOf(bridge.calls("update").back().payload["runtimeThread"]), "thread-1");

  // A decision with nothing waiting changes nothing.
  bridge.once({{"decision", "accept"}, {"approvalID", approvalID}});
  run.checkControl(true);
  EXPECT_EQ(channel.written.size(), 1u);
}

TEST_F(WorkerRunTest, AnUnknownDecisionWordFailsTheWorker) {
  askCommand(7);
  bridge.once({{"decision", "approve"}, {"approvalID", approvalID}});
  EXPECT_EQ(errorOf([&] { run.checkControl(true); }), "Invalid approval decision");
  EXPECT_TRUE(channel.written.empty());
}

TEST_F(WorkerRunTest, ADecisionAlreadyWaitingIsSeenWhenTheApprovalIsAsked) {
  bridge.once({});  // consumed by nothing yet
  // The forced check that follows an approval request already finds this decision, so the answer
  // is written inside askCommand, with no further checkControl in the test.
  bridge.setControlReply([] {
    return CodexJSON{{"cancel", false}, {"decision", "accept"}, {"approvalID", approvalID}};
  });
  askCommand(3);
  EXPECT_EQ(lastWritten(), CodexJSON::decode(R"({"id":3,"result":{"decision":"accept"}})"));
}

TEST_F(WorkerRunTest, AfterCodexStoppedDecisionsAndSteeringGoNowhere) {
  askCommand(5);
  // Request 5 is still pending here, with a matching decision on its way. Once the run is
  // finished, neither the decision nor the steering text is written to the channel.
  run.finish();
  bridge.once({{"decision", "accept"}, {"approvalID", approvalID}, {"steer", "also this"}});
  run.checkControl(true);
  EXPECT_TRUE(channel.written.empty());
  bridge.cancelWorker();  // a cancellation still counts
  EXPECT_EQ(errorOf([&] { run.checkControl(true); }), "Worker cancelled");
}

TEST_F(WorkerRunTest, SteeringReachesTheRunningTurnCutToItsLimit) {
  bridge.once({{"steer", "too early"}});
  run.checkControl(true);  // no turn yet: dropped
  codex();
  EXPECT_TRUE(channel.written.empty());

  // 20,000 bytes in all. A cut at 16,384 would keep one byte of the three-byte character, so the
  // whole character goes and 16,383 bytes remain.
  std::string text(16'383, 'a');
  text += "\xE2\x82\xAC";  // a three-byte character across 16,384 bytes
  text += std::string(3'614, 'b');
  bridge.once({{"steer", text}});
  run.checkControl(true);
  ASSERT_EQ(channel.written.size(), 1u);
  const CodexJSON& steer = channel.written[0];
  EXPECT_EQ(textOf(steer["method"]), "turn/steer");
  EXPECT_EQ(textOf(steer["params"]["threadId"]), "thread-1");
  EXPECT_EQ(textOf(steer["params"]["expectedTurnId"]), "turn-1");
  EXPECT_EQ(textOf(steer["params"]["input"].arrayValue()->at(0)["type"]), "text");
  EXPECT_EQ(textOf(steer["params"]["input"].arrayValue()->at(0)["text"]), std::string(16'383, 'a'));
}

TEST_F(WorkerRunTest, ProgressFollowsTheTypeOfTheItemsThatStart) {
  codex();
  // A type is reported when it differs from the one before: the second commandExecution adds
  // nothing, but the one after reasoning is reported again. Five typed items thus give four lines,
  // and the item without a type adds the plain word working.
  for (const char* type : {"commandExecution", "commandExecution", "reasoning", "commandExecution", "webSearch"})
    deliver("item/started", {{"item", CodexJSON{{"type", type}, {"id", "i"}}}});
  deliver("item/started", {{"item", CodexJSON{{"id", "no type"}}}});
  EXPECT_EQ(bridge.progress(), (std::vector<std::string>{"working: commandExecution", "thinking: reasoning",
                                                         "working: commandExecution", "searching: webSearch",
                                                         "working: working"}));
}

TEST_F(WorkerRunTest, TheLastAgentMessageIsTheResult) {
  codex();
  deliver("item/completed", {{"item", CodexJSON{{"type", "agentMessage"}, {"text", "first"}}}});
  deliver("item/completed", {{"item", CodexJSON{{"type", "agentMessage"}, {"text", "second"}}}});
  deliver("item/completed", {{"item", CodexJSON{{"type", "reasoning"}, {"text", "not a result"}}}});
  EXPECT_EQ(run.resultText(), "second");
  deliver("item/completed", {{"item", CodexJSON{{"type", "agentMessage"}}}});
  EXPECT_EQ(run.resultText(), "");
}

TEST_F(WorkerRunTest, ReportsCarryTheWorktreeAndCutTheirTexts) {
  run.setWorktree("/worktrees/A");
  EXPECT_EQ(run.directory(), "/worktrees/A");
  std::string progress;
  for (int i = 0; i < 300; ++i) progress += "\xC3\xA9";  // 300 two-byte characters
  std::string result(65'535, 'r');
  // 65,537 bytes now. A cut at 65,536 would fall between the two bytes of this character, so it is
  // left out whole.
  result += "\xC3\xA9";
  run.update("ready", progress, result);
  const CodexJSON payload = bridge.calls("update").back().payload;
  EXPECT_EQ(textOf(payload["progress"]), progress.substr(0, 512));
  EXPECT_EQ(textOf(payload["result"]), std::string(65'535, 'r'));
  EXPECT_EQ(textOf(payload["worktree"]), "/worktrees/A");
  EXPECT_TRUE(payload["runtimeThread"].isNull());
  EXPECT_EQ(textOf(payload["phase"]), "ready");
}

TEST(WorkerTextTest, BoundedNeverSplitsACharacter) {
  const std::string text = "a\xC3\xA9z";  // a, é (two bytes), z
  // The four bytes are a at 0, é at 1 and 2, and z at 3. A limit of 2 ends inside é and backs up
  // to 1; a limit of 3 ends just behind it.
  EXPECT_EQ(CodexWorkerRuntime::bounded(text, 2), "a");
  EXPECT_EQ(CodexWorkerRuntime::bounded(text, 3), "a\xC3\xA9");
  EXPECT_EQ(CodexWorkerRuntime::bounded(text, 0), "");
  EXPECT_EQ(CodexWorkerRuntime::bounded(text, -4), "");
  EXPECT_EQ(CodexWorkerRuntime::bounded(text, 100), text);
}

// The approval relay, through the run that owns it.

CodexJSON fileChangeItem(const std::string& id, const std::string& status = "inProgress") {
  // The kind carries no move path, which the description shows as a move destination of none. A
  // status of inProgress makes the item reviewable; the tests pass completed to get one that is
  // not.
  return CodexJSON{{"type", "fileChange"},
                   {"id", id},
                   {"status", status},
                   {"changes", CodexJSON::array({CodexJSON{{"path", "src/a.cpp"},
                                                           {"kind", CodexJSON{{"type", "update"}}},
                                                           {"diff", "@@ -1 +1 @@\n-old\n+new\n"}}})}};
}

TEST_F(WorkerRunTest, RequestsThatCannotBeDescribedAreDeclinedWithoutAskingTheUser) {
  askCommand(1, "");
  EXPECT_EQ(lastWritten(), CodexJSON::decode(R"({"id":1,"result":{"decision":"decline"}})"));
  EXPECT_EQ(bridge.progress().back(),
            "working: Approval declined because complete details exceed review limits or are unavailable");

  deliver(fileApproval, {{"itemId", "item-9"}}, 2);  // no item started
  deliver("item/started", {{"item", fileChangeItem("item-9", "completed")}});
  deliver(fileApproval, {{"itemId", "item-9"}}, 3);  // the item is not reviewable
  // This item could be reviewed, but the request names another one, so its changes must not be
  // shown for it.
  deliver("item/started", {{"item", fileChangeItem("item-9")}});
  deliver(fileApproval, {{"itemId", "item-8"}}, 4);  // another item
  EXPECT_EQ(bridge.count("approval"), 0u);
  EXPECT_EQ(channel.written.size(), 4u);
  for (const auto& answer : channel.written) EXPECT_EQ(textOf(answer["result"]["decision"]), "decline");
}

TEST_F(WorkerRunTest, AFileChangeIsReviewedOnceAndTheItemIsUsedUp) {
  deliver("item/started", {{"item", fileChangeItem("item-9")}});
  deliver(fileApproval, {{"itemId", "item-9"}, {"reason", "needs a fix"}}, 11);
  ASSERT_EQ(bridge.count("approval"), 1u);
  const std::string description = textOf(bridge.calls("approval")[0].payload["description"]);
  EXPECT_NE(description.find("Path: src/a.cpp\nKind: update\nMove destination: none\nDiff:\n"), std::string::npos);
  EXPECT_NE(description.find("\n\nItem: item-9\nWorking directory: /project\n"), std::string::npos);

  bridge.once({{"decision", "accept"}, {"approvalID", approvalID}});
  run.checkControl(true);
  EXPECT_EQ(lastWritten(), CodexJSON::decode(R"({"id":11,"result":{"decision":"accept"}})"));

  // The same item is asked about again. Its details were used up by the first review, so the
  // request is declined without reaching the user.
  deliver(fileApproval, {{"itemId", "item-9"}}, 12);
  EXPECT_EQ(bridge.count("approval"), 1u);
  EXPECT_EQ(lastWritten(), CodexJSON::decode(R"({"id":12,"result":{"decision":"decline"}})"));
}

TEST_F(WorkerRunTest, ACompletedItemIsForgotten) {
  deliver("item/started", {{"item", fileChangeItem("item-9")}});
  deliver("item/completed", {{"item", fileChangeItem("item-9", "completed")}});
  EXPECT_FALSE(run.relay().fileItem().has_value());
}

TEST_F(WorkerRunTest, ASecondApprovalWhileOneWaitsIsDeclinedAndTheFirstStillGetsItsDecision) {
  askCommand(21);
  // Only one approval can wait at a time. Request 22 is answered first, and 21 stays pending; the
  // ids keep the two answers apart.
  askCommand(22, "rm -rf build");
  EXPECT_EQ(bridge.count("approval"), 1u);
  EXPECT_EQ(lastWritten(), CodexJSON::decode(R"({"id":22,"result":{"decision":"decline"}})"));
  bridge.once({{"decision", "accept"}, {"approvalID", approvalID}});
  run.checkControl(true);
  EXPECT_EQ(lastWritten(), CodexJSON::decode(R"({"id":21,"result":{"decision":"accept"}})"));
}

TEST_F(WorkerRunTest, AnApprovalWithoutIdentityOrARefusedOneFailsTheWorker) {
  bridge.setApprovalID("not-a-uuid");
  // Without a valid id no decision could be matched to the request, so the run fails and keeps
  // nothing pending.
  EXPECT_EQ(errorOf([&] { askCommand(1); }), "Tovik did not provide approval identity");
  EXPECT_FALSE(run.relay().pending().has_value());

  bridge.failWith("Invalid or unreviewable approval request.");
  EXPECT_EQ(errorOf([&] { askCommand(2); }), "Invalid or unreviewable approval request.");
}

}  // namespace
