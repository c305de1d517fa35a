// The shell on the offscreen platform with a recording hub: the tray menu,
// the launch order's effects, the settings window, the teleprompter tied to
// the island, and what quitting stops.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <filesystem>

#include "AppDelegate.h"
#include "AppState.h"
#include "CalendarStore.h"
#include "CodexCoordinator.h"
#include "DeskToolsNotification.h"
#include "FakeCodexHub.h"
#include "HeadlessDesktopInput.h"
#include "IslandWindowController.h"
#include "MacCompanionServer.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "QtTestSupport.h"
#include "TeleprompterController.h"
#include "Uninstaller.h"
#include "UserDefaults.h"

namespace fs = std::filesystem;
using coordinatortest::FakeCodexHub;
using coordinatortest::FakeServer;

namespace {

// Runs the app delegate against a fake hub and server, in-memory defaults and a manually driven
// scheduler, and reads the results from the shared state, the recorded calls and the counters. The
// constructor prepares the coordinator, but the delegate is null until launch() has built it and
// finished its start. Tests then act through the menu, notifications or the delegate's own
// methods, and call drainEvents() where the effect arrives through Qt's event queue. The delegate
// holds plain pointers to the fixture's members, so it is taken down before them.
class AppDelegateTest : public ::testing::Test {
 protected:
  AppDelegateTest() {
    testApplication();
    CodexCoordinator::Services s;
    s.paths = CodexBridgePaths::forHome(fs::temp_directory_path() / "tovik-shell-test");
    s.defaults = &defaults;
    s.notifications = &notifications;
    s.scheduler = &scheduler;
    // The fixture keeps its own reference to the hub, so a test can push snapshots and count
    // calls; `hub` is null until the coordinator asks for one.
    s.makeHub = [this](std::optional<std::string>, fs::path) {
      hub = std::make_shared<FakeCodexHub>();
      return hub;
    };
    s.makeServer = [this](const CodexBridgePaths&, std::shared_ptr<CodexCoordinatorHub>) {
      return std::make_unique<FakeServer>(&serverStops);
    };
    coordinator = std::make_unique<CodexCoordinator>(std::move(s));
  }
  ~AppDelegateTest() override {
    // The delegate goes first because it points at the coordinator. Draining last lets queued work
    // run while the other members still exist.
    delegate.reset();
    coordinator.reset();
    drainEvents();
  }

  void launch(bool calendarEnabled = false) {
    // Set before the delegate exists, so the launch already finds the chosen value.
    state.calendarEnabled.setSilently(calendarEnabled);
    AppDelegate::Services s{
        .state = &state,
        .coordinator = coordinator.get(),
        .companion = &MacCompanionServer::shared(),
        .notifications = &notifications,
        .makeIsland =
            [this] {
              // One fixed 1920 × 1080 display at the origin makes the island's layout independent
              // of the screen the test runs on.
              return std::make_unique<IslandWindowController>(
                  [] { return std::vector<IslandDisplaySnapshot>{{QRectF(0, 0, 1920, 1080), 0, {}, {}, true}}; },
                  displayCenter, workspaceCenter, state, scheduler, notifications);
            },
        .startDeviceEvents = nullptr,
        .startMood = [this] { ++moodStarts; },
        .startMachineWatchers = nullptr,
        .showsStatusItem = false,
        .teleprompter = {.input = &input,
                         .scheduler = &scheduler,
                         .islandActive = &islandActive,
                         .uptime = [this] { return scheduler.now(); }},
    };
    delegate = std::make_unique<AppDelegate>(std::move(s));
    delegate->applicationDidFinishLaunching();
    // Finishes what the launch queued, so a test starts from a settled state.
    drainEvents();
  }

