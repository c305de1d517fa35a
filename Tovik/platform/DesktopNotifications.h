#pragma once
// The desktop's notification server (org.freedesktop.Notifications) over
// D-Bus: posting with a "default" action (the click on the notification),
// withdrawing, asking whether a server answers, and the server's signals.
// Every call is asynchronous with a deadline; answers and signals arrive on
// the main thread. Signals carry their sender's unique bus name, so callers
// can hold them to the server that posted.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusPendingCall;

class DesktopNotifications : public QObject {
  Q_OBJECT
 public:
  static constexpr int probeDeadlineMs = 2000;
  static constexpr int callDeadlineMs = 10000;
  static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
  static inline const QString defaultAction = QStringLiteral("default");

  struct Message {
    QString appName;
    QString summary;
    QString body;
    QString desktopEntry;  // the sender's .desktop file, without ".desktop"
    QString actionLabel;   // the label of the default action, where a server shows one
  };
  // A posted notification: the server's id and the unique bus name of the
  // server that gave it (a restarted server counts ids anew).
  struct Posted {
    uint32_t id = 0;
    QString server;
    bool operator==(const Posted&) const = default;
  };

  explicit DesktopNotifications(QDBusConnection bus);
  ~DesktopNotifications() override;

  // On the user's session bus; none when there is no session bus.
  static std::unique_ptr<DesktopNotifications> session();

  // Posts at once; `done` gets what the server answered, or none when no
  // server answered in time or it refused.
  void notify(const Message& message, std::function<void(std::optional<Posted>)> done);
  // Withdraws a notification; a server that no longer knows it ignores it.
  void close(uint32_t id);
  // Whether a server answers GetServerInformation within two seconds.
  void probe(std::function<void(bool)> done);
  // The unique bus name that owns the service now; empty when none does.
  void owner(std::function<void(QString)> done);

  // The user invoked an action of a notification (`defaultAction`: a click).
  std::function<void(const QString& sender, uint32_t id, const QString& action)> onAction;
  // The server closed a notification (expired, dismissed or withdrawn).
  std::function<void(const QString& sender, uint32_t id)> onClosed;

 private slots:
  void actionInvoked(const QDBusMessage& message);
  void notificationClosed(const QDBusMessage& message);

 private:
  void whenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> handler);

  QDBusConnection bus_;
};
