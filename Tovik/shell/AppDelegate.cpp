/*
 * Brings the desktop app up, connects its parts and takes it down again. Launching builds the tray
 * menu, then the island with the background services, then starts the coordinator and wires its
 * snapshots to the mascot and the phone link, and last sets up the teleprompter. The parts reach
 * each other through callbacks, observed values and notifications, so the subscriptions and
 * observer tokens kept here decide how long those links last. Island, teleprompter and settings
 * requests end in the open methods, which tolerate an island or teleprompter that has not been
 * made yet.
 */
#include "AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "AppState.h"
#include "BreakReminder.h"
#include "CalendarStore.h"
#include "ApplicationIcons.h"
#include "ClipboardHistory.h"
#include "CodexAttentionController.h"
#include "CodexCoordinator.h"
#include "DeskToolsNotification.h"
#include "DeviceEvents.h"
#include "FocusStatus.h"
#include "IslandMascotInputs.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandRuntimeActivity.h"
#include "IslandWindowController.h"
#include "MacCompanionServer.h"
#include "MacMonitor.h"
#include "MediaKeys.h"
#include "MenuBarIcon.h"
#include "MonotonicClock.h"
#include "MoodEngine.h"
#include "NotificationName.h"
#include "NowPlaying.h"
#include "QtScheduler.h"
#include "SettingsView.h"
#include "TeleprompterController.h"
#include "Uninstaller.h"
#include "UpdateChecker.h"
#include "WeatherStore.h"
#include "WindowActivation.h"

// makeIsland is called without a check and has to be set. startDeviceEvents, startMood and
// startMachineWatchers may be left empty, since startContextServices() tests each one before
// calling it.
AppDelegate::Services AppDelegate::Services::standard() {
  return Services{
      .state = &AppState::shared(),
      .coordinator = &CodexCoordinator::shared(),
      .companion = &MacCompanionServer::shared(),
      .notifications = &NotificationCenter::defaultCenter(),
      .makeIsland = [] { return std::make_unique<IslandWindowController>(); },
      .startDeviceEvents =
          [] {
            DeviceEvents::shared().start();
            BreakReminder::shared().start();
          },
      .startMood =
          [] {
            MoodEngine::shared().start();
            // The mascot asks through this function, so the mood is read afresh at each call and
            // not copied at start-up.
            IslandMascotSources::shared().moodTired = [] {
              const MoodEngine::Mood mood = MoodEngine::shared().mood();
              return mood == MoodEngine::Mood::sleepy || mood == MoodEngine::Mood::tired;
            };
          },
      .startMachineWatchers =
          [] {
            MacMonitor::shared().start();
            FocusStatus::shared().start();
          },
      .showsStatusItem = true,
      .teleprompter = standardTeleprompter(),
  };
}

TeleprompterController::Services AppDelegate::standardTeleprompter() {
  return {.input = &DesktopInput::shared(),
          .scheduler = &QtScheduler::shared(),
          .islandActive = &IslandRuntimeActivity::shared().isActive(),
          .uptime = MonotonicClock::now};
}

AppDelegate::AppDelegate() : AppDelegate(Services::standard()) {}

// Construction just stores the services; nothing is started until applicationDidFinishLaunching().
AppDelegate::AppDelegate(Services services) : services_(std::move(services)) {}

// The observers registered here capture this object, so their tokens are given back before it
// goes. The mascot's snapshot source is emptied too, because it holds a pointer to the coordinator
// and lives in a shared object that outlasts this one.
AppDelegate::~AppDelegate() {
  IslandMascotSources::shared().codexSnapshot = {};
  for (auto token : observers_) services_.notifications->removeObserver(token);
}

void AppDelegate::applicationDidFinishLaunching() {
  setupMenuBarItem();
  setupIsland();
  services_.coordinator->start();
  // The island's mascot shows the team's lead state.
  CodexCoordinator* coordinator = services_.coordinator;
  // Hands out the address of the coordinator's current snapshot, not a copy, so the coordinator
  // must still exist whenever the mascot asks.
  IslandMascotSources::shared().codexSnapshot = [coordinator] { return &coordinator->snapshot(); };

  // Every snapshot, the current one at once, goes on to the phone link.
  MacCompanionServer* companion = services_.companion;
  companionSnapshot_ = services_.coordinator->snapshot.subscribe([companion](const CodexSnapshot& snapshot) {
    companion->snapshot = snapshot;
    companion->publish();
  });
  // Launching does not wait for the phone link.
  QMetaObject::invokeMethod(this, [companion] { companion->restore(); }, Qt::QueuedConnection);

  // Has to exist before presentTeleprompterWhileShown() subscribes: its callback does nothing
  // while the controller is null.
  teleprompterController_ = std::make_unique<TeleprompterController>(services_.state->teleprompter,
                                                                    services_.teleprompter);
  // The island is expanded first and made key afterwards, so keyboard input goes to the page that
  // was just opened. Both the controller and its panel may be absent.
  teleprompterController_->onPresent = [this] {
    if (!islandController_) return;
    islandController_->expand(IslandView::teleprompter);
    if (IslandPanel* panel = islandController_->islandPanel()) panel->makeKey();
  };
  teleprompterController_->onHide = [this] {
    if (islandController_) islandController_->collapse();
  };
  presentTeleprompterWhileShown();
  observers_.push_back(services_.notifications->addObserver(NotificationName::openTeleprompter,
                                                            [this](const Notification&) { openTeleprompter(); }));
}

