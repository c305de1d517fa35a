// The real helper, started as Codex starts it, against the real bridge
// server and hub: the two sides agree on the directory, the token, the frames
// and the operations.

#include <gtest/gtest.h>

#include "../../TovikCodexBridge/HelperProcess.h"
#include "HubTestSupport.h"

using namespace bridgetest;

namespace {

// Hook events are fed to the helper process on its standard input, and both its printed answer and
// the state left in the hub are checked. Plain hooks run to completion in one call. A manual
// review keeps the process open while the test, as the user, decides through the hub, so the
// decision must come before the process is finished.
const std::string turn = turnAt(1'700'000'001'000);

class HelperEndToEnd : public ::testing::Test {
 protected:
  HubHarness h;

  // Entries in `extra` replace the standard ones of the same name.
  CodexJSON event(const std::string& name, CodexJSON::Object extra = {}) {
    CodexJSON::Object e{{"hook_event_name", name}, {"session_id", "sess-1"}, {"cwd", h.project()},
                        {"turn_id", turn},         {"model", "gpt-5.1-codex"}};
    for (auto& [key, value] : extra) e[key] = value;
    return CodexJSON(std::move(e));
  }
  CodexJSON permission() {
    return event("PermissionRequest", {{"tool_name", "Bash"},
                                       {"tool_input", CodexJSON{{"command", "ls /tmp"}}},
                                       {"tool_use_id", "call_1"},
                                       {"permission_mode", "default"}});
  }
  // A failed exit is recorded with the helper's error output, but decoding still goes on.
  CodexJSON output(const HelperProcess::Result& result) {
    EXPECT_TRUE(result.exitedZero()) << result.err;
    return CodexJSON::decode(result.out);
  }
};

}  // namespace

TEST_F(HelperEndToEnd, LeadPromptGetsItsContext) {
  CodexJSON printed = output(HelperProcess::run({"hook"}, h.home.path().string(), event("UserPromptSubmit").encode()));
  const std::string* context = printed["hookSpecificOutput"]["additionalContext"].stringValue();
  ASSERT_NE(context, nullptr) << printed.encode();
  // The expected token is read from the hub, so the printed capability is compared with the one
  // actually held.
  std::string token = h.inspect([](const CodexHub& hub) { return hub.capabilities().at("sess-1").token; });
  EXPECT_TRUE(context->starts_with("Tovik is connected to this Codex task (root=sess-1, turn=" + turn +
                                   ", revision=1, capability=" + token + ")."))
      << *context;
  ASSERT_EQ(h.main.last().roots.size(), 1u);
  EXPECT_EQ(h.main.last().roots[0].model, "gpt-5.1-codex");
}

TEST_F(HelperEndToEnd, ManualReviewDecidedInTheApp) {
  // Both decisions run against the same hub, so the second round also needs the first to have left
  // the queue empty.
  for (bool allow : {true, false}) {
    h.prompt("sess-1", turn);
    h.hub.setManualReview("sess-1", true).get().wait();
    h.hub.setManualAvailable(true).get().wait();

    // Started without waiting for its end, because the hook blocks until the decision below;
    // running it to completion here would leave nobody to decide.
    HelperProcess process({"hook", "--manual-review"}, h.home.path().string());
    process.write(permission().encode());
    process.closeInput();
    ASSERT_TRUE(h.main.waitUntil([](const CodexSnapshot& s) { return !s.mainApprovals.empty(); }));
    const CodexMainApproval request = h.main.last().mainApprovals[0];
    EXPECT_EQ(request.tool, "Bash");
    EXPECT_EQ(request.rootID, "sess-1");
    h.hub.decideMain(request.id, allow).get().wait();

    CodexJSON decision = output(process.finish())["hookSpecificOutput"]["decision"];
    EXPECT_EQ(decision["behavior"], CodexJSON(allow ? "allow" : "deny"));
    // Delivered and ended: the queue holds nothing more.
    EXPECT_TRUE(h.inspect([](const CodexHub& hub) { return hub.manualReviews().leases.empty(); }));
  }
}

TEST_F(HelperEndToEnd, ReviewSwitchedOffLeavesTheDecisionToCodex) {
  h.prompt("sess-1", turn);
  HelperProcess::Result result = HelperProcess::run({"hook", "--manual-review"}, h.home.path().string(),
                                                    permission().encode());
  // An empty object carries no decision, so Codex applies its own approval handling. Review was
  // not switched on for this session, which the trace records as "disabled".
  EXPECT_EQ(output(result), CodexJSON::object());
  CodexJSON traces = h.inspect([](const CodexHub& hub) { return hub.hookTraces().json("sess-1"); });
  ASSERT_EQ(traces.arrayValue()->size(), 1u);
  EXPECT_EQ((*traces.arrayValue())[0]["manualStatus"], CodexJSON("disabled"));
  EXPECT_EQ((*traces.arrayValue())[0]["usablePermissionEvents"], CodexJSON(1));
}
