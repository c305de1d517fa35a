// The coordinator on the Qt main thread with a recording hub: start and its
// failure, applying snapshots (review requests, attention, watchdog),
// connecting and disconnecting projects with the real file operations off
// the main thread, the actions and quitting.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <map>
#include <numeric>
#include <stdexcept>

#include "CodexAttentionController.h"
#include "CodexConnection.h"
#include "CodexConnectionFixtures.h"
#include "CodexCoordinator.h"
#include "CodexHelperLocation.h"
#include "CodexHooksFile.h"
#include "CodexState.h"
#include "FakeCodexHub.h"
#include "HeadlessAttention.h"
#include "IslandView.h"
#include "JsonFileUserDefaults.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"

namespace fs = std::filesystem;
using coordinatortest::FakeCodexHub;
using coordinatortest::FakeServer;
// What the coordinator's snapshot has to tell, in order.
using Said = std::vector<std::string>;

namespace {

// Owns a fresh directory for the life of the object and removes it with all its contents at the
// end, so tests do not see each other's files.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tovik-coordinator-XXXXXX").string();
    // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real path
    // only after this call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The root ID matches the one teamWith creates, so the worker belongs to that root. Workers are
// owned unless a test says otherwise.
CodexWorker worker(std::string id, CodexWorkerPhase phase, bool owned = true) {
  CodexWorker w;
  w.id = std::move(id);
  w.rootID = "root-1";
  w.role = "tester";
  w.phase = phase;
  w.owned = owned;
  return w;
}

// The defaults make an approval that can be reviewed: an owned worker in the approval phase, with
// an approval ID and a description that is not blank. Tests spoil one of these at a time.
CodexWorker awaitingApproval(std::string id, std::string approvalID = "A1", std::string description = "Run make") {
  CodexWorker w = worker(std::move(id), CodexWorkerPhase::approval);
  w.approvalID = std::move(approvalID);
  w.approvalDescription = std::move(description);
  return w;
}

// A snapshot of a connected project with one root and these workers.
CodexSnapshot teamWith(std::vector<CodexWorker> workers) {
  CodexSnapshot s;
  s.connectedProject = "/work/project";
  CodexRoot root;
  root.id = "root-1";
  root.project = "/work/project";
  root.phase = "Working";
  s.roots.push_back(root);
  s.workers = std::move(workers);
  return s;
}

// Every sentence a snapshot carries, as a headless run prints it with
// --snapshots: the coordinator's, then the hub's.
std::vector<std::string> told(const CodexSnapshot& snapshot) {
  // Goes through the JSON form so that the tests check what is printed. An entry that is not text
  // becomes "?", which makes a comparison fail instead of letting the entry vanish.
  const CodexJSON printed = snapshot.toJSON();
  std::vector<std::string> sentences;
  if (const CodexJSON::Array* said = printed["connectionMessages"].arrayValue())
    for (const CodexJSON& sentence : *said) sentences.push_back(sentence.stringValue() ? *sentence.stringValue() : "?");
  if (const std::string* message = printed["message"].stringValue()) sentences.push_back(*message);
  return sentences;
}

// Supplies a coordinator with a recording hub, a fake server and a manual clock, while project
// files are edited for real in a temporary home. Tests steer it through the members at the end,
// which the service callbacks read when they are called. Coordinators are locals of a test body,
// so they are gone before these members are.
class CodexCoordinatorTest : public ::testing::Test {
 protected:
  CodexCoordinatorTest() {
    testApplication();
    project = home.path() / "project";
    fs::create_directories(project);
    helper = home.path() / "bin" / "TovikCodexBridge";
    fs::create_directories(helper.parent_path());
    // The helper only has to exist as an executable file; its path is what ends up in the
    // project's configuration.
    std::ofstream(helper) << "#!/bin/sh\n";
    ::chmod(helper.c_str(), 0755);
  }

  // The callbacks look up the failure switches when called, so a test can set or clear one between
  // two connects on the same coordinator. No lookAt is set here, and tests that need a look at the
  // remembered folder use lookingServices.
  CodexCoordinator::Services services() {
    CodexCoordinator::Services s;
    s.paths = CodexBridgePaths::forHome(home.path());
    s.defaults = &defaults;
    s.notifications = &notifications;
    s.scheduler = &scheduler;
    s.makeHub = [this](std::optional<std::string> project, fs::path stateFile) {
      hubProjects.push_back(project);
      EXPECT_EQ(stateFile, CodexBridgePaths::forHome(home.path()).metadata());
      // Each coordinator that asks gets a new hub, and this member then points to the latest one.
      // Call counts therefore start from zero for every turn of a loop that makes its own
      // coordinator.
      hub = std::make_shared<FakeCodexHub>();
      hub->state = hubInitialState;
      return hub;
    };
    s.makeServer = [this](const CodexBridgePaths&, std::shared_ptr<CodexCoordinatorHub>) {
      // Throwing here stands for a server that cannot be had, such as one refused because another
      // coordinator is serving.
      if (serverFailure) throw CodexState::Failure(*serverFailure);
      return std::make_unique<FakeServer>(&serverStops);
    };
    s.findHelper = [this]() -> std::optional<fs::path> {
      if (!helperPresent) return std::nullopt;
      return helper;
    };
    s.switchProject = [this](const std::optional<fs::path>& from, const fs::path& to, const std::string& h) {
      // Counted before the failure is thrown, so switches tells how often an edit was attempted,
      // not how often it succeeded. Zero means that the coordinator gave up before touching any
      // project file.
      ++switches;
      // The hook runs before the real edit, so it sees the preferences as they are while the files
      // are still unchanged. Blocking in it holds the change open.
      if (whileFilesChange) whileFilesChange();
      if (switchFailure) throw CodexConnection::Failure(*switchFailure);
      return CodexConnection::switchProject(from, to, h);
    };
    s.removeProject = [this](const fs::path& p) {
      // Recorded before a possible failure, so the list holds attempts, by the path the
      // coordinator passed.
      removed.push_back(p);
      if (whileFilesChange) whileFilesChange();
      if (removeFailure) throw CodexConnection::Failure(*removeFailure);
      return CodexConnection::remove(p);
    };
    s.makeAttention = attention.maker(scheduler, notifications);
    return s;
  }

  // Starts and waits for the first (forced) snapshot.
  void startServing(CodexCoordinator& c) {
    c.start();
    ASSERT_TRUE(c.isServing());
    ASSERT_TRUE(waitUntil([&] { return hub->count("publish force") == 1; }));
    drainEvents();
  }

  // Services whose start looks at the remembered project's real folder.
  CodexCoordinator::Services lookingServices() {
    CodexCoordinator::Services s = services();
    s.lookAt = [](const fs::path& folder, const std::optional<std::string>& h) {
      return CodexConnection::look(folder, h);
    };
    return s;
  }

  // Starts and waits until the look at the remembered project has come back.
  void startAndLook(CodexCoordinator& c) {
    startServing(c);
    // One answered look is expected, so this too is for a coordinator's first start. The
    // coordinator must come from lookingServices or have its own lookAt.
    ASSERT_TRUE(waitUntil([&] { return c.looksAnswered() == 1; }));
    drainEvents();
  }

