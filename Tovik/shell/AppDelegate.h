#pragma once
// The application's start-up and termination, in their fixed order, and the
// actions of its tray menu. At launch: the tray item and its menu, the island
// (shown, greeting), the context services, the agent-team coordinator with
// its snapshots forwarded to the phone link, the phone link's restore, and
// the teleprompter tied to the island. At quit: the phone link, the
// teleprompter and the coordinator stop. Main thread only; lives as long as
// the process.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "NotificationCenter.h"
#include "Published.h"
#include "TeleprompterController.h"

class AppState;
class CodexCoordinator;
class IslandWindowController;
class MacCompanionServer;
class QMenu;
class QSystemTrayIcon;
class QWidget;

class AppDelegate : public QObject {
  Q_OBJECT
 public:
  struct Services {
    AppState* state = nullptr;
    CodexCoordinator* coordinator = nullptr;
    MacCompanionServer* companion = nullptr;
    NotificationCenter* notifications = nullptr;
    std::function<std::unique_ptr<IslandWindowController>()> makeIsland;
    // Starts the charger and headphone watchers behind the notch notices
    // and the break reminder.
    std::function<void()> startDeviceEvents;
    // Starts the mascot's mood ticker.
    std::function<void()> startMood;
    // Starts the load, heat, battery and download watcher and the
    // do-not-disturb poll.
    std::function<void()> startMachineWatchers;
    // Whether the tray item is created (a headless run has no tray).
    bool showsStatusItem = true;
    // The teleprompter's hot key, timer and the island's activity.
    TeleprompterController::Services teleprompter;

    // The process's shared instances and the desktop's island.
    static Services standard();
  };
  // The desktop's input, the main loop's timers and the island's activity.
  static TeleprompterController::Services standardTeleprompter();

  AppDelegate();
  explicit AppDelegate(Services services);
  ~AppDelegate() override;

  void applicationDidFinishLaunching();
  void applicationWillTerminate();

  // Tovik started again: its settings come forward when open (also
  // minimised), else the island. `activationToken`: the later start's
  // token from the desktop, if it had one.
  void reopen(const QByteArray& activationToken = {});

  // Menu and notification actions.
  void openIsland();
  void openTeleprompter();
  // Opens the settings window, or brings the open one forward whatever its
  // state.
  void openSettings(const QByteArray& activationToken = {});

  QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
  QMenu* statusMenu() const { return statusMenu_.get(); }
  IslandWindowController* islandController() const { return islandController_.get(); }
  TeleprompterController* teleprompterController() const { return teleprompterController_.get(); }
  QWidget* settingsWindow() const { return settingsWindow_.get(); }

  static constexpr int settingsWidth = 480;
  static constexpr int settingsHeight = 540;

 private:
  void setupMenuBarItem();
  void setupIsland();
  void startContextServices();
  void connectUpdateChecker();
  void presentTeleprompterWhileShown();

  Services services_;
  std::unique_ptr<QMenu> statusMenu_;
  std::unique_ptr<QSystemTrayIcon> statusItem_;
  std::unique_ptr<IslandWindowController> islandController_;
  std::unique_ptr<TeleprompterController> teleprompterController_;
  std::vector<Subscription> teleprompterPresentation_;
  Subscription companionSnapshot_;
  std::unique_ptr<QWidget> settingsWindow_;
  std::vector<NotificationCenter::Token> observers_;
};
