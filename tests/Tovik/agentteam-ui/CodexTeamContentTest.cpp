// The team page's model: what it lists and opens, and what it reports back
// to the island, driven through snapshots as the coordinator publishes them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodexTeamContent.h"

namespace {

const std::string project = "/home/u/project";
using Mode = CodexTeamContent::Mode;

// The turnID matches the one in approval() and review(), which keeps those requests current. A
// test that changes it on the root makes them outdated. lastActivity matters only for the order of
// reviewRoots().
CodexRoot root(const std::string& id, const std::string& phase, double lastActivity = 0) {
  CodexRoot r;
  r.id = id;
  r.project = project;
  r.phase = phase;
  r.turnID = "turn";
  r.lastActivity = CodexDate{lastActivity};
  return r;
}

// Meets the conditions for a decision on the page: owned, in the approval phase, with an approval
// id and a description that is not blank. Tests break one of these at a time.
CodexWorker waiting(const std::string& id, const std::string& approvalID, const std::string& description = "Run ls") {
  CodexWorker w;
  w.id = id;
  w.rootID = "lead";
  w.phase = CodexWorkerPhase::approval;
  w.owned = true;
  w.approvalID = approvalID;
  w.approvalDescription = description;
  return w;
}

// The key links an approval to a review of the same tool call. The default "k" matches no review
// in these tests, so an approval hides a review only when the test passes that review's key.
CodexMainApproval approval(const std::string& id, const std::string& key = "k") {
  CodexMainApproval a;
  a.id = id;
  a.rootID = "lead";
  a.turnID = "turn";
  a.tool = "Bash";
  a.key = key;
  return a;
}

CodexMainReview review(const std::string& key) {
  CodexMainReview r;
  r.rootID = "lead";
  r.turnID = "turn";
  r.tool = "Bash";
  r.key = key;
  return r;
}

// With the default phase the lead counts as idle for the empty state. Tests that need an active
// main task pass "Working".
CodexSnapshot connected(const std::string& leadPhase = "Connected") {
  CodexSnapshot s;
  s.connectedProject = project;
  s.roots = {root("lead", leadPhase)};
  return s;
}

// Records what the page reports to the island.
struct Island {
  // Starts at a value no list can have, so an expected count of 0 proves that the page really
  // reported it.
  int64_t count = -1;
  bool reviewVisible = false;
  // Starts as true for the same reason: the false expected after a collapse can only come from a
  // call of detailsHover.
  bool detailsHovered = true;
  std::vector<std::string> approvedMain;

  // The callbacks capture this, so the Island must stay at its address and outlive the content
  // that holds them. The designated initialisers have to follow the order in which Actions
  // declares its members.
  CodexTeamContent::Actions actions() {
    return {.setManualReview = [](const std::string&, bool) {},
            .approveMain = [this](const std::string& id, bool) { approvedMain.push_back(id); },
            .cancelRoot = [](const std::string&) {},
            .cancel = [](const std::string&) {},
            .approve = [](const std::string&, const std::string&, bool) {},
            .detailsHover = [this](bool h) { detailsHovered = h; },
            .visibleCountChanged = [this](int64_t c) { count = c; },
            .reviewVisibilityChanged = [this](bool v) { reviewVisible = v; }};
  }
};

// The order of the members matters. island is built first because the initialiser of content calls
// island.actions(), and it is destroyed last, so a report made while content goes away still
// reaches a live object.
struct Page {
  Island island;
  CodexTeamContent content{island.actions()};
};

}  // namespace

