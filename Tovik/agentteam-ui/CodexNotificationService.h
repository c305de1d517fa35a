#pragma once
// The one bridge from attention notices to the desktop's notification
// server. When the user has switched on desktop notifications, the attention
// controller hands each shown notice here; it is posted with a click action,
// withdrawn once its decision no longer waits or notifications may not show,
// and a click on it reaches the controller through `onOpen`.
//
// The desktop has no permission model for notifications: a server that
// answers within two seconds counts as allowed. Without a session bus, or in
// a headless run, the service is inert: posts fail, the books are still kept.
//
// Notifications still standing are remembered in a small file in the user's
// runtime folder, with the server that gave them; at the next start they are
// closed while that same server still runs (a restarted server counts its
// ids anew, so older ids would hit someone else's notifications). Main
// thread only.

#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "CodexAttentionNotice.h"
#include "CodexNotificationRegistry.h"
#include "DesktopNotifications.h"
#include "Published.h"

class CodexAttentionSettings;

namespace CodexNotificationText {
inline const QString appName = QStringLiteral("Tovik");
inline const QString desktopEntry = QStringLiteral("io.github.tovik.Tovik");
inline const QString titlePrefix = QStringLiteral("Tovik Team · ");
inline constexpr int projectNameGraphemes = 60;
inline const QString reminderBody = QStringLiteral("A request is still waiting for your approval.");
inline const QString openAction = QStringLiteral("Open");
inline const QString notEnabled = QStringLiteral("Not enabled");
inline const QString allowed = QStringLiteral("Allowed");
inline const QString noServer = QStringLiteral("No notification service is running");
inline const QString noSession = QStringLiteral("Not available without a desktop session");
}  // namespace CodexNotificationText

class CodexNotificationService {
 public:
  struct Services {
    // None: inert.
    std::unique_ptr<DesktopNotifications> server;
    CodexAttentionSettings* settings = nullptr;
    // Where standing notifications are remembered; none keeps no file.
    std::optional<std::filesystem::path> leftovers;

    // The session bus's server (none in a headless run), the shared
    // settings, the file in $XDG_RUNTIME_DIR/Tovik.
    static Services standard();
  };

  explicit CodexNotificationService(Services services);
  CodexNotificationService(const CodexNotificationService&) = delete;
  CodexNotificationService& operator=(const CodexNotificationService&) = delete;

  static CodexNotificationService& shared();

  // Describes whether notifications can show; for the settings pane.
  Published<QString> authorizationLabel{CodexNotificationText::notEnabled};
  // Set by the attention controller: a click on a notice's notification.
  std::function<void(const CodexAttentionNotice&)> onOpen;

  bool isInert() const { return !services_.server; }
  const CodexNotificationRegistry& registry() const { return registry_; }

  // Asks the server again and updates the label.
  void refreshAuthorization();
  // Switches desktop notifications on when a server answers, off when none does.
  void requestAuthorization();

  // Posts a shown notice; `completion` gets true when it stands on the
  // desktop, false when it was not posted or was withdrawn at once.
  void post(const CodexAttentionNotice& notice, std::function<void(bool)> completion);
  // Keeps the registry's pending notices and withdraws what no longer applies
  // (everything when `canPresent` is false).
  void synchronize(const std::vector<CodexAttentionNotice>& pending, bool canPresent);
  // A click on the notification posted under this identifier.
  void open(const QString& identifier);

  // The summary and body of a notice's notification.
  static QString title(const CodexAttentionNotice& notice);
  static QString body(const CodexAttentionNotice& notice);

 private:
  void answered(const QString& identifier, std::optional<DesktopNotifications::Posted> posted,
                const std::function<void(bool)>& completion);
  void withdraw(const QString& identifier);
  std::optional<QString> identifierOf(const QString& server, uint32_t id) const;
  void serverClosed(const QString& server, uint32_t id);
  void closeLeftovers();
  void saveLeftovers() const;

  Services services_;
  CodexNotificationRegistry registry_;
  std::map<QString, DesktopNotifications::Posted> standing_;  // identifier to what the server gave
};
