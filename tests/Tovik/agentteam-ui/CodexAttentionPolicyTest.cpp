// Which decisions wait for the user, in which order the island shows them,
// when the one reminder comes, and what the policy forgets.

#include "CodexAttentionPolicy.h"

#include <gtest/gtest.h>

#include "AttentionFixtures.h"

using namespace AttentionFixtures;

namespace {

// Keeps the order, so comparing the result checks priority as well as membership.
std::vector<QString> ids(const std::vector<CodexAttentionNotice>& notices) {
  std::vector<QString> out;
  for (const auto& n : notices) out.push_back(n.id);
  return out;
}

// One of each kind, listed out of priority order in the snapshot.
CodexSnapshot oneOfEach() {
  CodexSnapshot s = team();
  // Ten seconds old: past the two-second grace the tests pass in, and well within the 300-second
  // window.
  s.mainReviews = {mainReview(start + -10.0)};
  s.workers = {approvalWorker("W1", "A1")};
  s.mainApprovals = {mainApproval("M1")};
  return s;
}

}  // namespace

TEST(CodexAttentionPolicy, PendingListsApprovalsThenWorkerApprovalsThenReviewsWithTheirTexts) {
  // The last argument is the grace in seconds that a review must have aged before it is listed.
  const auto pending = CodexAttentionPolicy::pending(oneOfEach(), start, 2);
  ASSERT_EQ(ids(pending),
            (std::vector<QString>{"approval|M1", "worker|W1|A1", "main|R1|T1|Bash|k2|"}));
  const QString p = QString::fromStdString(project);
  // The third field is set only for the worker's notice and the seventh only for the lead
  // session's approval. Here the body is the tool, for a worker it is "reviewer", and for a review
  // it is a fixed sentence.
  EXPECT_EQ(pending[0], (CodexAttentionNotice{"approval|M1", "R1", std::nullopt, "Needs your approval", "Bash", p,
                                              QString("M1"), false}));
  EXPECT_EQ(pending[1], (CodexAttentionNotice{"worker|W1|A1", "R1", QString("W1"), "Needs your approval", "reviewer",
                                              p, std::nullopt, false}));
  EXPECT_EQ(pending[2], (CodexAttentionNotice{"main|R1|T1|Bash|k2|", "R1", std::nullopt, "Permission review",
                                              "Open workspace to check this request.", p, std::nullopt, false}));
  // This splits the two approval kinds from reviews; only approvals get a reminder.
  EXPECT_TRUE(pending[0].concernsApproval());
  EXPECT_TRUE(pending[1].concernsApproval());
  EXPECT_FALSE(pending[2].concernsApproval());
}

TEST(CodexAttentionPolicy, OnlyLiveRootsOfTheConnectedProjectAndOwnedWorkersWithAnApprovalIdWait) {
  struct Case {
    const char* name;
    std::function<void(CodexSnapshot&)> change;
    std::vector<QString> expected;
  };
  // The connected project and a live root in it are needed by all three kinds. Approvals and
  // reviews of the lead session also need the root to be working at their own turn, so "Ready" or
  // turn "T2" leaves just the worker's. The worker cases fail one condition at a time and must not
  // affect the other two notices.
  const std::vector<Case> cases = {
      {"no connected project", [](CodexSnapshot& s) { s.connectedProject.reset(); }, {}},
      {"root disconnected", [](CodexSnapshot& s) { s.roots[0].phase = "Disconnected"; }, {}},
      {"root of another project", [](CodexSnapshot& s) { s.roots[0].project = "/elsewhere"; }, {}},
      // A live root that does not work keeps its workers' approvals only.
      {"root ready", [](CodexSnapshot& s) { s.roots[0].phase = "Ready"; }, {"worker|W1|A1"}},
      {"root at another turn", [](CodexSnapshot& s) { s.roots[0].turnID = "T2"; }, {"worker|W1|A1"}},
      {"worker not owned", [](CodexSnapshot& s) { s.workers[0].owned = false; },
       {"approval|M1", "main|R1|T1|Bash|k2|"}},
      {"worker without approval id", [](CodexSnapshot& s) { s.workers[0].approvalID.reset(); },
       {"approval|M1", "main|R1|T1|Bash|k2|"}},
      {"worker with empty approval id", [](CodexSnapshot& s) { s.workers[0].approvalID = ""; },
       {"approval|M1", "main|R1|T1|Bash|k2|"}},
      {"worker working", [](CodexSnapshot& s) { s.workers[0].phase = CodexWorkerPhase::working; },
       {"approval|M1", "main|R1|T1|Bash|k2|"}},
  };
  for (const auto& c : cases) {
    // A fresh snapshot for each case, so that one change cannot leak into the next.
    CodexSnapshot s = oneOfEach();
    c.change(s);
    EXPECT_EQ(ids(CodexAttentionPolicy::pending(s, start, 2)), c.expected) << c.name;
  }
}

