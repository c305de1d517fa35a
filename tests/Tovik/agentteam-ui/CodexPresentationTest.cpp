// The agent team on the mascots: the lead state over the island's places and
// a worker's robot.

#include <gtest/gtest.h>

#include <string>

#include "../mascot/BotEngineFixture.h"
#include "CodexPresentation.h"
#include "QtTestSupport.h"

using CodexPresentation::Surface;

namespace {

const std::string project = "/home/u/project";

// By default a root is connected, not paused and in the snapshot's own project, so a case names
// just what differs.
CodexRoot root(const std::string& id, const std::string& phase = "Connected", bool paused = false,
               const std::string& where = project) {
  CodexRoot r;
  r.id = id;
  r.project = where;
  r.phase = phase;
  r.paused = paused;
  return r;
}

// The colour is written in upper case on purpose of no test: QColor::name() gives lower case,
// which is why the configure test expects "#5ac8fa".
CodexWorker worker(const std::string& id, const std::string& rootID, CodexWorkerPhase phase) {
  CodexWorker w;
  w.id = id;
  w.rootID = rootID;
  w.phase = phase;
  w.owned = true;
  w.color = "#5AC8FA";
  return w;
}

CodexSnapshot connected() {
  CodexSnapshot s;
  s.connectedProject = project;
  s.roots = {root("A"), root("B")};
  return s;
}

// An empty expected value means that leadState() has nothing to say for the place, which differs
// from an explicit idle.
struct LeadCase {
  const char* name;
  CodexSnapshot snapshot;
  Surface surface;
  std::optional<BotState> override;
  std::optional<BotState> expected;
};

std::vector<LeadCase> leadCases() {
  std::vector<LeadCase> cases;
  CodexSnapshot working = connected();
  working.workers = {worker("w1", "A", CodexWorkerPhase::working)};
  // A worker is busy on the team page, so without the override this would not be empty; a set
  // override makes the team yield.
  cases.push_back({"override wins over everything", working, Surface::teamPage, BotState::dizzy, std::nullopt});
  CodexSnapshot unconnected = working;
  unconnected.connectedProject.reset();
  cases.push_back({"no project", unconnected, Surface::compact, std::nullopt, std::nullopt});
  cases.push_back({"other page", working, Surface::other, std::nullopt, std::nullopt});
  cases.push_back({"compact shows the team", working, Surface::compact, std::nullopt, BotState::working});

  CodexSnapshot mainApproval = connected();
  mainApproval.mainApprovals = {CodexMainApproval{}};
  // A default-built approval is enough: its presence counts, not its content.
  cases.push_back({"lead approval", mainApproval, Surface::compact, std::nullopt, BotState::approval});

  CodexSnapshot queued = connected();
  queued.workers = {worker("w1", "A", CodexWorkerPhase::queued)};
  // A queued worker gives idle, not an empty result, in both places.
  cases.push_back({"queued alone, compact", queued, Surface::compact, std::nullopt, BotState::idle});
  cases.push_back({"queued alone, team page", queued, Surface::teamPage, std::nullopt, BotState::idle});

  CodexSnapshot leadWorks = connected();
  leadWorks.roots = {root("A", "Working")};
  cases.push_back({"lead works, compact", leadWorks, Surface::compact, std::nullopt, BotState::working});
  CodexSnapshot leadElsewhere = connected();
  // The lead's own phase counts even without workers, but just for a root whose project is the
  // connected one; the path is the single difference from the case before.
  leadElsewhere.roots = {root("A", "Working", false, "/elsewhere")};
  cases.push_back({"another project's lead works", leadElsewhere, Surface::compact, std::nullopt, std::nullopt});
  CodexSnapshot leadReady = connected();
  leadReady.roots = {root("A", "Ready")};
  cases.push_back({"lead ready, team page", leadReady, Surface::teamPage, std::nullopt, BotState::idle});
  // A ready lead gives idle on the team page and nothing in the compact place, unlike the queued
  // worker above, which gives idle in both.
  cases.push_back({"lead ready, compact", leadReady, Surface::compact, std::nullopt, std::nullopt});

  CodexSnapshot paused = connected();
  paused.roots = {root("A", "Working", true), root("B", "Working")};
  // The paused root A has a worker still queued, and that makes the pause count: thinking comes
  // before the working state of root B.
  paused.workers = {worker("q", "A", CodexWorkerPhase::queued), worker("w", "B", CodexWorkerPhase::working)};
  cases.push_back({"paused root before working", paused, Surface::compact, std::nullopt, BotState::thinking});
  CodexSnapshot pausedApproval = paused;
  // The approval belongs to the root that isn't paused, so it is ranked over the whole team and
  // not root by root.
  pausedApproval.workers.push_back(worker("a", "B", CodexWorkerPhase::approval));
  cases.push_back({"approval beats pause", pausedApproval, Surface::compact, std::nullopt, BotState::approval});
  CodexSnapshot pausedIdle = connected();
  pausedIdle.roots = {root("A", "Working", true), root("B", "Working")};
  // Root A is still paused but has no worker left, so its pause is passed over and B's worker
  // decides.
  pausedIdle.workers = {worker("w", "B", CodexWorkerPhase::working)};
  cases.push_back({"paused root without workers", pausedIdle, Surface::compact, std::nullopt, BotState::working});

  CodexSnapshot mixed = connected();
  // The searching worker stands first in the list and under the first root, so a rule that took
  // the first worker would fail here.
  mixed.workers = {worker("s", "A", CodexWorkerPhase::searching), worker("t", "B", CodexWorkerPhase::thinking)};
  cases.push_back({"thinking before searching", mixed, Surface::compact, std::nullopt, BotState::thinking});
  CodexSnapshot searching = connected();
  // A ready worker maps to idle when drawn as a robot, but here it must not weaken the searching
  // state of the other.
  searching.workers = {worker("s", "A", CodexWorkerPhase::searching), worker("r", "A", CodexWorkerPhase::ready)};
  cases.push_back({"finished workers do not count", searching, Surface::compact, std::nullopt, BotState::searching});
  return cases;
}

TEST(CodexPresentationTest, LeadStateFollowsTheRulesInOrder) {
  for (const LeadCase& c : leadCases())
    EXPECT_EQ(CodexPresentation::leadState(c.snapshot, c.surface, c.override), c.expected) << c.name;
}

class ConfigureTest : public BotEngineFixture {
 protected:
  // This override hides the fixture's SetUp, so it calls it by name, after the application has
  // been made.
  void SetUp() override {
    testApplication();
    BotEngineFixture::SetUp();
  }
};

TEST_F(ConfigureTest, WorkerPhasesBecomeStatesAndColours) {
  const std::vector<std::tuple<CodexWorkerPhase, BotState>> table{
      {CodexWorkerPhase::queued, BotState::idle},        {CodexWorkerPhase::working, BotState::working},
      {CodexWorkerPhase::thinking, BotState::thinking},  {CodexWorkerPhase::searching, BotState::searching},
      {CodexWorkerPhase::approval, BotState::approval},  {CodexWorkerPhase::ready, BotState::idle},
      {CodexWorkerPhase::failed, BotState::error},       {CodexWorkerPhase::cancelled, BotState::idle},
      {CodexWorkerPhase::disconnected, BotState::question},
  };
  for (const auto& [phase, state] : table) {
    // One engine serves the whole table, so the flag is set again in each round to show that
    // configure() clears it.
    engine->isMini = true;
    CodexPresentation::configure(*engine, worker("w", "A", phase), false);
    EXPECT_EQ(engine->state, state) << rawValue(phase);
    EXPECT_FALSE(engine->isMini);
    // bodyColor is optional; this stops the test before the next line reads through an empty one.
    ASSERT_TRUE(engine->bodyColor);
    EXPECT_EQ(engine->bodyColor->name(), QStringLiteral("#5ac8fa"));
  }
}

TEST_F(ConfigureTest, UnreadableColourLeavesNoBodyColour) {
  CodexWorker w = worker("w", "A", CodexWorkerPhase::working);
  // The engine starts with a colour from before, so the first round shows that an unreadable text
  // clears it and doesn't leave the old one standing.
  engine->bodyColor = QColor(Qt::red);
  // "blue" is a name QColor itself would accept, so configure() is stricter than Qt here;
  // "#12345G" has the right length but a digit that isn't hexadecimal.
  for (const char* text : {"", "blue", "#12345G"}) {
    w.color = text;
    CodexPresentation::configure(*engine, w, true);
    EXPECT_FALSE(engine->bodyColor) << text;
  }
}

TEST_F(ConfigureTest, WithoutAnimationTheRobotRestsAtOnce) {
  // This puts the engine into the failed state first, so the two later calls with the same worker
  // bring no change of state, and what they do depends on the animation flag.
  CodexPresentation::configure(*engine, worker("w", "A", CodexWorkerPhase::failed), true);
  engine->setProperty(u"roll", 0.4);
  engine->ox = 0.3;
  engine->oy = -0.2;
  engine->open = 0.1;
  engine->animate(QStringLiteral("yaw"), {{0.8, 600}});
  CodexPresentation::configure(*engine, worker("w", "A", CodexWorkerPhase::failed), true);
  EXPECT_FALSE(engine->tweens.empty()) << "animated: the transitions keep playing";
  // The same worker without animation drops the running tweens and their locks and sets the pose
  // directly. At rest open is 1, while the roll and both offsets are 0.
  CodexPresentation::configure(*engine, worker("w", "A", CodexWorkerPhase::failed), false);
  EXPECT_TRUE(engine->tweens.empty());
  EXPECT_TRUE(engine->locks.empty());
  EXPECT_EQ(engine->open, 1);
  EXPECT_EQ(engine->roll, 0);
  EXPECT_EQ(engine->ox, 0);
  EXPECT_EQ(engine->oy, 0);
}

}  // namespace
