// The compact settings page in the real island window on its own Xvfb
// server, played like a person through XTEST: the header's settings button
// opens the page; dragging the slider, clicking the switch and "30s" change
// the store and the preferences file; "All settings" opens the settings
// window. Leaves screenshots under the build folder.

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include "CheckOutcome.h"
#include "AppDelegate.h"
#include "AppState.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandWindowController.h"
#include "JsonFileUserDefaults.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "ScreenChangeNotifier.h"
#include "XTestPerson.h"
#include "XvfbServer.h"

namespace {

std::string display;

QJsonObject fileContents(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

}  // namespace

TEST(SettingsPageOnX11, PointerChangesTheStoreAndThePreferencesFile) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  JsonFileUserDefaults defaults(home.filePath("defaults.json").toStdString());
  AppState state(defaults, AppStateServices{});
  NotificationCenter& screens = NotificationCenter::defaultCenter();
  ScreenChangeNotifier::installOn(screens);
  NotificationCenter workspace;
  NotificationCenter notifications;
  IslandWindowController island(&IslandWindowController::displaySnapshots, screens, workspace, state,
                                QtScheduler::shared(), notifications);
  // The delegate opens the settings window on the page's notification, as
  // at launch (its own observer is checked in the shell's tests).
  AppDelegate::Services services;
  services.state = &state;
  services.notifications = &notifications;
  AppDelegate delegate(services);
  auto token = notifications.addObserver(NotificationName::openFullSettings,
                                         [&](const Notification&) { delegate.openSettings(); });

  XTestPerson person(display);
  person.moveTo(QPointF(960, 700));
  island.showWindow();
  IslandPanel* panel = island.islandPanel();
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));

  // On the island it opens; the header's settings button opens the page.
  person.moveTo(QPointF(960, 12));
  ASSERT_TRUE(waitUntil([&] { return state.mode() == IslandMode::expanded; }));
  IslandRootView* view = island.rootView();
  // The view lays a change out one turn of the event loop later and only
  // then starts its frames: that turn runs before "settled" counts.
  drainEvents();
  ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
  IslandContainer& container = view->container();
  const double now = QtScheduler::shared().now();
  const QPointF header = container.contentFrame(now).topLeft() + container.contentView().headerFrame().topLeft();
  const QPointF gear = header + container.contentView().header().buttonRect(IslandHeader::Button::settings).center();
  person.click(view->mapToGlobal(gear));
  ASSERT_TRUE(waitUntil([&] { return state.view() == IslandView::settings; }));
  drainEvents();
  ASSERT_TRUE(waitUntil([&] { return view->isSettled() && !view->pageControls().empty(); }));
  saveScreen(QStringLiteral("settings-xvfb-open.png"));

  auto at = [&](QAccessible::Role role, const QString& name) {
    for (const IslandPage::Control& c : view->pageControls())
      if (c.role == role && c.name == name) return QPointF(view->mapToGlobal(c.rect.center()));
    ADD_FAILURE() << "no control " << name.toStdString();
    return QPointF();
  };

  // A drag from the middle of the slider past its trailing end.
  const QPointF slider = at(QAccessible::Slider, "Sound");
  person.moveTo(slider);
  person.press();
  ASSERT_TRUE(waitUntil([&] { return std::abs(state.soundVolume() - 0.1) < 0.01; }));
  person.moveTo(slider + QPointF(30, 4));
  person.moveTo(slider + QPointF(90, 8));
  person.release();
  ASSERT_TRUE(waitUntil([&] { return state.soundVolume() == 0.2; }));
  EXPECT_EQ(state.islandPull(), 0);  // the drag was the slider's, not a pull on the island
  EXPECT_EQ(state.mode(), IslandMode::expanded);

  person.click(at(QAccessible::CheckBox, "Sound"));
  ASSERT_TRUE(waitUntil([&] { return !state.soundEnabled(); }));
  person.click(at(QAccessible::RadioButton, "30s"));
  ASSERT_TRUE(waitUntil([&] { return state.autoCloseInterval() == 30; }));

  ASSERT_TRUE(defaults.flush());
  const QJsonObject saved = fileContents(defaults.path());
  EXPECT_EQ(saved.value("soundVolume").toDouble(), 0.2);
  EXPECT_EQ(saved.value("soundEnabled").toBool(true), false);
  EXPECT_EQ(saved.value("autoCloseInterval").toDouble(), 30);
  ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
  saveScreen(QStringLiteral("settings-xvfb-after-clicks.png"));

  person.click(at(QAccessible::Button, "All settings"));
  ASSERT_TRUE(waitUntil([&] {
    QWidget* w = delegate.settingsWindow();
    return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
  }));
  EXPECT_EQ(delegate.settingsWindow()->windowTitle(), "Settings - Tovik");
  saveScreen(QStringLiteral("settings-xvfb-window.png"));
  notifications.removeObserver(token);
}

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck("settings page", exitCode);
  if (!x) return exitCode;
  x->useForQt();
  display = x->display();
  testApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return runAllCases();
}
