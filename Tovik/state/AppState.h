#pragma once
// The app's single store, shared by every view and service on the main
// thread: the island's mode and page, the measured notch, the notices shown
// in the notch, the mascot's tasks, the pointer, drag and drop state, and the
// user's sixteen persisted preferences.
//
// Published members tell their subscribers about changes (Published.h); the
// others are plain fields. The preferences are read once at creation, written
// back on every assignment, and, once loading has finished, a service switch
// starts or stops its service before the assignment returns.
//
// Coordinates follow Qt: `islandScreenFrame` is in global screen coordinates
// with the origin at the top-left and y downwards.

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "AgentTask.h"
#include "CodexAttentionNotice.h"
#include "HomeWidget.h"
#include "IslandMode.h"
#include "IslandView.h"
#include "NotchBanner.h"
#include "NotchHUD.h"
#include "Published.h"
#include "ShelfImportFailure.h"
#include "TeleprompterModel.h"

class UserDefaults;

// The file last dropped on the island.
struct DroppedFile {
  QUrl url;
  QString name;
  bool operator==(const DroppedFile&) const = default;
};

// What the preference observers switch. The app gives the shared instance
// the real services at start-up (provideServices); tests pass their own.
struct AppStateServices {
  std::function<void(float)> setSoundVolume;
  std::function<void(bool)> setSoundEnabled;
  std::function<void(bool)> switchClipboardHistory;
  std::function<void(bool)> switchMediaKeys;
  std::function<void(bool)> switchMacMonitor;
  std::function<void(bool)> switchWeather;
  std::function<void(bool)> switchCalendar;
};

class AppState {
 public:
  // Reads the preferences from `defaults` (see the load rules in AppState.cpp).
  AppState(UserDefaults& defaults, AppStateServices services);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The instance, created on first use with the standard preferences and the
  // services given to provideServices() (none when nothing was given).
  static AppState& shared();
  // The shared instance's services; to be called once, before its first use.
  static void provideServices(AppStateServices services);

  // Preference keys, in the order they are read.
  static constexpr const char* preferenceKeys[] = {
      "soundEnabled",        "soundVolume",     "autoCloseInterval",    "outfitChoice",
      "homeTile1",           "homeTile2",       "calendarEnabled",      "weatherEnabled",
      "macReactionsEnabled", "mediaKeysEnabled", "clipboardEnabled",    "breakReminderEnabled",
      "breakInterval",       "hotkeyEnabled",   "hotkeyFlags",          "hotkeyCode",
  };
  static constexpr double autoCloseMinimum = 5;
  static constexpr double autoCloseMaximum = 300;
  // The auto-close delays offered to the user, in seconds.
  static constexpr std::array<double, 4> autoCloseChoices{10, 15, 30, 60};

  TeleprompterModel teleprompter;

  // The island.
  Published<IslandMode> mode{IslandMode::hidden};  // written only by the island controller
  Published<IslandView> view{IslandView::overview};
  Published<double> islandPull{0};  // points
  Published<std::optional<NotchBanner>> banner;
  Published<std::optional<NotchHUD>> hud;
  Published<std::optional<CodexAttentionNotice>> codexAttention;
  std::optional<QDateTime> closeDeadline;  // wall clock
  double closeCountdown = 0;               // seconds

  // The mascot.
  Published<std::vector<AgentTask>> tasks;
  Published<std::optional<QString>> focusId;
  Published<std::optional<BotState>> stateOverride;

  // The screen and the pointer.
  Published<double> notchWidth{184};
  Published<double> notchHeight{32};
  Published<QRectF> islandScreenFrame;  // empty while no screen holds the island
  Published<bool> isDraggingBot{false};
  QPointF mousePosition;  // from the island screen's top-left corner, y downwards
  bool codexDetailsHovered = false;
  int64_t codexVisibleWorkerCount = 0;
  bool codexReviewVisible = false;

  // File drops and the shelf import.
  Published<double> uploadProgress{0};  // 0 to 1
  std::optional<double> uploadStartTime;  // monotonic seconds, the scheduler's clock
  double uploadDuration = 2.4;  // seconds
  Published<bool> fileDragOver{false};
  Published<std::optional<DroppedFile>> droppedFile;
  Published<std::optional<ShelfImportFailure>> shelfImportFailure;
  std::optional<QUuid> shelfImportID;
  std::optional<QString> shelfImportName;
  int64_t shelfImportCount = 0;
  Published<std::optional<QString>> noteMessage;

  // Preferences.
  Published<bool> soundEnabled{true};
  Published<double> soundVolume{0.12};
  Published<double> autoCloseInterval{15};  // seconds, kept within 5…300
  Published<QString> outfitChoice{QStringLiteral("auto")};
  Published<HomeWidget> homeTile1{HomeWidget::clock};
  Published<HomeWidget> homeTile2{HomeWidget::smart};
  Published<bool> clipboardEnabled{false};
  Published<bool> mediaKeysEnabled{true};
  Published<bool> macReactionsEnabled{true};
  Published<bool> weatherEnabled{false};
  Published<bool> calendarEnabled{true};
  Published<bool> breakReminderEnabled{true};
  Published<double> breakInterval{3000};  // seconds: 1800, 3000 or 5400
  Published<bool> hotkeyEnabled{false};
  // Written and saved by the hot-key recorder, not by the store.
  uint64_t hotkeyFlags = 0x120000;  // command and shift
  uint16_t hotkeyCode = 45;         // the N key

  // False until creation has read the preferences; until then the service
  // switches only save.
  bool isLoaded() const { return isLoaded_; }

  // Adds the mascot's own task when missing and focuses it when nothing is.
  void loadTovik();
  // The focused task, else the first task; none when there are no tasks.
  std::optional<AgentTask> focusTask() const;

 private:
  void installObservers();
  void readPreferences();

  UserDefaults& defaults_;
  AppStateServices services_;
  bool isLoaded_ = false;
};