TEST(CodexTeamContent, EmptyStatesFollowTheProjectTheLeadAndHistory) {
  struct Case {
    const char* name;
    CodexSnapshot snapshot;
    bool history;
    const char* title;
    const char* subtitle;
  };
  // This snapshot has a working root but no connected project. It shows that the missing project
  // decides the text before the state of the lead is considered.
  CodexSnapshot none;
  none.roots = {root("lead", "Working")};
  const Case cases[] = {
      {"no project", none, false, "No active workers", "Connect your workspace in Settings to get started."},
      {"lead working", connected("Working"), false, "Your agent is working",
       "The main task is active. No subagents are running."},
      {"lead idle", connected(), false, "No active workers", "Workers appear when Tovik delegates a task."},
      {"history", connected("Working"), true, "No recent activity", "Recent assignments will be kept here."},
  };
  for (const Case& c : cases) {
    Page page;
    // The four values are the snapshot, whether the page is expanded, a requested worker review
    // and a requested main review. Later tests pass false as the second value to collapse the
    // page.
    page.content.appear({c.snapshot, true, {}, {}});
    page.content.setShowingHistory(c.history);
    EXPECT_TRUE(page.content.showsEmptyState()) << c.name;
    EXPECT_FALSE(page.content.showsApprovals()) << c.name;
    EXPECT_EQ(page.content.emptyTitle(), c.title) << c.name;
    EXPECT_EQ(page.content.emptySubtitle(), c.subtitle) << c.name;
    EXPECT_EQ(page.island.count, 0) << c.name;
  }
}

// Approvals waiting in the list count as a visible review only from the third one on: two leave
// reviewVisible false, the third turns it on without a card being opened.
TEST(CodexTeamContent, ApprovalsFillThePageAndThreeMakeAReviewVisible) {
  Page page;
  CodexSnapshot s = connected("Working");
  s.mainApprovals = {approval("a1"), approval("a2")};
  page.content.appear({s, true, {}, {}});
  EXPECT_TRUE(page.content.showsApprovals());
  EXPECT_FALSE(page.content.showsEmptyState());
  EXPECT_FALSE(page.island.reviewVisible);

  s.mainApprovals.push_back(approval("a3"));
  page.content.update({s, true, {}, {}});
  EXPECT_TRUE(page.island.reviewVisible);

  // Approvals belong to the current list. In history they are hidden even though the snapshot
  // still holds three, so the empty state appears.
  page.content.setShowingHistory(true);
  EXPECT_FALSE(page.content.showsApprovals());
  EXPECT_TRUE(page.content.showsEmptyState());
  EXPECT_EQ(page.content.emptyTitle(), "No recent activity");
}

// One tool call can be present both as a review and as an approval with the same key. "held" is in
// both lists and is shown as an approval only, which leaves "open" as the single hint.
TEST(CodexTeamContent, AReviewHeldAsAnApprovalIsNotAHint) {
  Page page;
  CodexSnapshot s = connected("Working");
  s.mainReviews = {review("held"), review("open")};
  s.mainApprovals = {approval("a1", "held")};
  page.content.appear({s, true, {}, {}});
  ASSERT_EQ(page.content.mainReviews().size(), 1U);
  EXPECT_EQ(page.content.mainReviews()[0].key, "open");
  EXPECT_TRUE(page.content.showsHint());

  // The reviews still carry "turn" while the root has moved on to "later", so they no longer apply
  // and the hint goes away.
  s.roots[0].turnID = "later";
  page.content.update({s, true, {}, {}});
  EXPECT_FALSE(page.content.showsHint());
}

// The worker must be owned, its description must hold more than whitespace, and its current
// approval id must equal the one in the request. If one of these fails, the page stays on the list
// and reports no visible review.
TEST(CodexTeamContent, ARequestedWorkerReviewOpensOnlyWhenItCanBeDecidedHere) {
  struct Case {
    const char* name;
    CodexWorker worker;
    bool opens;
  };
  CodexWorker subagent = waiting("w", "ap");
  subagent.owned = false;
  const Case cases[] = {
      {"decidable", waiting("w", "ap"), true},
      {"blank description", waiting("w", "ap", " \n\t"), false},
      {"not owned", subagent, false},
      {"other approval", waiting("w", "older"), false},
  };
  for (const Case& c : cases) {
    Page page;
    CodexSnapshot s = connected("Working");
    s.workers = {c.worker};
    // The request holds its own id, the worker's id and the approval's id. "ap" is therefore
    // compared with the worker's approvalID, and the worker waiting on "older" is not opened.
    page.content.appear({s, true, CodexReviewRequest{"r1", "w", "ap"}, {}});
    EXPECT_EQ(page.content.mode(), c.opens ? Mode::workerCard : Mode::list) << c.name;
    EXPECT_EQ(page.island.reviewVisible, c.opens) << c.name;
  }
}

