#pragma once
// The in-process notification centre: components post a named notification
// with an optional object, observers registered for that name run on the main
// thread. A post from the main thread is delivered before `post` returns; a
// post from another thread is queued to the main thread.

#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct Notification {
  QString name;
  QVariant object;
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;
  using Token = uint64_t;

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The process's centre, where the app's own "tovik.…" names are posted.
  static NotificationCenter& defaultCenter();
  // Where the desktop session's events (wake from sleep) are posted.
  static NotificationCenter& workspace();

  // Main thread only. The handler sees every later post of `name`.
  Token addObserver(const QString& name, Handler handler);
  void removeObserver(Token token);
  void post(const QString& name, const QVariant& object = {});

 private:
  void deliver(const Notification& notification);

  struct Observer {
    Token token;
    QString name;
    Handler handler;
  };
  std::vector<Observer> observers_;
  Token nextToken_ = 1;
  // Queued posts check it, so that a centre released meanwhile gets none.
  std::shared_ptr<NotificationCenter*> self_;
};

// Names of the desktop events that the platform layers post.
namespace PlatformNotification {
// Screens were added, removed or rearranged, or the primary screen changed;
// posted on the default centre.
inline const QString screenParametersChanged = QStringLiteral("platform.screenParametersChanged");
// The computer woke from sleep, or is about to sleep; posted on the
// workspace centre.
inline const QString didWake = QStringLiteral("platform.didWake");
inline const QString willSleep = QStringLiteral("platform.willSleep");
// The screens went dark or were locked, and came back; workspace centre.
inline const QString screensDidSleep = QStringLiteral("platform.screensDidSleep");
inline const QString screensDidWake = QStringLiteral("platform.screensDidWake");
// The user's login session stopped or started being the active one (another
// user took the seat); workspace centre.
inline const QString sessionDidResignActive = QStringLiteral("platform.sessionDidResignActive");
inline const QString sessionDidBecomeActive = QStringLiteral("platform.sessionDidBecomeActive");
// The app's island left the screen or came back; default centre.
inline const QString applicationDidHide = QStringLiteral("platform.applicationDidHide");
inline const QString applicationDidUnhide = QStringLiteral("platform.applicationDidUnhide");
// Another window became the desktop's active one; workspace centre.
inline const QString didActivateApplication = QStringLiteral("platform.didActivateApplication");
// The power-saving mode may have changed; default centre.
inline const QString powerStateDidChange = QStringLiteral("platform.powerStateDidChange");
}  // namespace PlatformNotification