  // Publishes through the coordinator's hand-over and waits until applied.
  void publish(const CodexSnapshot& s) {
    // The future becomes ready once the main thread has taken the snapshot. This is the main
    // thread, so a plain wait on the future would block the very thread it waits for; waitUntil
    // keeps events running instead.
    auto applied = hub->push(s);
    ASSERT_TRUE(waitUntil([&] { return applied.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  }

  // Waits for the outcome but ignores it: a failed connect ends the wait too. Callers check the
  // messages, the preferences or the files.
  void connectAndWait(CodexCoordinator& c, const fs::path& folder) {
    bool done = false;
    c.connect(folder, [&](auto) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }

  static std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Gives nothing both when the key is missing and when its value is not text.
  std::optional<std::string> storedProject() {
    const CodexJSON value = defaults.value(CodexCoordinator::connectedProjectKey);
    const std::string* text = value.stringValue();
    return text ? std::optional<std::string>(*text) : std::nullopt;
  }

  // Declared first, so the folder is removed after the other members have been destroyed.
  TempDir home;
  fs::path project;
  fs::path helper;
  MemoryUserDefaults defaults;
  NotificationCenter notifications;
  ManualScheduler scheduler;
  HeadlessAttention attention;
  std::shared_ptr<FakeCodexHub> hub;
  // Copied into the hub when it is made, so it must be set before start; a later change does not
  // reach a hub that exists.
  CodexSnapshot hubInitialState;
  std::vector<std::optional<std::string>> hubProjects;
  int serverStops = 0;
  std::optional<std::string> serverFailure;
  bool helperPresent = true;
  int switches = 0;
  std::optional<std::string> switchFailure;
  std::vector<fs::path> removed;
  std::optional<std::string> removeFailure;
  // Runs off the main thread while a project's files change.
  std::function<void()> whileFilesChange;
};

// ---- start and its failure

TEST_F(CodexCoordinatorTest, StartServesTheStoredProjectAndPublishesAtOnceOnlyOnce) {
  // The remembered project comes from the preferences and is handed to the hub as it is created,
  // so no separate setProject call appears in the list below.
  defaults.set(CodexCoordinator::connectedProjectKey, project.string());
  hubInitialState.message = "Waiting for a fresh Codex task.";
  CodexCoordinator c(services());
  c.start();
  ASSERT_TRUE(hub);
  // The attention controller tells its first judgement as it is made.
  EXPECT_EQ(hub->calls(), (std::vector<std::string>{"setManualAvailable false", "setOnChange", "publish force"}));
  ASSERT_TRUE(waitUntil([&] { return c.snapshot().message.has_value(); }));
  EXPECT_EQ(c.snapshot().message, "Waiting for a fresh Codex task.");
  EXPECT_NE(c.attention(), nullptr);

  // A second start on a serving coordinator does nothing: no further hub is asked for.
  c.start();
  EXPECT_EQ(hubProjects, (std::vector<std::optional<std::string>>{project.string()}));
}

TEST_F(CodexCoordinatorTest, WithoutAProjectTheBridgeIsStillServed) {
  CodexCoordinator c(services());
  startServing(c);
  // The hub is created with no project instead of not being created, so the bridge can answer
  // before a project is chosen.
  EXPECT_EQ(hubProjects, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(CodexCoordinatorTest, ASecondCoordinatorShowsWhyAndALaterConnectRetries) {
  serverFailure = "Another Tovik coordinator is already connected.";
  CodexCoordinator c(services());
  c.start();
  EXPECT_FALSE(c.isServing());
  EXPECT_EQ(c.attention(), nullptr);
  EXPECT_EQ(told(c.snapshot()), Said{"Another Tovik coordinator is already connected."});

  // With the obstacle gone, a connect first brings up the server and the attention controller that
  // the failed start left out, and then sets the project by its resolved path.
  serverFailure.reset();
  connectAndWait(c, project);
  EXPECT_TRUE(c.isServing());
  EXPECT_NE(c.attention(), nullptr);
  EXPECT_EQ(hub->count("setProject " + fs::canonical(project).string()), 1u);
}

// ---- applying snapshots

TEST_F(CodexCoordinatorTest, AWorkerReviewRequestStaysOnlyWhileItsApprovalIsOpen) {
  struct Case {
    const char* name;
    CodexWorker next;
    bool stays;
  };
  // The same approval on a worker that is not owned. It shows that ownership is checked at every
  // snapshot and not only when the review is requested.
  CodexWorker notOwned = awaitingApproval("W1");
  notOwned.owned = false;
  const Case cases[] = {
      {"still waiting", awaitingApproval("W1"), true},
      {"left approval", worker("W1", CodexWorkerPhase::working), false},
      {"other approval", awaitingApproval("W1", "A2"), false},
      {"blank description", awaitingApproval("W1", "A1", " \n\t "), false},
      {"managed by Codex", notOwned, false},
  };
  for (const Case& k : cases) {
    CodexCoordinator c(services());
    startServing(c);
    // Each case begins with the same reviewable approval, W1 with A1, and then replaces the whole
    // team by one changed worker. The request survives only if that worker still waits for A1, is
    // owned and has a description with visible text.
    publish(teamWith({awaitingApproval("W1")}));
    c.reviewWorker("W1");
    ASSERT_TRUE(c.requestedReview().has_value()) << k.name;
    EXPECT_EQ(c.requestedReview()->approvalID, "A1");

    publish(teamWith({k.next}));
    EXPECT_EQ(c.requestedReview().has_value(), k.stays) << k.name;
  }
}

TEST_F(CodexCoordinatorTest, ALeadSessionReviewRequestEndsWithItsApproval) {
  CodexCoordinator c(services());
  startServing(c);
  CodexSnapshot held = teamWith({});
  held.mainApprovals.push_back(CodexMainApproval{.id = "M1", .rootID = "root-1"});
  publish(held);

  c.reviewMain("M1");
  ASSERT_TRUE(c.requestedMainReview().has_value());
  // Copied, because the next call replaces the request it came from.
  const std::string first = c.requestedMainReview()->id;
  c.reviewMain("M1");
  EXPECT_NE(c.requestedMainReview()->id, first);  // asking again is a new request

  // Publishing the same approval again must not end the request; only its absence from a snapshot
  // does.
  publish(held);
  EXPECT_TRUE(c.requestedMainReview().has_value());
  publish(teamWith({}));
  EXPECT_FALSE(c.requestedMainReview().has_value());
}

TEST_F(CodexCoordinatorTest, ReviewRequestsOpenTheAgentsPageOnlyForAReviewableApproval) {
  CodexCoordinator c(services());
  startServing(c);
  std::vector<IslandView> opened;
  notifications.addObserver(NotificationName::islandExpand,
                            [&](const Notification& n) { opened.push_back(n.object.value<IslandView>()); });
  // W1 has an approval whose description is blank, W2 a complete one. The first three requests
  // below are thus refused for different reasons: nothing to show, an unknown worker and an
  // unknown lead approval.
  publish(teamWith({awaitingApproval("W1", "A1", "   "), awaitingApproval("W2")}));

  c.reviewWorker("W1");
  c.reviewWorker("unknown");
  c.reviewMain("unknown");
  EXPECT_FALSE(c.requestedReview().has_value());
  EXPECT_FALSE(c.requestedMainReview().has_value());
  EXPECT_TRUE(opened.empty());

  c.reviewWorker("W2");
  ASSERT_TRUE(c.requestedReview().has_value());
  EXPECT_EQ(c.requestedReview()->workerID, "W2");
  // One page opening in total, which also shows that the refused requests sent no notification.
  EXPECT_EQ(opened, std::vector<IslandView>{IslandView::agents});
}

TEST_F(CodexCoordinatorTest, EveryAppliedSnapshotReachesTheAttentionControllerWhichReportsManualAvailability) {
  CodexCoordinator c(services());
  startServing(c);
  publish(teamWith({worker("W1", CodexWorkerPhase::ready)}));
  ASSERT_NE(c.attention(), nullptr);
  // The controller holds the same snapshot as the coordinator once it is applied, so its notices
  // are judged on current data.
  EXPECT_EQ(c.attention()->snapshot, c.snapshot());
  // No screen holds the island here: no review can be answered in it.
  EXPECT_GE(hub->count("setManualAvailable false"), 1u);
  EXPECT_EQ(hub->count("setManualAvailable true"), 0u);
}

TEST_F(CodexCoordinatorTest, ANoticeTakesOverTheLaunchGreetingButNotAPageTheUserOpened) {
  struct Case {
    IslandView view;
    bool opens;
  };
  // Both turns publish the same approval and differ only in the page that is open. The notice
  // exists either way; what changes is whether the island is told to switch to it.
  for (const Case& k : {Case{IslandView::greeting, true}, Case{IslandView::settings, false}}) {
    std::vector<IslandView> opened;
    auto observer = notifications.addObserver(NotificationName::islandExpand, [&](const Notification& n) {
      opened.push_back(n.object.value<IslandView>());
    });
    // A frame puts the island on a screen. Without one the controller would have nowhere to show
    // the notice, and the test could not tell the two pages apart.
    attention.state.islandScreenFrame.set(QRectF(0, 0, 1920, 1080));
    attention.state.mode.set(IslandMode::expanded);
    attention.state.view.set(k.view);
    CodexCoordinator c(services());
    startServing(c);
    publish(teamWith({awaitingApproval("W1")}));
    ASSERT_TRUE(attention.state.codexAttention().has_value());
    EXPECT_EQ(opened, k.opens ? std::vector<IslandView>{IslandView::attention} : std::vector<IslandView>{})
        << IslandViews::rawValue(k.view);
    c.shutdown();
    // The notification centre outlives this turn of the loop, and the observer refers to the
    // turn's own vector, so it has to go before the vector does.
    notifications.removeObserver(observer);
  }
}

TEST_F(CodexCoordinatorTest, AWaitingApprovalOpensTheIslandOnItsNoticeUntilDismissed) {
  std::vector<IslandView> opened;
  notifications.addObserver(NotificationName::islandExpand,
                            [&](const Notification& n) { opened.push_back(n.object.value<IslandView>()); });
  attention.state.islandScreenFrame.set(QRectF(0, 0, 1920, 1080));
  CodexCoordinator c(services());
  startServing(c);
  publish(teamWith({awaitingApproval("W1")}));
  ASSERT_TRUE(attention.state.codexAttention().has_value());
  // The ID is built from the worker and its approval, so a new approval of the same worker gives a
  // different notice. Dismissing works by this ID.
  EXPECT_EQ(attention.state.codexAttention()->id, "worker|W1|A1");
  EXPECT_EQ(opened, std::vector<IslandView>{IslandView::attention});
  c.dismissAttention(QStringLiteral("worker|W1|A1"));
  EXPECT_FALSE(attention.state.codexAttention().has_value());
  // With the island on a screen, lead-session reviews are offered to it.
  EXPECT_GE(hub->count("setManualAvailable true"), 1u);
}

// ---- lease watchdog

TEST_F(CodexCoordinatorTest, TheWatchdogRunsOnlyForWorkInProgress) {
  struct Case {
    const char* name;
    CodexSnapshot snapshot;
    bool runs;
  };
  // Lead-session work lives in lists of its own, so a team without workers can still need the
  // watchdog.
  CodexSnapshot approval = teamWith({});
  approval.mainApprovals.push_back(CodexMainApproval{.id = "M1"});
  CodexSnapshot review = teamWith({});
  review.mainReviews.push_back(CodexMainReview{});
  // Work counts when Tovik owns it and it is not finished. A subagent that Codex manages is left
  // out even while it works, because its owned flag is false.
  const Case cases[] = {
      {"owned queued worker", teamWith({worker("W1", CodexWorkerPhase::queued)}), true},
      {"owned worker in approval", teamWith({awaitingApproval("W1")}), true},
      {"subagent Codex manages", teamWith({worker("A1", CodexWorkerPhase::working, false)}), false},
      {"finished worker", teamWith({worker("W1", CodexWorkerPhase::ready)}), false},
      {"held lead-session approval", approval, true},
      {"lead-session review", review, true},
  };
  for (const Case& k : cases) {
    CodexCoordinator c(services());
    startServing(c);
    publish(k.snapshot);
    EXPECT_EQ(c.watchdogRunning(), k.runs) << k.name;
  }
}

TEST_F(CodexCoordinatorTest, TheWatchdogExpiresLeasesEveryThreeSecondsAndEndsOneTickAfterTheWork) {
  CodexCoordinator c(services());
  startServing(c);
  publish(teamWith({worker("W1", CodexWorkerPhase::working)}));
  publish(teamWith({worker("W1", CodexWorkerPhase::thinking)}));  // a second snapshot starts no second watchdog
  ASSERT_TRUE(c.watchdogRunning());
  // One pending timer after two snapshots with running work: the watchdog that already ran was
  // kept.
  EXPECT_EQ(scheduler.pendingCount(), 1);

  scheduler.advance(2.9);
  EXPECT_EQ(hub->count("expireLeases"), 0u);
  // The clock now stands at three seconds, 2.9 plus 0.1, and the first expiry has run.
  scheduler.advance(0.1);
  EXPECT_EQ(hub->count("expireLeases"), 1u);
  // The next sleep starts once the hub has published.
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
  scheduler.advance(3);
  EXPECT_EQ(hub->count("expireLeases"), 2u);
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));

  // The work is over, but the pending tick is left in place. That tick looks at the snapshot,
  // finds nothing to guard and ends without calling the hub, so the count stays at 2.
  publish(teamWith({worker("W1", CodexWorkerPhase::ready)}));
  EXPECT_TRUE(c.watchdogRunning());  // apply never stops it
  scheduler.advance(3);
  EXPECT_FALSE(c.watchdogRunning());
  EXPECT_EQ(hub->count("expireLeases"), 2u);

  // A watchdog that ended by itself is started again by the next snapshot with work in it.
  publish(teamWith({worker("W2", CodexWorkerPhase::queued)}));
  EXPECT_TRUE(c.watchdogRunning());
}

// ---- connecting and disconnecting

TEST_F(CodexCoordinatorTest, ConnectingWritesTheCodexFilesAndStoresTheProjectByItsResolvedPath) {
  // Connecting through a link shows that the real folder is stored and sent to the hub. Otherwise
  // one project could be remembered under two names and not be recognised as the same.
  const fs::path link = home.path() / "link-to-project";
  fs::create_directory_symlink(project, link);
  CodexCoordinator c(services());
  startServing(c);

  connectAndWait(c, link);
  const std::string resolved = fs::canonical(project).string();
  EXPECT_EQ(storedProject(), resolved);
  EXPECT_TRUE(CodexConnection::isConnected(project));
  std::ifstream config(project / ".codex" / "config.toml");
  const std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
  // The hook entry calls the helper by the path that findHelper returned.
  EXPECT_NE(text.find(helper.string()), std::string::npos);
  EXPECT_EQ(hub->count("setProject " + resolved), 1u);
  EXPECT_EQ(c.snapshot().connectedProject, resolved);  // applied before connect ends
  EXPECT_FALSE(c.isConnecting());
  EXPECT_EQ(hubProjects.size(), 1u);  // the running server was kept
}

TEST_F(CodexCoordinatorTest, SwitchingProjectsLeavesThePreviousOne) {
  const fs::path second = home.path() / "second";
  fs::create_directories(second);
  CodexCoordinator c(services());
  startServing(c);
  connectAndWait(c, project);
  // The second connect goes straight from one project to the other, without a disconnect between
  // them. The first folder's entries are removed as part of the switch.
  connectAndWait(c, second);
  EXPECT_FALSE(CodexConnection::isConnected(project));
  EXPECT_TRUE(CodexConnection::isConnected(second));
  EXPECT_EQ(storedProject(), fs::canonical(second).string());
}

TEST_F(CodexCoordinatorTest, AMissingHelperOrAFailedEditChangesNothingButTheMessage) {
  // A value that neither failure may overwrite; it is compared again at the end.
  defaults.set(CodexCoordinator::connectedProjectKey, "/earlier/project");
  CodexCoordinator c(services());
  startServing(c);

  helperPresent = false;
  connectAndWait(c, project);
  EXPECT_EQ(told(c.snapshot()), Said{std::string(CodexHelperLocation::missingMessage)});
  // The helper is looked up before any file is edited, so a missing one costs no attempt at a
  // switch.
  EXPECT_EQ(switches, 0);

  helperPresent = true;
  switchFailure = "Codex config is not valid TOML.";
  connectAndWait(c, project);
  // The earlier message about the missing helper has been replaced, not joined, by this newer
  // connect failure.
  EXPECT_EQ(told(c.snapshot()), Said{"Codex config is not valid TOML."});
  // The remembered project is the earlier one after the failed edit, and the hub was not told of
  // the new one.
  EXPECT_EQ(storedProject(), "/earlier/project");
  EXPECT_EQ(hub->count("setProject " + fs::canonical(project).string()), 0u);
  EXPECT_FALSE(c.isConnecting());
}

TEST_F(CodexCoordinatorTest, AConnectWhoseProjectCannotBeRememberedOnDiskChangesNoProjectFile) {
  // The preferences' folder cannot be made: a file is in its way.
  std::ofstream(home.path() / "blocked") << "";
  // The path runs through a regular file, so the folder for the preferences cannot be created and
  // every save fails.
  JsonFileUserDefaults unsaved((home.path() / "blocked" / "Tovik" / "defaults.json").string());
  CodexCoordinator::Services s = services();
  s.defaults = &unsaved;
  CodexCoordinator c(std::move(s));
  startServing(c);
  // Two layers: the outer value says whether the callback has run, the inner one holds the failure
  // text, or nothing on success. An outer value with an empty inner one thus means "finished
  // without failure". The other tests use the same form.
  std::optional<std::optional<std::string>> result;
  c.connect(project, [&](std::optional<std::string> failure) { result = std::move(failure); });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(result->has_value()) << "a connect that could not be remembered failed";
  EXPECT_NE((*result)->find("Your preferences could not be saved"), std::string::npos) << **result;
  EXPECT_EQ(told(c.snapshot()), Said{**result});
  // The project is saved before the files are edited. When that save fails, the edit is not
  // attempted, so no folder can hold Tovik's entries without being remembered.
  EXPECT_EQ(switches, 0);
  EXPECT_FALSE(fs::exists(project / ".codex"));
  // The value must not linger in memory either, or this run would believe in a project that the
  // next start does not know.
  EXPECT_TRUE(unsaved.value(CodexCoordinator::connectedProjectKey).isNull());
  EXPECT_FALSE(c.isConnecting());
}

TEST_F(CodexCoordinatorTest, ConnectsAndDisconnectsRunOneAtATimeInOrderAndEachHearsItsOwnOutcome) {
  const fs::path second = home.path() / "second";
  const fs::path broken = home.path() / "broken";
  fs::create_directories(second);
  fs::create_directories(broken / ".codex");
  // The bracket is never closed, so this is not valid TOML and the real edit refuses the folder.
  // No failure switch is needed.
  std::ofstream(broken / ".codex" / "config.toml") << "[not toml";
  // Each step is asked for at once, none waiting for another: "P" and "Q"
  // connect those projects, "B" one whose configuration is refused, "-"
  // disconnects. `connected` is the project that ends connected and
  // remembered; every other one holds nothing of Tovik's.
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::string connected;  // "" for none
    std::vector<bool> succeeds;
  };
  // In the fourth case, P connects, B fails and leaves P connected, the disconnect removes P, Q
  // connects, and the last B fails and leaves Q. Disconnecting with nothing connected counts as a
  // success, as the third and fifth cases show.
  const std::vector<Case> cases = {
      {"connect then disconnect", {"P", "-"}, "", {true, true}},
      {"two connects", {"P", "Q"}, "Q", {true, true}},
      {"disconnect, connect, disconnect, connect", {"-", "P", "-", "Q"}, "Q", {true, true, true, true}},
      {"a refused connect between", {"P", "B", "-", "Q", "B"}, "Q", {true, false, true, true, false}},
      {"the same project twice, then away", {"P", "P", "-", "-"}, "", {true, true, true, true}},
  };
  const std::map<std::string, fs::path> folders = {{"P", project}, {"Q", second}, {"B", broken}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CodexCoordinator c(services());
    startServing(c);
    std::vector<std::optional<std::optional<std::string>>> outcomes(test.steps.size());
    std::vector<size_t> order;
    for (size_t i = 0; i < test.steps.size(); ++i) {
      // The index is captured by value because the callback runs after the loop has moved on;
      // outcomes and order live until the end of the turn.
      auto done = [&outcomes, &order, i](std::optional<std::string> failure) {
        outcomes[i] = std::move(failure);
        order.push_back(i);
      };
      if (test.steps[i] == "-") c.disconnectAndWait(done);
      else c.connect(folders.at(test.steps[i]), done);
    }
    // Zero pending changes means that the whole queue has been worked off, including the refused
    // requests.
    ASSERT_TRUE(waitUntil([&] { return c.projectChangesPending() == 0; }));
    std::vector<size_t> inOrder(test.steps.size());
    std::iota(inOrder.begin(), inOrder.end(), 0);
    // Requests report in the order they were made, so a quick refusal does not overtake a slower
    // change before it.
    EXPECT_EQ(order, inOrder);
    for (size_t i = 0; i < test.steps.size(); ++i) {
      ASSERT_TRUE(outcomes[i].has_value()) << "step " << i;
      // An empty inner value is a success, hence the negation.
      EXPECT_EQ(!outcomes[i]->has_value(), test.succeeds[i]) << "step " << i << ": " << outcomes[i]->value_or("");
    }
    for (const auto& [name, folder] : folders)
      EXPECT_EQ(CodexConnection::isConnected(folder), name == test.connected) << name;
    if (test.connected.empty()) EXPECT_FALSE(storedProject().has_value());
    else EXPECT_EQ(storedProject(), fs::canonical(folders.at(test.connected)).string());
    EXPECT_TRUE(defaults.value(CodexCoordinator::leavingProjectsKey).isNull());
    // Serving ends only when the last request was a disconnect. After "P", "-" it is off; after
    // "-", "P", "-", "Q" the connect has brought it back.
    EXPECT_EQ(c.isServing(), !test.connected.empty() || test.steps.back() != "-");
    // The folders and preferences are shared by all cases, so the next one must find no project
    // connected or remembered.
    if (CodexConnection::isConnected(project)) CodexConnection::remove(project);
    if (CodexConnection::isConnected(second)) CodexConnection::remove(second);
    defaults.remove(CodexCoordinator::connectedProjectKey);
  }
}

TEST_F(CodexCoordinatorTest, ADisconnectCleansAFolderWhoseRecordSaysItHoldsTovikEntriesThoughNoOneRemembersIt) {
  // Written straight to the folder, past the coordinator, so the entries exist while the
  // preferences know nothing of them.
  CodexConnection::install(project, helper.string());
  const fs::path plain = home.path() / "plain";
  fs::create_directories(plain);
  CodexCoordinator c(services());
  startServing(c);
  for (const fs::path& folder : {plain, project}) {
    std::optional<std::optional<std::string>> result;
    // The folder is named in the call because no project is remembered. Whether to clean it is
    // decided by the record it holds: the plain folder has none, succeeds and is not touched.
    c.disconnectAndWait([&](std::optional<std::string> message) { result = message; }, folder);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
  }
  EXPECT_EQ(removed, std::vector<fs::path>{fs::canonical(project)});  // the plain folder was left alone
  EXPECT_FALSE(CodexConnection::isConnected(project));
  EXPECT_FALSE(fs::exists(plain / ".codex"));
}

TEST_F(CodexCoordinatorTest, RequestsWaitingWhenTheAppQuitsAreToldTheyWereNotDone) {
  CodexCoordinator c(services());
  startServing(c);
  std::optional<std::optional<std::string>> running;
  std::optional<std::optional<std::string>> waiting;
  std::optional<std::optional<std::string>> late;
  c.connect(project, [&](std::optional<std::string> failure) { running = std::move(failure); });
  c.disconnectAndWait([&](std::optional<std::string> failure) { waiting = std::move(failure); });
  c.shutdown();
  // Checked without running any event: shutdown itself tells the waiting request, before it
  // returns. The late connect below is refused just as directly.
  EXPECT_EQ(waiting, std::optional<std::optional<std::string>>(std::string(CodexCoordinator::quittingMessage)));
  c.connect(project, [&](std::optional<std::string> failure) { late = std::move(failure); });
  EXPECT_EQ(late, std::optional<std::optional<std::string>>(std::string(CodexCoordinator::quittingMessage)));
  // The connect that had already begun is not cut off. It ends through the event loop and reports
  // success, so its files and the remembered project agree.
  ASSERT_TRUE(waitUntil([&] { return running.has_value(); }));
  EXPECT_EQ(*running, std::nullopt);  // the connect that ran was finished
  EXPECT_TRUE(CodexConnection::isConnected(project));
  EXPECT_EQ(storedProject(), fs::canonical(project).string());
}

TEST_F(CodexCoordinatorTest, AChangeRunningWhenTheAppQuitsIsFinishedAndToldBeforeItEnds) {
  // The edit of the project's files is held until the app has begun to
  // quit; the main-thread steps after it still run before finish() returns.
  for (const bool connecting : {true, false}) {
    SCOPED_TRACE(connecting ? "connect" : "disconnect");
    CodexCoordinator c(services());
    startServing(c);
    // The project must be connected before there is anything to disconnect. This happens before
    // the hook below is set, so this first connect is not held.
    if (!connecting) connectAndWait(c, project);
    std::atomic<bool> reached = false;
    std::atomic<bool> released = false;
    // The hook runs on another thread, which is why both flags are atomic. It reports that the
    // edit has begun and then keeps it open until it is released.
    whileFilesChange = [&] {
      reached = true;
      while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    std::optional<std::optional<std::string>> told;
    auto done = [&](std::optional<std::string> failure) { told = std::move(failure); };
    if (connecting) c.connect(project, done);
    else c.disconnectAndWait(done);
    ASSERT_TRUE(waitUntil([&] { return reached.load(); }));
    c.shutdown();
    // The hub must outlive the running change, whose last steps still use it, so shutdown leaves
    // it alone and finish closes it.
    EXPECT_EQ(hub->count("shutDown"), 0u) << "the hub's state is shut down after the change";
    // The release depends on a timer on the main thread, so it can happen only if finish keeps
    // processing events. If it simply blocked, the edit would stay held until the wait was given
    // up.
    QTimer::singleShot(50, [&] { released = true; });
    c.finish();
    // The hook refers to this turn's locals and must not be called after they are gone.
    whileFilesChange = {};
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(*told, std::nullopt);
    EXPECT_EQ(CodexConnection::isConnected(project), connecting);
    EXPECT_EQ(storedProject().has_value(), connecting);
    EXPECT_EQ(hub->count("shutDown"), 1u);
    if (connecting) CodexConnection::remove(project);
    defaults.remove(CodexCoordinator::connectedProjectKey);
  }
}

TEST_F(CodexCoordinatorTest, ARequestWhoseAskerHasLeftWhenItsTurnComesIsNotRun) {
  const fs::path second = home.path() / "second";
  fs::create_directories(second);
  CodexCoordinator c(services());
  startServing(c);
  // Each asker is asked whether it still waits only when its turn comes.
  std::vector<std::function<void(bool)>> questions;
  // Keeps the answer function instead of calling it, so the test decides when and how each
  // question is answered.
  auto stillAsked = [&](std::function<void(bool)> answer) { questions.push_back(std::move(answer)); };
  std::vector<std::string> told;
  c.connect(project, [&](auto) { told.push_back("P"); }, stillAsked);
  c.connect(second, [&](auto) { told.push_back("Q"); }, stillAsked);
  ASSERT_EQ(questions.size(), 1u) << "the second is not asked before its turn";
  questions[0](false);  // gone
  drainEvents();
  // A negative answer frees the queue at once: the second request gets its question without any
  // file having been changed.
  ASSERT_EQ(questions.size(), 2u);
  questions[1](true);
  ASSERT_TRUE(waitUntil([&] { return c.projectChangesPending() == 0; }));
  // The request of the asker that left gets no callback at all, neither a success nor a failure.
  EXPECT_EQ(told, std::vector<std::string>{"Q"});
  EXPECT_EQ(switches, 1);
  EXPECT_FALSE(fs::exists(project / ".codex"));
  EXPECT_TRUE(CodexConnection::isConnected(second));
  EXPECT_EQ(storedProject(), fs::canonical(second).string());
}

TEST_F(CodexCoordinatorTest, AFolderWhosePathIsNotUTF8IsRefusedWithNothingWritten) {
  const fs::path odd = home.path() / "caf\xe9";  // Latin-1, not UTF-8
  // The link's own name is plain ASCII, but it leads to the folder above. Refusing it shows that
  // the resolved path is checked, which is the one that would be stored.
  const fs::path link = home.path() / "link";
  fs::create_directories(odd);
  fs::create_directory_symlink(odd, link);
  CodexCoordinator c(services());
  startServing(c);
  for (const fs::path& folder : {odd, link}) {
    std::optional<std::optional<std::string>> told;
    c.connect(folder, [&](std::optional<std::string> failure) { told = std::move(failure); });
    ASSERT_TRUE(waitUntil([&] { return told.has_value(); }));
    EXPECT_EQ(*told, std::string(CodexCoordinator::notUTF8Message));
  }
  // The refusal comes before the edit, so no .codex folder appears and no project is remembered.
  EXPECT_EQ(switches, 0);
  EXPECT_FALSE(fs::exists(odd / ".codex"));
  EXPECT_FALSE(storedProject().has_value());
  EXPECT_EQ(told(c.snapshot()), Said{std::string(CodexCoordinator::notUTF8Message)});
}

// What a start does with the project it remembers, by what its folder holds.
TEST_F(CodexCoordinatorTest, AStartForgetsTheRememberedProjectOnlyWhenItsFolderIsThereAndHoldsNoRecord) {
  const fs::path away = home.path() / "away";
  // The helper path of a different copy of the program. Only the text matters; the file need not
  // exist.
  const std::string otherCopy = (home.path() / "build" / "TovikCodexBridge").string();
  enum class Folder { connected, withoutRecord, away, otherCopy };
  const struct {
    const char* name;
    Folder folder;
  } cases[] = {{"with its record", Folder::connected},
               {"without its record", Folder::withoutRecord},
               {"moved away and back", Folder::away},
               {"connected by another copy", Folder::otherCopy}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string remembered = fs::canonical(project).string();
    // The record is written before the folder is moved, so it travels along and is found again on
    // the way back. The case without a record keeps the bare folder, and the other copy's case
    // gets a record that names a different helper.
    if (test.folder != Folder::withoutRecord)
      CodexConnection::install(project, test.folder == Folder::otherCopy ? otherCopy : helper.string());
    if (test.folder == Folder::away) fs::rename(project, away);
    defaults.set(CodexCoordinator::connectedProjectKey, remembered);
    CodexCoordinator c(lookingServices());
    // Whatever it does, it does once the look has come back.
    startAndLook(c);

    switch (test.folder) {
      case Folder::connected:
        EXPECT_EQ(storedProject(), remembered);
        EXPECT_EQ(told(c.snapshot()), Said{});
        break;
      case Folder::withoutRecord:
        // Forgetting is a change of its own that follows the look, so it may end a little later
        // than the look itself.
        ASSERT_TRUE(waitUntil([&] { return !told(c.snapshot()).empty(); }));
        EXPECT_EQ(told(c.snapshot()), Said{CodexCoordinator::forgottenMessage(remembered)});
        EXPECT_FALSE(storedProject().has_value());
        EXPECT_EQ(hub->count("setProject none"), 1u);
        break;
      case Folder::away: {
        // A missing folder may be on a drive that is not mounted, so the project stays remembered
        // and the hub keeps it.
        EXPECT_EQ(storedProject(), remembered);
        EXPECT_EQ(told(c.snapshot()), Said{CodexCoordinator::awayMessage(remembered)});
        EXPECT_EQ(hub->count("setProject none"), 0u);
        // Looked at again while it is away, said once.
        scheduler.advance(CodexCoordinator::lookAgainSeconds);
        ASSERT_TRUE(waitUntil([&] { return c.looksAnswered() == 2; }));
        drainEvents();
        EXPECT_EQ(storedProject(), remembered);
        // Back: still connected, and what was said of it is no longer shown.
        fs::rename(away, project);
        // The third look finds the folder with its record. The message about it goes away, and no
        // further look is scheduled, so the clock has nothing left to fire.
        scheduler.advance(CodexCoordinator::lookAgainSeconds);
        ASSERT_TRUE(waitUntil([&] { return c.looksAnswered() == 3; }));
        drainEvents();
        EXPECT_EQ(told(c.snapshot()), Said{});
        EXPECT_EQ(scheduler.pendingCount(), 0);
        // And a disconnect cleans it.
        std::optional<std::optional<std::string>> result;
        c.disconnectAndWait([&](std::optional<std::string> message) { result = message; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, std::nullopt);
        EXPECT_FALSE(fs::exists(project / ".codex" / "tovik-connection.json"));
        EXPECT_FALSE(storedProject().has_value());
        break;
      }
      case Folder::otherCopy:
        // The project follows the copy that runs.
        ASSERT_TRUE(waitUntil([&] { return c.projectChangesPending() == 0 && !told(c.snapshot()).empty(); }));
        EXPECT_EQ(told(c.snapshot()), Said{CodexCoordinator::movedMessage(remembered, otherCopy)});
        // Both places have to change: the record must name this copy's command, and the
        // configuration must no longer mention the old path.
        EXPECT_EQ(CodexConnection::Manifest::decode(readAll(project / ".codex" / "tovik-connection.json")).command,
                  CodexConnection::hookCommand(helper.string()));
        EXPECT_EQ(readAll(project / ".codex" / "config.toml").find(otherCopy), std::string::npos);
        EXPECT_EQ(storedProject(), remembered);
        break;
    }
    c.shutdown();
    // Also needed in the cases where the project stayed connected, since the next case starts from
    // the bare folder.
    CodexConnection::remove(project);
    defaults.remove(CodexCoordinator::connectedProjectKey);
  }
}

TEST_F(CodexCoordinatorTest, AStartKeepsAnUnreadableRememberedProjectAndLooksAtItAgain) {
  // Permission bits do not stop root, so the folder could not be made unreadable.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  // Resolving the path and installing the record need access to the folder, so both come before
  // the permissions are taken away.
  const std::string remembered = fs::canonical(project).string();
  CodexConnection::install(project, helper.string());
  ::chmod(project.c_str(), 0);
  defaults.set(CodexCoordinator::connectedProjectKey, remembered);
  CodexCoordinator c(lookingServices());
  // A failed assertion in this helper returns only from the helper, so the permissions are
  // restored in either case and the temporary home can be removed.
  startAndLook(c);
  ::chmod(project.c_str(), 0755);
  EXPECT_EQ(storedProject(), remembered);
  EXPECT_EQ(told(c.snapshot()), Said{CodexCoordinator::unreadableMessage(remembered)});
  // The one pending timer is the next look, which can notice that the folder has become readable
  // again.
  EXPECT_EQ(scheduler.pendingCount(), 1);
}

// README's move: the project the build tree's copy connected moves to this
// copy at its start. The hub asks for the hook review as it takes the
// project, the coordinator then says the project moved, a change the person
// asks for fails, and the hub publishes again: everything said is shown, each
// until its cause is gone.
TEST_F(CodexCoordinatorTest, MessagesSaidOneAfterTheOtherStayThroughTheHubsPublications) {
  const std::string otherCopy = (home.path() / "build" / "TovikCodexBridge").string();
  const std::string remembered = fs::canonical(project).string();
  CodexConnection::install(project, otherCopy);
  defaults.set(CodexCoordinator::connectedProjectKey, remembered);
  const std::string reviewHooks = "Review Tovik's new hooks in Codex /hooks, then reload Codex.";
  // Stands in the hub's own message field, apart from the coordinator's sentences, so it comes
  // last in what told returns.
  hubInitialState.message = reviewHooks;  // as the hub says it once it has the project
  CodexCoordinator::Services s = services();
  s.lookAt = [](const fs::path& folder, const std::optional<std::string>& h) { return CodexConnection::look(folder, h); };
  CodexCoordinator c(std::move(s));
  startServing(c);
  const std::string moved = CodexCoordinator::movedMessage(remembered, otherCopy);
  // Two sentences mean that the move has been reported beside the hub's message; an empty queue
  // means that the reconnect behind it has ended.
  ASSERT_TRUE(waitUntil([&] { return c.projectChangesPending() == 0 && told(c.snapshot()).size() == 2; }));
  EXPECT_EQ(told(c.snapshot()), (Said{moved, reviewHooks}));

  // A publication of the hub (a hook event of another project) leaves both.
  CodexSnapshot published = hub->state;
  published.roots = {CodexRoot{}};
  publish(published);
  EXPECT_EQ(told(c.snapshot()), (Said{moved, reviewHooks}));

  // A connect that fails is said beside them, and stays through the next publication.
  switchFailure = "Codex config is not valid TOML.";
  const fs::path other = home.path() / "other";
  fs::create_directories(other);
  // The failed connect does not remove the sentence about the move, because the cause of that one
  // is a different project.
  connectAndWait(c, other);
  publish(published);
  // The coordinator's sentences come in the order they were said, then the hub's.
  EXPECT_EQ(told(c.snapshot()), (Said{moved, *switchFailure, reviewHooks}));

  // Codex runs the new hooks: the lead's session is live and the hub has
  // handed out its context. Only the failure is left to tell.
  CodexSnapshot reached = teamWith({});
  // Sets the snapshot's project and the root's project to the remembered path. A working root in
  // that project is the sign that the new hooks run, which ends the sentence about the move. This
  // snapshot has no hub message, so the request for a review goes too.
  reached.connectedProject = reached.roots[0].project = remembered;
  publish(reached);
  EXPECT_EQ(told(c.snapshot()), (Said{*switchFailure}));
  // Asked again and done: nothing is left.
  switchFailure.reset();
  // A connect that succeeds clears the failure of the earlier one, although that concerned another
  // folder.
  connectAndWait(c, project);
  EXPECT_EQ(told(c.snapshot()), Said{});
}

TEST_F(CodexCoordinatorTest, ALookAtTheRememberedProjectThatComesBackAfterAChangeOfItBeganIsDropped) {
  // It finds the folder without its record, but comes back only after the
  // project has been connected again meanwhile.
  const std::string remembered = fs::canonical(project).string();
  defaults.set(CodexCoordinator::connectedProjectKey, remembered);
  std::atomic<bool> looked = false, released = false;
  CodexCoordinator::Services s = services();
  s.lookAt = [&](const fs::path& folder, const std::optional<std::string>& h) {
    // The look is taken before the wait, so its result describes the folder without a record even
    // though it is handed over after the connect.
    const CodexConnection::Look look = CodexConnection::look(folder, h);
    looked = true;
    while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return look;
  };
  CodexCoordinator c(std::move(s));
  startServing(c);
  ASSERT_TRUE(waitUntil([&] { return looked.load(); }));
  // Completes while the look is still held, so a slow look does not block a change of the project.
  connectAndWait(c, project);
  released = true;
  ASSERT_TRUE(waitUntil([&] { return c.looksAnswered() == 1; }));
  drainEvents();
  // Applied, the stale result would have made the coordinator forget a project that has just been
  // connected.
  EXPECT_EQ(storedProject(), remembered);
  EXPECT_TRUE(CodexConnection::isConnected(project));
  EXPECT_EQ(hub->count("setProject none"), 0u);
  EXPECT_EQ(told(c.snapshot()), Said{});
}

TEST_F(CodexCoordinatorTest, DisconnectingStopsServingAndRemovesTheProjectsEntries) {
  CodexCoordinator c(services());
  startServing(c);
  connectAndWait(c, project);
  publish(teamWith({worker("W1", CodexWorkerPhase::working)}));
  ASSERT_TRUE(c.watchdogRunning());

  std::optional<std::optional<std::string>> result;
  c.disconnectAndWait([&](std::optional<std::string> message) { result = message; });
  // No event has run since the call: serving, attention and the watchdog end at once, while the
  // project's files are cleaned afterwards.
  EXPECT_FALSE(c.isServing());
  EXPECT_EQ(serverStops, 1);
  EXPECT_EQ(c.attention(), nullptr);
  EXPECT_FALSE(c.watchdogRunning());
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_FALSE(storedProject().has_value());
  EXPECT_EQ(hub->count("disconnect"), 1u);
  EXPECT_EQ(removed, std::vector<fs::path>{fs::canonical(project)});
  EXPECT_FALSE(CodexConnection::isConnected(project));
  // The hub survives a disconnect, so a later connect can serve again without asking for a new
  // one.
  EXPECT_TRUE(c.hasHub());  // kept

  // Connecting again serves again.
  connectAndWait(c, project);
  EXPECT_TRUE(c.isServing());
}

TEST_F(CodexCoordinatorTest, DisconnectingWithoutAProjectTouchesNoConfiguration) {
  CodexCoordinator c(services());
  startServing(c);
  std::optional<std::optional<std::string>> result;
  c.disconnectAndWait([&](std::optional<std::string> message) { result = message; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
  // With nothing remembered there is no folder to clean. The request still succeeds.
  EXPECT_TRUE(removed.empty());
}

TEST_F(CodexCoordinatorTest, AFailedCleanUpIsReportedAfterDisconnecting) {
  CodexCoordinator c(services());
  startServing(c);
  connectAndWait(c, project);
  removeFailure = "hooks.json is not valid JSON.";
  // This form takes no callback, so the message is the only sign that the clean-up has ended.
  c.disconnect();
  ASSERT_TRUE(waitUntil([&] { return !told(c.snapshot()).empty() &&
                                     told(c.snapshot()).front().starts_with("Disconnected."); }));
  EXPECT_EQ(told(c.snapshot()), Said{"Disconnected. Configuration cleanup needs review: hooks.json is not valid JSON."});
  // Still remembered, so that it can be disconnected once the file is mended.
  EXPECT_EQ(storedProject(), fs::canonical(project).string());

  removeFailure.reset();
  std::optional<std::optional<std::string>> result;
  // Serving already stopped with the first attempt, yet the disconnect can be repeated. It uses
  // the project that is still remembered and forgets it once the files are clean.
  c.disconnectAndWait([&](std::optional<std::string> message) { result = message; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_FALSE(storedProject().has_value());
  EXPECT_FALSE(CodexConnection::isConnected(project));
}

TEST_F(CodexCoordinatorTest, ProjectsAreRememberedWhileTheirFilesChange) {
  const fs::path second = home.path() / "second";
  fs::create_directories(second);
  const std::string first = fs::canonical(project).string();
  const std::string next = fs::canonical(second).string();
  CodexCoordinator c(services());
  startServing(c);
  connectAndWait(c, project);

  // While the files change, both the project joined and the one left are
  // remembered: a quit at that moment leaves nothing Tovik would not find.
  std::optional<std::string> storedDuring;
  CodexJSON leavingDuring;
  // Called on the thread that edits the files, just before the edit, while the main thread waits
  // for the result. The two values are therefore those a quit at that moment would leave behind.
  whileFilesChange = [&] {
    storedDuring = storedProject();
    leavingDuring = defaults.value(CodexCoordinator::leavingProjectsKey);
  };
  connectAndWait(c, second);
  // During the switch the preferences already name the second project, and the first stands in the
  // leaving list. After the switch the list is gone, because the first folder is clean.
  EXPECT_EQ(storedDuring, next);
  EXPECT_EQ(leavingDuring, CodexJSON(CodexJSON::Array{CodexJSON(first)}));
  EXPECT_EQ(storedProject(), next);
  EXPECT_TRUE(defaults.value(CodexCoordinator::leavingProjectsKey).isNull());

  // A disconnect forgets the project only once its files are clean.
  std::optional<std::optional<std::string>> result;
  c.disconnectAndWait([&](std::optional<std::string> message) { result = message; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  // The hook has run again for the removal, and the project was still stored then. It is forgotten
  // only after the files.
  EXPECT_EQ(storedDuring, next);
  EXPECT_FALSE(storedProject().has_value());
}

TEST_F(CodexCoordinatorTest, AnInstanceThatDoesNotServeTheBridgeChangesNoProject) {
  defaults.set(CodexCoordinator::connectedProjectKey, fs::canonical(project).string());
  CodexConnection::install(project, helper.string());
  const fs::path second = home.path() / "second";
  fs::create_directories(second);
  // Left set for the whole test, so the connect's attempt to start the server fails as well.
  serverFailure = "Another Tovik coordinator is already connected.";
  CodexCoordinator c(services());
  c.start();
  ASSERT_FALSE(c.isServing());

  // The reason the server gave, followed by the sentence's fixed ending. The connect shows it as a
  // message and the disconnect passes it to its callback.
  const std::string why = std::string("Another Tovik coordinator is already connected.") +
                          std::string(CodexCoordinator::notServingSuffix);
  connectAndWait(c, second);
  EXPECT_EQ(told(c.snapshot()), Said{why});
  std::optional<std::optional<std::string>> result;
  c.disconnectAndWait([&](std::optional<std::string> message) { result = message; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, why);

  // Another instance is in charge of the project, so neither request gets as far as a file edit,
  // and the remembered project stays as it was.
  EXPECT_EQ(switches, 0);
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(storedProject(), fs::canonical(project).string());
  EXPECT_TRUE(CodexConnection::isConnected(project));
  EXPECT_FALSE(fs::exists(second / ".codex"));
}

// A remembered project whose folder is gone, renamed away or without its
// .codex keeps neither a connect of another project nor a disconnect from
// succeeding: each forgets it and says which folder was not there.
TEST_F(CodexCoordinatorTest, AProjectWhoseFolderIsGoneIsLeftByAConnectOrADisconnectThatSaysWhichFolder) {
  const fs::path second = home.path() / "second";
  fs::create_directories(second);
  for (const codextest::GoneFolder& c : codextest::goneFolders(project, home.path() / "renamed")) {
    for (const bool connecting : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (connecting ? ", connecting another" : ", disconnecting"));
      // Each turn rebuilds the project from nothing, because the previous one removed or renamed
      // it.
      fs::remove_all(home.path() / "renamed");
      fs::remove_all(project);
      fs::create_directories(project);
      CodexConnection::install(project, helper.string());
      // Resolving needs the folder to exist, so it is done before takeAway.
      const std::string remembered = fs::canonical(project).string();
      defaults.set(CodexCoordinator::connectedProjectKey, remembered);
      c.takeAway();
      CodexCoordinator coordinator(lookingServices());
      startAndLook(coordinator);

      std::optional<std::optional<std::string>> result;
      auto done = [&](std::optional<std::string> failure) { result = std::move(failure); };
      if (connecting) coordinator.connect(second, done);
      else coordinator.disconnectAndWait(done);
      ASSERT_TRUE(waitUntil([&] { return result.has_value() && coordinator.projectChangesPending() == 0; }));
      drainEvents();
      // The missing folder is no failure for the asker. It is told in the snapshot instead, with
      // the path that was not there.
      EXPECT_EQ(*result, std::nullopt);
      // A connect replaces the lost project with the second one; a disconnect leaves nothing
      // remembered.
      EXPECT_EQ(storedProject(), connecting ? std::optional(fs::canonical(second).string()) : std::nullopt);
      EXPECT_TRUE(defaults.value(CodexCoordinator::leavingProjectsKey).isNull());
      EXPECT_EQ(CodexConnection::isConnected(second), connecting);
      EXPECT_EQ(told(coordinator.snapshot()), Said{CodexCoordinator::notThereMessage(remembered, c.missing)});
      coordinator.shutdown();
      if (connecting) CodexConnection::remove(second);
      fs::remove_all(project);
    }
  }
}

// Preferences that see every change, as the writer of the preferences file
// may write after any one of them.
class ChangeByChangeDefaults final : public UserDefaults {
 public:
  // Called after a change has been made, so it reads the new state through this same object. It
  // may be empty.
  std::function<void()> changed;
  CodexJSON value(std::string_view key) const override { return values.value(key); }
  bool contains(std::string_view key) const override { return values.contains(key); }
  bool set(std::string_view key, CodexJSON value) override {
    // The result is kept first so that the callback cannot affect what the caller is told about
    // the save.
    const bool stored = values.set(key, std::move(value));
    if (changed) changed();
    return stored;
  }
  void remove(std::string_view key) override {
    values.remove(key);
    if (changed) changed();
  }
  // Reported once for the whole group. Values that must agree with each other can be written this
  // way without a state in between that the callback, or a file writer, could catch.
  bool setTogether(const CodexJSON::Object& together) override {
    const bool stored = values.setTogether(together);
    if (changed) changed();
    return stored;
  }
  MemoryUserDefaults values;
};

TEST_F(CodexCoordinatorTest, TheSwitchsPreferencesNeverNameTheNewProjectWithoutTheOneItLeavesWhileThatHoldsEntries) {
  const fs::path second = home.path() / "second";
  fs::create_directories(second);
  const std::string first = fs::canonical(project).string();
  const std::string next = fs::canonical(second).string();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the switch fails" : "the switch succeeds");
    ChangeByChangeDefaults preferences;
    std::vector<std::string> wrong;
    // Runs after every write and checks one rule: while the first project holds entries, it must
    // be either the stored project or in the leaving list. Stored second with the first listed is
    // fine. Stored second with no list is fine only once the first folder is clean.
    preferences.changed = [&] {
      const CodexJSON leaving = preferences.value(CodexCoordinator::leavingProjectsKey);
      // The list may be absent, in which case the first project is not in it.
      const bool firstListed = leaving.isArray() && std::ranges::count(*leaving.arrayValue(), CodexJSON(first));
      const CodexJSON stored = preferences.value(CodexCoordinator::connectedProjectKey);
      if (stored != CodexJSON(first) && !firstListed && CodexConnection::isConnected(project))
        wrong.push_back("names " + stored.encode() + " and leaves out " + first + ", which holds Tovik's entries");
    };
    CodexCoordinator::Services s = services();
    s.defaults = &preferences;
    CodexCoordinator c(std::move(s));
    startServing(c);
    connectAndWait(c, project);
    // Set only after the first project is connected, so the failure hits the switch and not the
    // preparation.
    switchFailure = fails ? std::optional<std::string>("Codex config is not valid TOML.") : std::nullopt;
    connectAndWait(c, second);
    EXPECT_EQ(wrong, std::vector<std::string>{});
    // A failed switch returns to the first project, a successful one keeps the second. The leaving
    // list is empty either way.
    EXPECT_EQ(preferences.value(CodexCoordinator::connectedProjectKey), CodexJSON(fails ? first : next));
    EXPECT_TRUE(preferences.value(CodexCoordinator::leavingProjectsKey).isNull());
    c.shutdown();
    switchFailure.reset();
    if (CodexConnection::isConnected(project)) CodexConnection::remove(project);
    if (CodexConnection::isConnected(second)) CodexConnection::remove(second);
  }
}

// A quit that ended during a switch from one project to another, before or
// after the new one got Tovik's entries: the next start says what is true
// and leaves no project holding entries unnamed.
TEST_F(CodexCoordinatorTest, AStartAfterASwitchCutShortFinishesItOrConnectsTheProjectItWasLeaving) {
  const fs::path second = home.path() / "second";
  fs::create_directories(second);
  std::ofstream(second / "README") << "a project\n";
  const std::string first = fs::canonical(project).string();
  const std::string next = fs::canonical(second).string();
  for (const bool reachedNext : {false, true}) {
    SCOPED_TRACE(reachedNext ? "cut while leaving the first" : "cut before the second was connected");
    // As the preferences and the files were when the quit ended.
    CodexConnection::install(project, helper.string());
    // The first project holds entries in both turns; this decides how far the switch had come. The
    // preferences are the same in both, so only the folders can tell the coordinator which way to
    // go.
    if (reachedNext) CodexConnection::install(second, helper.string());
    defaults.set(CodexCoordinator::connectedProjectKey, next);
    defaults.set(CodexCoordinator::leavingProjectsKey, CodexJSON(CodexJSON::Array{CodexJSON(first)}));
    CodexCoordinator c(lookingServices());
    startAndLook(c);
    // The repair runs as a project change after the look, so the end of that change is awaited
    // along with its message.
    ASSERT_TRUE(waitUntil([&] { return c.projectChangesPending() == 0 && !told(c.snapshot()).empty(); }));
    drainEvents();
    if (reachedNext) {
      // The second project already has its entries, so the switch is completed by cleaning the
      // first.
      EXPECT_EQ(told(c.snapshot()), Said{CodexCoordinator::leftAtLastMessage({first})});
      EXPECT_FALSE(CodexConnection::isConnected(project));
      EXPECT_TRUE(CodexConnection::isConnected(second));
      EXPECT_EQ(storedProject(), next);
    } else {
      // The second project never got its entries, so the first, which still works, becomes the
      // remembered one again and the hub is told.
      EXPECT_EQ(told(c.snapshot()), Said{CodexCoordinator::switchCutMessage(next, first)});
      EXPECT_TRUE(CodexConnection::isConnected(project));
      EXPECT_FALSE(CodexConnection::isConnected(second));
      EXPECT_EQ(storedProject(), first);
      EXPECT_EQ(hub->count("setProject " + first), 1u);
    }
    EXPECT_TRUE(defaults.value(CodexCoordinator::leavingProjectsKey).isNull());
    c.shutdown();
    for (const fs::path& folder : {project, second})
      if (CodexConnection::isConnected(folder)) CodexConnection::remove(folder);
    defaults.remove(CodexCoordinator::connectedProjectKey);
  }
}

TEST_F(CodexCoordinatorTest, AQuitDoesNotWaitForALookAtAFolderHeldByItsFileSystem) {
  defaults.set(CodexCoordinator::connectedProjectKey, fs::canonical(project).string());
  // Declared outside the block below, so the look can still read them while the coordinator is
  // being destroyed.
  std::atomic<bool> looking = false, released = false;
  CodexCoordinator::Services s = services();
  s.lookAt = [&](const fs::path&, const std::optional<std::string>&) {
    looking = true;
    while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return CodexConnection::Look{};
  };
  {
    CodexCoordinator c(std::move(s));
    startServing(c);
    ASSERT_TRUE(waitUntil([&] { return looking.load(); }));
    c.shutdown();
    c.finish();
    // The two answers differ on purpose: no project change is open, so quitting may go on, but the
    // look still runs on its thread.
    EXPECT_TRUE(c.changesEnded());
    EXPECT_FALSE(c.everythingEnded());
    released = true;  // lets the coordinator's release join the look
  }
}

// ---- actions
// ---- actions

TEST_F(CodexCoordinatorTest, ActionsWithoutAHubDoNothingAndSayNothing) {
  CodexCoordinator c(services());
  // Nothing has been started, so no hub exists. Each action must cope with that and leave no
  // message behind.
  c.cancel("W1");
  c.cancelRoot("root-1");
  c.approve("W1", "A1", true);
  c.approveMain("M1", false);
  c.setManualReview("root-1", true);
  c.setManualAvailable(true);
  c.dismissAttention(QStringLiteral("N1"));
  drainEvents();
  EXPECT_EQ(hub, nullptr);
  EXPECT_EQ(told(c.snapshot()), Said{});
}

TEST_F(CodexCoordinatorTest, ActionsReachTheHub) {
  CodexCoordinator c(services());
  startServing(c);
  // W1 is owned and A7 is managed by Codex. Cancelling goes by the snapshot, so A7 and a worker
  // that is not listed do not reach the hub.
  publish(teamWith({worker("W1", CodexWorkerPhase::working), worker("A7", CodexWorkerPhase::working, false)}));

  c.cancel("W1");
  c.cancel("A7");       // managed by Codex
  c.cancel("unknown");  // not in the snapshot
  c.cancelRoot("root-1");
  // Passed on although the snapshot shows no open approval for W1; the coordinator leaves that
  // judgement to the hub. True arrives as allow, false as deny.
  c.approve("W1", "A1", true);
  c.approveMain("M1", false);
  c.setManualReview("root-1", true);
  EXPECT_EQ(hub->count("cancel root-1 W1"), 1u);
  EXPECT_EQ(hub->count("cancel root-1 A7"), 0u);
  EXPECT_EQ(hub->count("cancel root-1 unknown"), 0u);
  EXPECT_EQ(hub->count("cancel root-1 all"), 1u);
  EXPECT_EQ(hub->count("decide W1 A1 allow"), 1u);
  EXPECT_EQ(hub->count("decideMain M1 deny"), 1u);
  EXPECT_EQ(hub->count("setManualReview root-1 on"), 1u);
}

// ---- quitting

TEST_F(CodexCoordinatorTest, ShutdownStopsEverythingAndHasTheHubDisconnectTheRoots) {
  CodexCoordinator c(services());
  startServing(c);
  publish(teamWith({worker("W1", CodexWorkerPhase::working)}));
  c.shutdown();
  EXPECT_FALSE(c.isServing());
  EXPECT_EQ(serverStops, 1);
  EXPECT_EQ(c.attention(), nullptr);
  EXPECT_FALSE(c.watchdogRunning());
  // The watchdog's pending tick has been cancelled, not merely left to find nothing to do.
  EXPECT_EQ(scheduler.pendingCount(), 0);
  // With no project change running, the hub is shut down within this call and need not wait for
  // finish.
  EXPECT_EQ(hub->count("shutDown"), 1u);
}

TEST_F(CodexCoordinatorTest, AQuitWhoseChangeIsHeldEndsAtItsDeadlineOrAtOnceWhenAskedAgain) {
  for (const bool askedAgain : {false, true}) {
    SCOPED_TRACE(askedAgain ? "asked again" : "deadline");
    CodexCoordinator::Services s = services();
    // With 600 seconds, only stopWaiting can end the wait within the test's time; with half a
    // second, the deadline does it.
    s.settleSeconds = askedAgain ? 600 : 0.5;
    CodexCoordinator c(std::move(s));
    startServing(c);
    std::atomic<bool> reached = false, released = false;
    whileFilesChange = [&] {
      reached = true;
      while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    c.connect(project);
    ASSERT_TRUE(waitUntil([&] { return reached.load(); }));
    c.shutdown();
    // Queued now, but run only when finish processes events, so the request to stop waiting
    // arrives while the wait is under way.
    if (askedAgain) QTimer::singleShot(0, [&] { c.stopWaiting(); });
    c.finish();
    // The hub's state is shut down and the process may end.
    EXPECT_EQ(hub->count("shutDown"), 1u);
    // The edit is still held on its thread, so the quit went on without it instead of waiting for
    // it to end.
    EXPECT_FALSE(c.everythingEnded());
    // The project stays remembered: connecting again finishes the change.
    EXPECT_EQ(storedProject(), fs::canonical(project).string());
    released = true;
    whileFilesChange = {};
  }
}

TEST_F(CodexCoordinatorTest, AfterFinishAPublicationNoLongerWaitsForTheMainThread) {
  CodexCoordinator c(services());
  startServing(c);
  c.shutdown();
  c.finish();
  auto publication = hub->push(teamWith({}));
  // Waits without running events: after finish, the future has to become ready without the main
  // thread's help.
  ASSERT_EQ(publication.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The future carries an error instead of a value, so whoever publishes can tell a dropped
  // snapshot from an applied one.
  EXPECT_THROW(publication.get(), std::future_error);  // never applied
}

}  // namespace
