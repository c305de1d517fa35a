// A lead session's permission request answered on the island's card: the
// real helper started as Codex starts a PermissionRequest hook, the real
// coordinator, hub and bridge server, the attention controller and the
// attention page (offscreen). The click reaches Codex as the hook's output.

#include <gtest/gtest.h>

#include <QPushButton>
#include <future>

#include "../../TovikCodexBridge/HelperProcess.h"
#include "AttentionPage.h"
#include "BridgeTestSupport.h"
#include "CodexAttentionContent.h"
#include "CodexHubAccess.h"
#include "CodexMainApprovalContent.h"
#include "CoordinatorBridgeFixture.h"
#include "HeadlessAttention.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"

using namespace bridgetest;

namespace {

// The same id goes into the hook events and into setManualReview, which ties the two together.
const std::string session = "019b2a3c-1111-7000-8000-000000000001";
const std::string turn = "019b2a3c-2222-7000-8000-000000000001";

class ReviewCardOverTheBridge : public CoordinatorBridgeFixture {
 protected:
  ReviewCardOverTheBridge() { attention.state.islandScreenFrame.set(QRectF(0, 0, 1920, 1080)); }

  // Hides the base version rather than overriding it, so it must be called on this class. The
  // controller shares the coordinator's scheduler and notification center.
  CodexCoordinator::Services services() {
    CodexCoordinator::Services s = CoordinatorBridgeFixture::services();
    s.makeAttention = attention.maker(scheduler, notifications);
    return s;
  }

  CodexJSON event(const std::string& name, CodexJSON::Object extra = {}) {
    CodexJSON::Object e{{"hook_event_name", name}, {"session_id", session}, {"cwd", project},
                        {"turn_id", turn},         {"model", "gpt-5"}};
    // Extra fields are assigned last, so one with the name of a standard field replaces it.
    for (auto& [key, value] : extra) e[key] = value;
    return CodexJSON(std::move(e));
  }

  // Runs the helper to its end while the main thread keeps serving.
  HelperProcess::Result finish(HelperProcess& process) {
    // Waiting for the helper blocks, and the helper may need an answer that this thread has to
    // serve. The wait therefore runs on another thread while waitUntil polls here. If the limit
    // passes, the test is marked failed but get() still waits for the helper.
    auto done = std::async(std::launch::async, [&] { return process.finish(); });
    EXPECT_TRUE(waitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60));
    return done.get();
  }

  HeadlessAttention attention;
};

// Hidden buttons are passed over even when the name fits; null means none is showing.
QPushButton* buttonNamed(QWidget& root, const QString& name) {
  for (QPushButton* b : root.findChildren<QPushButton*>())
    if (b->accessibleName() == name && b->isVisible()) return b;
  return nullptr;
}

}  // namespace

TEST_F(ReviewCardOverTheBridge, AClickOnTheCardIsTheHooksAnswer) {
  CodexCoordinator c(services());
  c.start();
  ASSERT_TRUE(c.isServing());
  ASSERT_TRUE(waitUntil([&] { return c.snapshot().connectedProject == project; }));
  // The page receives this object's address, so it is kept outside the loop and outlives each
  // page.
  const CodexTeam team = c.team();

  struct Case {
    const char* button;
    const char* behavior;
    std::optional<std::string> message;
  };
  const std::vector<Case> cases = {{"Allow once", "allow", std::nullopt},
                                   {"Decline", "deny", std::string("Declined by you in Tovik.")}};
  for (const Case& k : cases) {
    // The session's prompt event is handled to its end before manual review is switched on for
    // that session.
    HelperProcess prompt({"hook"}, home.path().string());
    prompt.write(event("UserPromptSubmit").encode());
    prompt.closeInput();
    ASSERT_TRUE(finish(prompt).exitedZero());
    c.setManualReview(session, true);
    // The switch reaches the snapshot later, so the request is held back until it shows; otherwise
    // the hook could arrive before manual review is on.
    ASSERT_TRUE(waitUntil([&] { return c.snapshot().manualReviewRoots.count(session) == 1; }));

    // This helper stays running until the card is answered, so its result is collected only after
    // the click.
    HelperProcess hook({"hook", "--manual-review"}, home.path().string());
    hook.write(event("PermissionRequest", {{"tool_name", "Bash"},
                                           {"tool_input", CodexJSON{{"command", "touch marker"}}},
                                           {"tool_use_id", "call_1"},
                                           {"permission_mode", "default"}})
                   .encode());
    hook.closeInput();
    // The request waits in the island as a card, not asked in Codex.
    ASSERT_TRUE(waitUntil([&] {
      // The hub's list and the island's notice are separate states. Both must be there, and the
      // notice must carry a main approval's id, before a card can be expected.
      const auto& notice = attention.state.codexAttention();
      return !c.snapshot().mainApprovals.empty() && notice && notice->mainApprovalID;
    }, 30)) << k.button;
    AttentionPage page(attention.state, &team, 78);
    page.setSize(QSizeF(500, 108));
    page.widget()->show();
    // Lets the show and layout events run, since the button search accepts visible buttons only.
    drainEvents();
    ASSERT_NE(page.content().mainCard(), nullptr) << k.button;
    EXPECT_TRUE(page.content().mainCard()->requestView().toPlainText().contains("touch marker"));
    QPushButton* button = buttonNamed(*page.widget(), k.button);
    ASSERT_NE(button, nullptr) << k.button;
    button->click();

    const HelperProcess::Result result = finish(hook);
    ASSERT_TRUE(result.exitedZero()) << result.err;
    // For "Allow once" the helper prints hookSpecificOutput.decision.behavior as "allow"; for
    // "Decline" it is "deny" and a message is checked too.
    const CodexJSON decision = CodexJSON::decode(result.out)["hookSpecificOutput"]["decision"];
    EXPECT_EQ(decision["behavior"], CodexJSON(k.behavior)) << result.out;
    if (k.message) {
      EXPECT_EQ(decision["message"], CodexJSON(*k.message)) << result.out;
    }
    // The helper can end before the snapshot catches up. Waiting for an empty list also keeps the
    // first round's request from satisfying the second round's wait.
    ASSERT_TRUE(waitUntil([&] { return c.snapshot().mainApprovals.empty(); }));
    // Answered: the card has turned into the banner.
    EXPECT_NE(page.content().banner(), nullptr);
    // Clears the leftover banner so the next round begins without a notice.
    if (attention.state.codexAttention()) c.dismissAttention(attention.state.codexAttention()->id);
  }
  c.shutdown();
}