  HeadlessDesktopInput input;
  Published<bool> islandActive{true};
  MemoryUserDefaults defaults;
  // Takes `defaults` by name, so it has to be declared after it.
  AppState state{defaults, AppStateServices{}};
  NotificationCenter notifications;
  NotificationCenter displayCenter;
  NotificationCenter workspaceCenter;
  ManualScheduler scheduler;
  std::shared_ptr<FakeCodexHub> hub;
  // The fake server counts its stops here through a pointer, so this must outlive the coordinator.
  int serverStops = 0;
  int moodStarts = 0;
  std::unique_ptr<CodexCoordinator> coordinator;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, TheMenuListsItsEntriesInOrder) {
  launch();
  // The menu is there even though launch() turns the status item off.
  QMenu* menu = delegate->statusMenu();
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  for (QAction* a : menu->actions()) titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(titles, (QStringList{"Open Tovik", "Teleprompter…", "-", "Settings…", "-", "Quit"}));
  // Separators take up positions too: they sit at 2 and 4, which puts Settings at 3 and Quit at 5.
  EXPECT_EQ(menu->actions()[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(menu->actions()[5]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(AppDelegateTest, LaunchingShowsTheGreetingServesTheTeamAndForwardsItsSnapshots) {
  launch();
  ASSERT_NE(delegate->islandController(), nullptr);
  EXPECT_EQ(delegate->islandController()->fsm().state(), IslandStateMachine::State::greeting);
  EXPECT_EQ(state.mode(), IslandMode::expanded);
  EXPECT_EQ(state.view(), IslandView::greeting);
  EXPECT_TRUE(coordinator->isServing());
  EXPECT_EQ(moodStarts, 1);

  CodexSnapshot team;
  team.message = "Review Tovik's new hooks in Codex /hooks, then reload Codex.";
  auto applied = hub->push(team);
  // The future is polled instead of waited on, so events go on being handled while the snapshot
  // makes its way to the companion.
  ASSERT_TRUE(waitUntil([&] { return applied.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(MacCompanionServer::shared().snapshot, team);
}

TEST_F(AppDelegateTest, WithTheCalendarOffLaunchingLeavesItsPermissionAlone) {
  PermissionAccess& permission = CalendarStore::shared().permission;
  // The store is shared by the whole process, so the starting value is set here and not assumed.
  permission.enabled = false;
  const QUuid generation = permission.generation;
  launch(false);
  EXPECT_FALSE(permission.enabled);
  EXPECT_EQ(permission.generation, generation);
}

TEST_F(AppDelegateTest, SettingsOpenOneWindowUntilItIsClosed) {
  launch();
  delegate->openSettings();
  QWidget* first = delegate->settingsWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Settings - Tovik");
  EXPECT_EQ(first->size(), QSize(480, 540));

  notifications.post(NotificationName::openFullSettings);  // as the island's settings button does
  // The same pointer means the open window was reused and no second one was made.
  EXPECT_EQ(delegate->settingsWindow(), first);

  // `first` is not used after this, since closing may end the window's life; the delegate is asked
  // for its current one.
  first->close();
  delegate->openSettings();
  ASSERT_NE(delegate->settingsWindow(), nullptr);
  EXPECT_TRUE(delegate->settingsWindow()->isVisible());
  EXPECT_EQ(delegate->settingsWindow()->size(), QSize(480, 540));
}

TEST_F(AppDelegateTest, TheTeleprompterIsPresentedExactlyWhileTheIslandShowsIt) {
  launch();
  TeleprompterController* teleprompter = delegate->teleprompterController();
  ASSERT_NE(teleprompter, nullptr);

  notifications.post(NotificationName::openTeleprompter);
  drainEvents();
  EXPECT_EQ(state.mode(), IslandMode::expanded);
  EXPECT_EQ(state.view(), IslandView::teleprompter);
  EXPECT_TRUE(teleprompter->isPresented());
  EXPECT_TRUE(state.teleprompter.isEditing());  // nothing to read yet

  // Changing the view takes effect at once, with no events to drain, and the island stays expanded
  // meanwhile.
  state.view.set(IslandView::overview);
  EXPECT_FALSE(teleprompter->isPresented());
  state.view.set(IslandView::teleprompter);
  EXPECT_TRUE(teleprompter->isPresented());
  // The view is still the teleprompter when the island collapses, so being presented depends on
  // the mode as well as on the view.
  delegate->islandController()->collapse();
  EXPECT_FALSE(teleprompter->isPresented());
}

TEST_F(AppDelegateTest, TheHideKeyCollapsesTheIslandAndQuittingReleasesIt) {
  // Grabs have to be on offer before the teleprompter opens, or the key would never be held.
  input.offerGrabs(true);
  launch();
  const DesktopInput::KeyPress hide = TeleprompterController::hideKey;
  delegate->openTeleprompter();
  drainEvents();
  ASSERT_EQ(state.mode(), IslandMode::expanded);
  ASSERT_TRUE(input.isGrabbed(hide));
  input.keyDown(hide.keyCode, hide.flags);
  drainEvents();
  EXPECT_NE(state.mode(), IslandMode::expanded);
  EXPECT_FALSE(delegate->teleprompterController()->isPresented());
  // The key is held only while the teleprompter is presented, so other programs get it back after
  // the collapse.
  EXPECT_FALSE(input.isGrabbed(hide));

  // Opened again so that quitting has a held key to release.
  delegate->openTeleprompter();
  drainEvents();
  ASSERT_TRUE(input.isGrabbed(hide));
  delegate->applicationWillTerminate();
  EXPECT_FALSE(input.isGrabbed(hide));
}

TEST_F(AppDelegateTest, OpenTovikOpensTheIslandOnTheOverview) {
  launch();
  // Launching leaves the island expanded on the greeting, so without this collapse the mode check
  // below would pass even if the menu entry did nothing.
  delegate->islandController()->collapse();
  delegate->statusMenu()->actions()[0]->trigger();
  EXPECT_EQ(state.mode(), IslandMode::expanded);
  EXPECT_EQ(state.view(), IslandView::overview);
}

TEST_F(AppDelegateTest, QuittingStopsTheTeleprompterAndTheCoordinator) {
  launch();
  delegate->openTeleprompter();
  delegate->applicationWillTerminate();
  EXPECT_FALSE(delegate->teleprompterController()->isPresented());
  EXPECT_FALSE(coordinator->isServing());
  // Read before the fixture's destructor takes the coordinator down, so the single stop comes from
  // quitting.
  EXPECT_EQ(serverStops, 1);
  EXPECT_EQ(hub->count("shutDown"), 1u);
}

TEST_F(AppDelegateTest, WhileTheAppRemovesItselfQuittingStopsNothing) {
  launch();
  Uninstaller::isRemoving = true;
  delegate->applicationWillTerminate();
  // The flag is shared by the whole process; it is cleared before the checks so that neither the
  // teardown nor a later test sees it set.
  Uninstaller::isRemoving = false;
  EXPECT_TRUE(coordinator->isServing());
  EXPECT_EQ(hub->count("shutDown"), 0u);
}

}  // namespace