// When both requests are present, the main one wins if its approval exists. "gone" is not in the
// snapshot, so the worker request is used instead of leaving the page on the list.
TEST(CodexTeamContent, AStaleLeadRequestFallsBackToTheWorkerRequest) {
  Page page;
  CodexSnapshot s = connected("Working");
  s.workers = {waiting("w", "ap")};
  s.mainApprovals = {approval("a1")};
  page.content.appear({s, true, {}, {}});
  EXPECT_EQ(page.content.mode(), Mode::list);

  page.content.update({s, true, CodexReviewRequest{"r1", "w", "ap"}, CodexMainReviewRequest{"m1", "gone"}});
  EXPECT_EQ(page.content.mode(), Mode::workerCard);

  // "a1" does exist, so the main card replaces the worker card that is already open, although the
  // worker request is unchanged and still valid.
  page.content.update({s, true, CodexReviewRequest{"r1", "w", "ap"}, CodexMainReviewRequest{"m2", "a1"}});
  EXPECT_EQ(page.content.mode(), Mode::mainCard);
  EXPECT_EQ(page.content.selectedMain()->id, "a1");
}

// An open card is bound to the approval it was opened for, not just to the worker. Otherwise a
// click meant for ap1 could answer ap2, which the user has not read.
TEST(CodexTeamContent, ANewApprovalOfTheOpenWorkerClosesItsCard) {
  Page page;
  CodexSnapshot s = connected("Working");
  s.workers = {waiting("w", "ap1")};
  page.content.appear({s, true, {}, {}});
  page.content.openWorker(s.workers[0]);
  EXPECT_EQ(page.content.mode(), Mode::workerCard);

  s.workers = {waiting("w", "ap2")};
  page.content.update({s, true, {}, {}});
  EXPECT_EQ(page.content.mode(), Mode::list);
  EXPECT_FALSE(page.island.reviewVisible);

  // Opening the worker again binds the card to the approval it has now.
  page.content.openWorker(s.workers[0]);
  EXPECT_EQ(page.content.selectedWorker()->approvalID, "ap2");

  // Leaving approval but staying listed keeps the card, now on the details.
  s.workers[0].phase = CodexWorkerPhase::working;
  page.content.update({s, true, {}, {}});
  EXPECT_EQ(page.content.mode(), Mode::workerCard);
  // Ready workers leave the current list, and their card closes.
  s.workers[0].phase = CodexWorkerPhase::ready;
  page.content.update({s, true, {}, {}});
  EXPECT_EQ(page.content.mode(), Mode::list);
}

// What a tap selected is gone after a collapse, while a request that is passed in again is judged
// afresh each time the page shows.
TEST(CodexTeamContent, CollapsingClearsWhatATapOpenedButARequestOpensAgain) {
  Page page;
  CodexSnapshot s = connected("Working");
  s.workers = {waiting("w", "ap"), waiting("v", "ap9")};
  s.mainApprovals = {approval("a1")};
  page.content.appear({s, true, {}, {}});
  // Only the two listed workers are counted; the main approval a1 adds nothing.
  EXPECT_EQ(page.island.count, 2);
  page.content.openMain("a1");
  page.content.hover("v", true);
  EXPECT_TRUE(page.island.reviewVisible);

  // The collapse resets the selection and the hovered row and also reports hover, count and review
  // visibility to the island, so nothing stays marked there while the page is closed.
  page.content.update({s, false, {}, {}});
  EXPECT_EQ(page.content.mode(), Mode::list);
  EXPECT_FALSE(page.content.hoveredWorkerID());
  EXPECT_FALSE(page.island.detailsHovered);
  EXPECT_EQ(page.island.count, 0);
  EXPECT_FALSE(page.island.reviewVisible);
  // Expanding brings the count back to 2, but not the card for a1, since no request asks for it.
  page.content.update({s, true, {}, {}});
  EXPECT_EQ(page.content.mode(), Mode::list);
  EXPECT_EQ(page.island.count, 2);

  // The same request, still valid, opens again when the page returns.
  const CodexReviewRequest request{"r1", "w", "ap"};
  page.content.update({s, true, request, {}});
  EXPECT_EQ(page.content.mode(), Mode::workerCard);
  // Leaving the page reports a count of 0 just as collapsing does.
  page.content.disappear();
  EXPECT_EQ(page.island.count, 0);
  // The request arrives once while the page is collapsed. This must not use it up, because the
  // next appear() has to open the card for the same request id.
  page.content.update({s, false, request, {}});
  page.content.appear({s, true, request, {}});
  EXPECT_EQ(page.content.mode(), Mode::workerCard);
}