TEST(CodexAttentionPolicy, AReviewWaitsFromTheGraceUntilTheEndOfItsWindow) {
  // The lower bound is included and the upper one is not: age 2 waits already, age 300 no longer
  // does.
  const std::vector<std::pair<double, bool>> ages = {{1.999, false}, {2, true}, {299.9, true}, {300, false}};
  for (const auto& [age, waits] : ages) {
    CodexSnapshot s = team();
    s.mainReviews = {mainReview(start + -age)};
    EXPECT_EQ(CodexAttentionPolicy::pending(s, start, 2).size(), waits ? 1u : 0u) << "age " << age;
  }
  // The strip asks without a grace.
  CodexSnapshot fresh = team();
  // Age 0 with grace 0 meets the included lower bound, so the review is listed at once.
  fresh.mainReviews = {mainReview(start)};
  EXPECT_EQ(CodexAttentionPolicy::pending(fresh, start, 0).size(), 1u);
}

TEST(CodexAttentionPolicy, AReviewHeldAsAnApprovalGivesOneNoticeTheApprovals) {
  CodexSnapshot s = team();
  // Both are given "same", which marks them as one request. The approval wins, so the user is not
  // asked twice for it.
  s.mainApprovals = {mainApproval("M1", "same")};
  s.mainReviews = {mainReview(start + -10.0, "same")};
  EXPECT_EQ(ids(CodexAttentionPolicy::pending(s, start, 2)), std::vector<QString>{"approval|M1"});
}

TEST(CodexAttentionPolicy, NextShowsEachNoticeOnceInPriorityOrderAndOnlyWhenAllowed) {
  CodexAttentionPolicy policy;
  const CodexSnapshot s = oneOfEach();
  // Not allowed to show, so nothing may be marked as delivered; otherwise the notice would be lost
  // once showing is allowed again.
  EXPECT_FALSE(policy.next(s, std::nullopt, false, start, true));
  EXPECT_TRUE(policy.delivered.empty());
  // The Codex desktop app in front, whatever the case of its class.
  EXPECT_FALSE(policy.next(s, QString("codex"), true, start, true));
  EXPECT_FALSE(policy.next(s, QString("CODEX"), true, start, true));

  std::vector<QString> shown;
  // An unknown frontmost application is not Codex.
  while (auto notice = policy.next(s, std::nullopt, true, start, false)) shown.push_back(notice->id);
  EXPECT_EQ(shown, ids(CodexAttentionPolicy::pending(s, start, 2)));
  // The stored time is the one passed in, and reminders are counted from it.
  EXPECT_EQ(policy.deliveredAt.at("worker|W1|A1"), start);
}

