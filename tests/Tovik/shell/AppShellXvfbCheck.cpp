// The shell on a real X server: its own Xvfb with one 1920 × 1080 screen and
// a minimal system tray in the top-right corner. The tray icon docks there,
// its menu opens beside it over the desktop with the island open at the top
// centre, and the whole screen is saved as a PNG under the build folder.

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "CheckOutcome.h"
#include "AppDelegate.h"
#include "AppState.h"
#include "CodexCoordinator.h"
#include "FakeCodexHub.h"
#include "IslandPanel.h"
#include "IslandWindowController.h"
#include "MacCompanionServer.h"
#include "MonotonicClock.h"
#include "NotificationCenter.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"
#include "XembedTrayHost.h"
#include "XvfbServer.h"

namespace fs = std::filesystem;

namespace {

XembedTrayHost* tray = nullptr;

bool pumpUntil(const std::function<bool()>& condition) {
  return waitUntil([&] {
    tray->pump();
    return condition();
  });
}

TEST(AppShellOnX11, TheTrayMenuOpensBesideItsIconWithTheIslandOnScreen) {
  ASSERT_TRUE(tray->owner());
  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

  MemoryUserDefaults defaults;
  AppState state(defaults, AppStateServices{});
  NotificationCenter notifications;
  std::shared_ptr<coordinatortest::FakeCodexHub> hub;
  int serverStops = 0;
  CodexCoordinator::Services cs;
  cs.paths = CodexBridgePaths::forHome(fs::temp_directory_path());
  cs.defaults = &defaults;
  cs.notifications = &notifications;
  cs.scheduler = &QtScheduler::shared();
  cs.makeHub = [&](std::optional<std::string>, fs::path) { return hub = std::make_shared<coordinatortest::FakeCodexHub>(); };
  cs.makeServer = [&](const CodexBridgePaths&, std::shared_ptr<CodexCoordinatorHub>) {
    return std::make_unique<coordinatortest::FakeServer>(&serverStops);
  };
  CodexCoordinator coordinator(std::move(cs));
  NotificationCenter workspace;
  AppDelegate delegate(AppDelegate::Services{
      .state = &state,
      .coordinator = &coordinator,
      .companion = &MacCompanionServer::shared(),
      .notifications = &notifications,
      .makeIsland =
          [&] {
            return std::make_unique<IslandWindowController>(&IslandWindowController::displaySnapshots,
                                                            NotificationCenter::defaultCenter(), workspace, state,
                                                            QtScheduler::shared(), notifications);
          },
      .startDeviceEvents = nullptr,
      .startMood = nullptr,
      .startMachineWatchers = nullptr,
      .showsStatusItem = true,
      .teleprompter = AppDelegate::standardTeleprompter(),
  });
  delegate.applicationDidFinishLaunching();

  // The icon docks in the tray.
  ASSERT_NE(delegate.statusItem(), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return !tray->docked().empty(); }));
  // Where the icon ended up, as Qt reports it once the tray has embedded it.
  ASSERT_TRUE(pumpUntil([&] { return delegate.statusItem()->geometry().left() >= 1920 - 160; }))
      << delegate.statusItem()->geometry().left();
  const QRect icon = delegate.statusItem()->geometry();
  EXPECT_LE(icon.top(), XembedTrayHost::iconSize);

  // The island, opened on the overview from the menu with the pointer far
  // away; it stays open across a page change.
  QMenu* menu = delegate.statusMenu();
  ASSERT_EQ(menu->actions().value(0)->text(), "Open Tovik");
  menu->actions()[0]->trigger();
  IslandPanel* panel = delegate.islandController()->islandPanel();
  ASSERT_TRUE(pumpUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
  EXPECT_EQ(state.mode(), IslandMode::expanded);
  EXPECT_EQ(state.view(), IslandView::overview);
  state.view.set(IslandView::clipboard);
  const double end = MonotonicClock::now() + 1.5;
  pumpUntil([&] { return state.mode() != IslandMode::expanded || MonotonicClock::now() > end; });
  EXPECT_EQ(state.mode(), IslandMode::expanded);
  state.view.set(IslandView::overview);

  // The menu, where a click on the icon opens it.
  menu->popup(icon.bottomLeft() + QPoint(0, 2));
  ASSERT_TRUE(pumpUntil([&] { return menu->windowHandle() && menu->windowHandle()->isExposed(); }));
  EXPECT_EQ(menu->actions().size(), 6);
  for (int i = 0; i < 20; ++i) pumpUntil([] { return true; }), drainEvents();

  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  EXPECT_EQ(screen.pixelColor(QPoint(960, 4)), QColor(Qt::black));  // the island at the top centre
  const QRect shown = menu->geometry();
  EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(shown));
  int drawn = 0;  // the menu's text and lines over the white desktop
  for (int y = shown.top(); y <= shown.bottom(); ++y)
    for (int x = shown.left(); x <= shown.right(); ++x) drawn += screen.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(drawn, 200);
  // The tray icon's glyph is drawn.
  int glyph = 0;
  for (int y = icon.top(); y <= icon.bottom(); ++y)
    for (int x = icon.left(); x <= icon.right(); ++x) glyph += screen.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(glyph, 20);

  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(dir));
  ASSERT_TRUE(screen.save(dir + "/shell-xvfb-tray-menu.png"));
  // The corner with the tray and its menu, at twice the size, for a closer look.
  screen.copy(QRect(1920 - 420, 0, 420, 260)).scaled(840, 520).save(dir + "/shell-xvfb-tray-menu-corner.png");

  menu->hide();
  delegate.applicationWillTerminate();
  EXPECT_EQ(serverStops, 1);
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck("shell", exitCode, "1920x1080x24");
  if (!x) return exitCode;
  x->useForQt();  // no session bus: Qt then docks its icon through the X11 tray protocol
  int result = 1;
  {
    XembedTrayHost host(1920 - 160, 0, 160);
    tray = &host;
    testApplication();
    ::testing::InitGoogleTest(&argc, argv);
    result = runAllCases();
    tray = nullptr;
  }
  return result;
}
