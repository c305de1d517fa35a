#pragma once
// Everything the user sets, in one scrolling column: the home tiles, the
// agent team's workspace, the phone, the system permissions, privacy, the
// mascot's outfit, the weather, sound, behaviour, the hot key, updates,
// launch at login and the self-removal. Every control writes its preference
// at once (the store saves it and starts or stops what depends on it); the
// hot key is the one value this view saves itself.

#include <QDateTime>
#include <QScrollArea>
#include <functional>
#include <optional>
#include <vector>

#include "Published.h"
#include "Uninstaller.h"

class AppState;
class LoginItem;
class QLabel;
class QVBoxLayout;
class ShortcutRecorderButton;
class UpdateChecker;
class UserDefaults;

class SettingsView : public QScrollArea {
 public:
  using PaneMaker = std::function<QWidget*(QWidget* parent)>;

  struct Services {
    AppState* state = nullptr;
    UserDefaults* defaults = nullptr;  // where the hot key is saved
    UpdateChecker* updater = nullptr;
    const LoginItem* loginItem = nullptr;
    // The panes of other services; none leaves the place empty.
    PaneMaker connection, companion, permissions, privacy, outfit, weather;
    // The island's key grab: registered again after a save, paused while
    // the recorder listens.
    std::function<void()> refreshHotKey;
    std::function<void(bool paused)> pauseHotKey;
    // Asks before removing; true for "Remove Tovik".
    std::function<bool(QWidget* window)> confirmRemoval;
    std::function<void(std::function<void(Uninstaller::Result)>)> runRemoval;
    // Shows the removal's outcome (title, lines) and waits for the user.
    std::function<void(QWidget* window, const QString& title, const QString& text)> showRemovalResult;
    std::function<void()> exitProcess;
    std::function<double()> now;  // Unix seconds

    // The app's shared store, services and panes; `islandHotKey` reaches the
    // island controller's grab.
    static Services standard(std::function<void()> refreshHotKey, std::function<void(bool)> pauseHotKey);
  };

  explicit SettingsView(Services services, QWidget* parent = nullptr);

  // The Updates section's text for the checker's state at `now`.
  static QString updateStatus(const UpdateChecker& updater, double now);
  // The moment that text names relative to now, if any.
  static std::optional<double> updateStatusMoment(const UpdateChecker& updater);
  // "5 minutes ago" for a moment `seconds` before now.
  static QString relativeDescription(double date, double now);
  // The unit in which an age of that many seconds (either way) is told.
  static double relativeUnit(double age);
  // The Sound section's percentage for a volume between 0 and 0.2.
  static QString volumePercent(double volume);

  void toggleStartup(bool on);
  void confirmRemoval();
  const QString& statusMessage() const { return statusMessage_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* homeGroup();
  QWidget* soundGroup();
  QWidget* behaviorGroup();
  QWidget* hotkeyGroup();
  QWidget* updatesGroup();
  QWidget* startupGroup();
  QWidget* removeGroup();
  QWidget* paneGroup(const QString& title, const PaneMaker& make);
  void addPane(const PaneMaker& make);
  void saveHotKey(uint64_t flags, uint16_t code);
  void setStatusMessage(const QString& message);

  Services services_;
  QVBoxLayout* column_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* startupSwitch_ = nullptr;
  QString statusMessage_;
  std::vector<Subscription> subscriptions_;
};