// An uninstall in progress skips the whole shutdown. Otherwise the phone link stops first, the
// teleprompter is taken down, and the coordinator is shut down last.
void AppDelegate::applicationWillTerminate() {
  if (Uninstaller::isRemoving) return;
  services_.companion->stop();
  if (teleprompterController_) {
    teleprompterController_->setPresented(false);
    // Dropped after the teleprompter is taken down, so a later change of mode or page cannot
    // present it again during shutdown.
    teleprompterPresentation_.clear();
  }
  services_.coordinator->shutdown();
}

// The menu and its actions are built even when no tray icon is wanted; showsStatusItem decides
// about the icon alone.
void AppDelegate::setupMenuBarItem() {
  statusMenu_ = std::make_unique<QMenu>();
  statusMenu_->setObjectName(QStringLiteral("statusMenu"));
  statusMenu_->addAction(QStringLiteral("Open Tovik"), this, [this] { openIsland(); });
  statusMenu_->addAction(QStringLiteral("Teleprompter…"), this, [this] { openTeleprompter(); });
  statusMenu_->addSeparator();
  QAction* settings = statusMenu_->addAction(QStringLiteral("Settings…"), this, [this] { openSettings(); });
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  statusMenu_->addSeparator();
  QAction* quit = statusMenu_->addAction(QStringLiteral("Quit"), qApp, &QCoreApplication::quit);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  if (!services_.showsStatusItem) return;
  statusItem_ = std::make_unique<QSystemTrayIcon>(MenuBarIcon::make());
  statusItem_->setToolTip(QStringLiteral("Tovik"));
  // The tray icon does not take ownership of the menu, so statusMenu_ keeps it alive for as long
  // as the icon may show it.
  statusItem_->setContextMenu(statusMenu_.get());
  // A plain click opens the island, as the desktop's other tray items do.
  connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Other activation reasons, such as the right click that brings up the menu, are ignored here.
    if (reason == QSystemTrayIcon::Trigger) openIsland();
  });
  statusItem_->show();
}

// The window is shown and sent into its greeting before the context services start, so the island
// is already there when the update checker begins its work.
void AppDelegate::setupIsland() {
  islandController_ = services_.makeIsland();
  islandController_->showWindow();
  islandController_->fsm().enter(IslandStateMachine::State::greeting);
  if (IslandRootView* root = islandController_->rootView()) {
    // The coordinator's controller comes and goes with its serving.
    CodexCoordinator* coordinator = services_.coordinator;
    // The attention controller is looked up at each hover instead of being captured, and a hover
    // that arrives while there is none is dropped.
    root->container().onAttentionHover = [coordinator](const QString& id, bool inside) {
      if (CodexAttentionController* attention = coordinator->attention()) attention->hoverReview(id, inside);
    };
  }
  startContextServices();
  observers_.push_back(services_.notifications->addObserver(NotificationName::openFullSettings,
                                                            [this](const Notification&) { openSettings(); }));
}

// The services whose preference is off return at once from start().
void AppDelegate::startContextServices() {
  NowPlaying::shared().start();
  if (services_.startDeviceEvents) services_.startDeviceEvents();
  // With the calendar off, its permission is neither enabled nor refreshed.
  if (services_.state->calendarEnabled()) {
    PermissionAccess& permission = CalendarStore::shared().permission;
    permission.enabled = true;
    permission.refresh();
  }
  ClipboardHistory::shared().start();
  ApplicationIcons::shared().load();
  if (services_.startMood) services_.startMood();
  WeatherStore::shared().start();
  if (services_.startMachineWatchers) services_.startMachineWatchers();
  MediaKeys::shared().start();
  // Must come before start(), which schedules the checker's first present and tick; those need the
  // island callbacks in place.
  connectUpdateChecker();
  UpdateChecker::shared().start();
}