TEST(CodexAttentionPolicy, OneReminderPerApprovalAfterTwoMinutesWhileRemindersAreOn) {
  CodexAttentionPolicy policy;
  CodexSnapshot s = team();
  s.workers = {approvalWorker("W1", "A1")};
  s.mainReviews = {mainReview(start + -5.0)};
  ASSERT_TRUE(policy.next(s, QString("kitty"), true, start, false));  // the worker's approval
  // next() hands out one notice per call, so the review needs a call of its own.
  ASSERT_TRUE(policy.next(s, QString("kitty"), true, start, false));  // the review
  // The deadline belongs to the worker's approval. The review was delivered at the same moment but
  // adds none.
  EXPECT_EQ(policy.reminderDeadline(s, start), start + 120);

  // Two refusals for different reasons: at 119.9 seconds reminders are on but it is too early, and
  // at 120 it is time but they are off. The second must not use up the reminder.
  EXPECT_FALSE(policy.next(s, QString("kitty"), true, start + 119.9, true));
  // Delivered before reminders were on, and reminded once they are.
  EXPECT_FALSE(policy.next(s, QString("kitty"), true, start + 120, false));
  const auto reminder = policy.next(s, QString("kitty"), true, start + 120, true);
  ASSERT_TRUE(reminder);
  EXPECT_EQ(reminder->id, "worker|W1|A1");
  EXPECT_TRUE(reminder->isReminder);
  // Once only, and the review (gone by now anyway) never.
  EXPECT_FALSE(policy.next(s, QString("kitty"), true, start + 400, true));
  // The approval is still waiting, but once reminded it has no further deadline, so nothing would
  // be scheduled for it.
  EXPECT_FALSE(policy.reminderDeadline(s, start + 400));
}

TEST(CodexAttentionPolicy, MarksOfNoticesThatStoppedWaitingGoAtTheNextCallWhateverElseHolds) {
  CodexAttentionPolicy policy;
  CodexSnapshot s = team();
  s.workers = {approvalWorker("W1", "A1")};
  ASSERT_TRUE(policy.next(s, std::nullopt, true, start, true));
  // The second call, 120 seconds on, returns the reminder, so the policy now holds both a delivery
  // and a reminder mark for the pruning to remove.
  ASSERT_TRUE(policy.next(s, std::nullopt, true, start + 120, true));

  CodexSnapshot answered = s;
  answered.workers[0].phase = CodexWorkerPhase::working;
  // Pruned even while nothing may be shown and Codex is in front.
  EXPECT_FALSE(policy.next(answered, QString("Codex"), false, start + 121, true));
  // Comparing with a default policy covers all its marks at once, the reminder's included.
  EXPECT_EQ(policy, CodexAttentionPolicy{});
  // The same decision coming back is new again.
  EXPECT_TRUE(policy.next(s, std::nullopt, true, start + 122, true));

  CodexSnapshot disconnected = s;
  // Without a connected project nothing is pending, so the mark set by the call just before has to
  // go, though the worker itself is unchanged.
  disconnected.connectedProject.reset();
  EXPECT_FALSE(policy.next(disconnected, std::nullopt, true, start + 123, true));
  EXPECT_EQ(policy, CodexAttentionPolicy{});
}

TEST(CodexAttentionPolicy, TheThreadLinkNeedsAUUIDAndKeepsItsSpelling) {
  // The whole string has to be a UUID: one with a path after it gives no link. Upper and lower
  // case are both accepted and copied unchanged into the link.
  const std::vector<std::pair<QString, std::optional<QString>>> cases = {
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"0199a213-81c0-7800-8aa1-bbab2a035a53", QString("codex://threads/0199a213-81c0-7800-8aa1-bbab2a035a53")},
      {"0199A213-81C0-7800-8AA1-BBAB2A035A53", QString("codex://threads/0199A213-81C0-7800-8AA1-BBAB2A035A53")},
      {"0199a213-81c0-7800-8aa1-bbab2a035a53/../x", std::nullopt},
  };
  for (const auto& [root, link] : cases) EXPECT_EQ(CodexAttentionPolicy::conversationURL(root), link) << root.toStdString();
}

TEST(CodexAttentionPolicy, ReviewRoutesNameEachWorkingRootOnce) {
  CodexSnapshot s = team({root("R1"), root("R2", "Ready")});
  // Two reviews belong to R1, one of them 900 seconds old, and together they give a single route.
  // The third is moved to R2, which is only "Ready" and so gets none.
  s.mainReviews = {mainReview(start, "a"), mainReview(start + -900.0, "b"), mainReview(start, "c")};
  s.mainReviews[2].rootID = "R2";
  EXPECT_EQ(CodexAttentionPolicy::reviewRoutes(s), std::vector<QString>{"R1"});
}