TEST(CodexTeamContent, ADecidedApprovalLeavesItsCard) {
  Page page;
  CodexSnapshot s = connected("Working");
  s.mainApprovals = {approval("a1")};
  page.content.appear({s, true, {}, {}});
  page.content.openMain("a1");
  EXPECT_EQ(page.content.mode(), Mode::mainCard);
  // An approval missing from the next snapshot counts as decided, and its card closes. The
  // selection itself has to be dropped then, not merely hidden.
  s.mainApprovals.clear();
  page.content.update({s, true, {}, {}});
  EXPECT_EQ(page.content.mode(), Mode::list);
  // A later approval under the same id is not opened by a stale selection.
  s.mainApprovals = {approval("a1")};
  page.content.update({s, true, {}, {}});
  EXPECT_EQ(page.content.mode(), Mode::list);
}

// d has later activity than the listed roots but is disconnected, and e is the newest but belongs
// to another project, so both are left out. c comes first with 9. a and b tie at 5, and a is
// placed first although b stands earlier in the snapshot.
TEST(CodexTeamContent, ReviewRootsAreTheConnectedProjectsLiveRootsNewestFirst) {
  Page page;
  CodexSnapshot s = connected();
  s.roots = {root("b", "Working", 5), root("a", "Ready", 5), root("c", "Connected", 9), root("d", "Disconnected", 20)};
  CodexRoot elsewhere = root("e", "Working", 30);
  elsewhere.project = "/elsewhere";
  s.roots.push_back(elsewhere);
  page.content.appear({s, true, {}, {}});
  std::vector<std::string> ids;
  for (const CodexRoot& r : page.content.reviewRoots()) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b"}));
}

// When the pointer moves between rows, the new row's enter can arrive before the old row's leave.
// A leave therefore clears the highlight only if it names the row that is highlighted now.
TEST(CodexTeamContent, ALateLeaveOfThePreviousRowKeepsTheNewRowHighlighted) {
  Page page;
  page.content.appear({connected(), true, {}, {}});
  page.content.hover("a", true);
  page.content.hover("b", true);
  page.content.hover("a", false);
  EXPECT_EQ(page.content.hoveredWorkerID(), "b");
  page.content.hover("b", false);
  EXPECT_FALSE(page.content.hoveredWorkerID());
}

// Stopping works on lead tasks, not on single workers. b and c share "second", which is cancelled
// once, and "subagents" is spared because its only worker is not owned.
TEST(CodexTeamContent, StopAllCancelsEachLeadTaskWithAnOwnedWorkerOnce) {
  std::vector<std::string> cancelled;
  Island island;
  CodexTeamContent::Actions actions = island.actions();
  // Replaced before the content is built, because the content receives its actions on
  // construction. The other callbacks still refer to island, which is declared earlier and so
  // outlives content.
  actions.cancelRoot = [&](const std::string& root) { cancelled.push_back(root); };
  CodexTeamContent content(actions);
  CodexSnapshot s = connected("Working");
  s.roots.push_back(root("second", "Working"));
  s.roots.push_back(root("subagents", "Working"));
  CodexWorker a = waiting("a", "x"), b = waiting("b", "y"), c = waiting("c", "z"), d = waiting("d", "q");
  b.rootID = "second";
  c.rootID = "second";
  d.rootID = "subagents";
  d.owned = false;
  s.workers = {a, b, c, d};
  content.appear({s, true, {}, {}});
  content.stopAll();
  // The order of the cancellations is not part of the rule, so it is removed before comparing. A
  // duplicate would still show up.
  std::ranges::sort(cancelled);
  EXPECT_EQ(cancelled, (std::vector<std::string>{"lead", "second"}));
}