// The checker sees the island through these and opens or closes it by the
// same notifications as every other part of the app.
void AppDelegate::connectUpdateChecker() {
  AppState* state = services_.state;
  NotificationCenter* center = services_.notifications;
  UpdateChecker::Island island;
  // These read the state when called, so the checker gets the present mode, page and frame and not
  // those at launch.
  island.expanded = [state] { return state->mode() == IslandMode::expanded; };
  island.onUpdatePage = [state] { return state->view() == IslandView::update; };
  island.screenFrame = [state] { return state->islandScreenFrame(); };
  // Changes of the mode and of the screen frame both call the same function. The two subscriptions
  // sit in one shared pair owned by the returned subscription's closure, so cancelling that one
  // ends both.
  island.watch = [state](std::function<void()> changed) {
    auto both = std::make_shared<std::pair<Subscription, Subscription>>(
        state->mode.subscribeToChanges([changed](const IslandMode&) { changed(); }),
        state->islandScreenFrame.subscribeToChanges([changed](const QRectF&) { changed(); }));
    return Subscription([both] { both->first.cancel(), both->second.cancel(); });
  };
  island.showUpdate = [center] { center->post(NotificationName::islandExpand, QVariant::fromValue(IslandView::update)); };
  island.showOverview = [center] {
    center->post(NotificationName::islandExpand, QVariant::fromValue(IslandView::overview));
  };
  island.collapse = [center] { center->post(NotificationName::islandCollapse); };
  UpdateChecker::shared().setIsland(std::move(island));
}

// Presented exactly while the island is open on the teleprompter page.
void AppDelegate::presentTeleprompterWhileShown() {
  AppState* state = services_.state;
  // Recomputes the answer from both values on either change. An expanded island on the overview
  // gives false; switching it to the teleprompter page changes the view alone and gives true;
  // collapsing it changes the mode and gives false again.
  auto follow = [this, state] {
    if (!teleprompterController_) return;
    teleprompterController_->setPresented(state->mode() == IslandMode::expanded &&
                                          state->view() == IslandView::teleprompter);
  };
  teleprompterPresentation_.push_back(state->mode.subscribe([follow](const IslandMode&) { follow(); }));
  teleprompterPresentation_.push_back(state->view.subscribe([follow](const IslandView&) { follow(); }));
}

// The order decides what a second launch brings up: a visible settings window wins, then an island
// that is already open, and otherwise the island opens on its overview. The activation token is
// used for the settings window alone.
void AppDelegate::reopen(const QByteArray& activationToken) {
  if (settingsWindow_ && settingsWindow_->isVisible()) return openSettings(activationToken);
  // An open island stays as it is: the page a person is on and what they
  // typed there.
  if (islandController_ && islandController_->fsm().state() == IslandStateMachine::State::open) {
    // Raising changes the stacking order and leaves the page as it is, whereas openIsland() would
    // switch to the overview.
    if (IslandPanel* panel = islandController_->islandPanel()) panel->raise();
    return;
  }
  openIsland();
}

void AppDelegate::openIsland() {
  if (islandController_) islandController_->expand(IslandView::overview);
}

void AppDelegate::openTeleprompter() {
  // Goes through the controller instead of expanding the island directly; its onPresent callback
  // is what opens the page.
  if (teleprompterController_) teleprompterController_->present();
}

void AppDelegate::openSettings(const QByteArray& activationToken) {
  // A minimised window still counts as visible in Qt, so it is kept and brought forward at the end
  // instead of being rebuilt.
  if (!settingsWindow_ || !settingsWindow_->isVisible()) {
    // A closed window is not reused: a new one takes its place.
    auto window = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("settingsWindow"));
    window->setWindowTitle(QStringLiteral("Settings - Tovik"));
    window->setFixedSize(settingsWidth, settingsHeight);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Both callbacks below keep this plain pointer. It may be null when there is no island yet,
    // which they check, but the island controller must not be replaced while this settings window
    // is in use.
    IslandWindowController* island = islandController_.get();
    auto refresh = [island] {
      if (island) island->refreshHotKey();
    };
    auto pause = [island](bool paused) {
      if (island) island->pauseHotKey(paused);
    };
    layout->addWidget(new SettingsView(SettingsView::Services::standard(refresh, pause), window.get()));
    // Centres the window in the area that panels and docks leave free. With an area of 1920 by
    // 1040 at the origin and a window of 600 by 400, the centres are (959, 519) and (299, 199), so
    // it moves to (660, 320). With no primary screen the placement is left to the desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen())
      window->move(screen->availableGeometry().center() - window->rect().center());
    // Destroys the closed window, if there was one, together with the settings view it owned.
    settingsWindow_ = std::move(window);
  }
  // Also when minimised, behind another window or on another workspace.
  bringWindowForward(settingsWindow_.get(), activationToken);
}
