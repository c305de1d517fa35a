#pragma once
// Tells notification centres what the desktop session does that decides
// whether anybody can see the island:
// - screensDidSleep / screensDidWake (workspace centre): the screen saver
//   started or stopped (org.freedesktop.ScreenSaver or org.gnome.ScreenSaver
//   on the session bus), or logind marked the session locked or unlocked;
//   either one keeps the screens counted dark;
// - sessionDidResignActive / sessionDidBecomeActive (workspace centre):
//   logind's session stopped or started being the seat's active one;
// - powerStateDidChange (application centre): the power profile changed;
//   `lowPowerMode()` is true while it is "power-saver".
// It only posts changes. Without the buses or the services it posts nothing;
// every call on a bus is asynchronous.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class NotificationCenter;

class SessionActivityNotifier : public QObject {
  Q_OBJECT
 public:
  SessionActivityNotifier(NotificationCenter& workspace, NotificationCenter& application, QDBusConnection systemBus,
                          QDBusConnection sessionBus, QObject* parent = nullptr);

  // One notifier on the process's buses for these centres, made on first use.
  static SessionActivityNotifier& installOn(NotificationCenter& workspace, NotificationCenter& application);

  bool lowPowerMode() const { return lowPower_; }

 private slots:
  void screenSaverActiveChanged(bool active);
  void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
  void powerPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

 private:
  void findSession(const QString& method, const QVariantList& arguments, bool fallBack);
  void watchSession(const QString& path);
  void watchPowerProfiles(const QString& service, const QString& path);
  void applySession(const QVariantMap& properties);
  void setScreens(bool saverActive, bool locked);
  void setLowPower(bool lowPower);

  NotificationCenter& workspace_;
  NotificationCenter& application_;
  QDBusConnection system_;
  QDBusConnection session_;
  bool saverActive_ = false;
  bool locked_ = false;
  bool sessionActive_ = true;
  bool lowPower_ = false;
};
