/*
 * Follows the screen savers on the session bus, and logind and the power profile daemons on the
 * system bus, and posts only when a state derived from them flips. For logind and the power
 * profile, the first answer and the later change signals end in the same functions, `applySession`
 * and `setLowPower`, which compare with the stored flags. Screen saver and lock meet in
 * `setScreens`, since either keeps the screens dark. A failed call leaves the flags as they were.
 */
#include "SessionActivityNotifier.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <map>

#include "NotificationCenter.h"

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");

struct PowerService {
  const char* service;
  const char* path;
};
// The current name first, then the one older daemons use.
constexpr PowerService powerServices[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
};

// The watcher is a child of `context`, which is also the receiver of the connection, so a `done`
// that captures `this` does not run once the notifier is destroyed.
template <typename Done>
void whenFinished(const QDBusPendingCall& call, QObject* context, Done done) {
  auto* watcher = new QDBusPendingCallWatcher(call, context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
    done(*watcher);
    // Deleted later, because the watcher is still emitting `finished` here.
    watcher->deleteLater();
  });
}

}  // namespace

SessionActivityNotifier::SessionActivityNotifier(NotificationCenter& workspace, NotificationCenter& application,
                                                 QDBusConnection systemBus, QDBusConnection sessionBus,
                                                 QObject* parent)
    : QObject(parent), workspace_(workspace), application_(application), system_(systemBus), session_(sessionBus) {
  // Each bus is checked on its own, so one that is missing does not stop the other from being
  // followed.
  if (session_.isConnected()) {
    // Any sender: the desktop's screen saver owns one of these names.
    const std::pair<const char*, const char*> savers[] = {
        {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
        {"/ScreenSaver", "org.freedesktop.ScreenSaver"},
        {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    };
    for (const auto& [path, interface] : savers)
      session_.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
                       QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
  }
  if (system_.isConnected()) {
    findSession(QStringLiteral("GetSession"), {QStringLiteral("auto")}, true);
    for (const PowerService& s : powerServices)
      watchPowerProfiles(QString::fromLatin1(s.service), QString::fromLatin1(s.path));
  }
}

SessionActivityNotifier& SessionActivityNotifier::installOn(NotificationCenter& workspace,
                                                            NotificationCenter& application) {
  static std::map<std::pair<NotificationCenter*, NotificationCenter*>, SessionActivityNotifier*> installed;
  auto& slot = installed[{&workspace, &application}];
  // The map creates a null entry for a new pair of centres, which marks its first use.
  if (!slot)
    slot = new SessionActivityNotifier(workspace, application, QDBusConnection::systemBus(),
                                       QDBusConnection::sessionBus(), QCoreApplication::instance());
  return *slot;
}

// logind names the caller's session "auto"; a process outside any session
// (a user service) asks by its process id instead.
void SessionActivityNotifier::findSession(const QString& method, const QVariantList& arguments, bool fallBack) {
  QDBusMessage call = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"), method);
  call.setArguments(arguments);
  // `fallBack` allows one more try: the second call passes false, so a failure there ends the
  // search and the session counts as active and unlocked.
  whenFinished(system_.asyncCall(call), this, [this, fallBack](QDBusPendingCallWatcher& w) {
    QDBusPendingReply<QDBusObjectPath> reply = w;
    if (reply.isValid()) {
      watchSession(reply.value().path());
    } else if (fallBack) {
      // The cast to unsigned matters: D-Bus matches argument types exactly, and this method takes
      // an unsigned 32-bit id.
      findSession(QStringLiteral("GetSessionByPID"), {static_cast<uint>(::getpid())}, false);
    }
  });
}

void SessionActivityNotifier::watchSession(const QString& path) {
  // Subscribes before asking for the current values, so a change made while the answer is under
  // way is not missed.
  system_.connect(login1, path, properties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
  QDBusMessage getAll = QDBusMessage::createMethodCall(login1, path, properties, QStringLiteral("GetAll"));
  getAll.setArguments({login1Session});
  whenFinished(system_.asyncCall(getAll), this, [this](QDBusPendingCallWatcher& w) {
    QDBusPendingReply<QVariantMap> reply = w;
    if (reply.isValid()) applySession(reply.value());
  });
}

void SessionActivityNotifier::watchPowerProfiles(const QString& service, const QString& path) {
  system_.connect(service, path, properties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(powerPropertiesChanged(QString, QVariantMap, QStringList)));
  QDBusMessage get = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
  // The first argument is the interface to read from; these daemons name it like their service.
  get.setArguments({service, QStringLiteral("ActiveProfile")});
  whenFinished(system_.asyncCall(get), this, [this](QDBusPendingCallWatcher& w) {
    QDBusPendingReply<QDBusVariant> reply = w;
    if (reply.isValid()) setLowPower(reply.value().variant().toString() == QLatin1String("power-saver"));
  });
}

void SessionActivityNotifier::screenSaverActiveChanged(bool active) { setScreens(active, locked_); }

void SessionActivityNotifier::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                       const QStringList&) {
  // The signal covers each interface on the object's path, so changes to the others are dropped
  // here.
  if (interface == login1Session) applySession(changed);
}

void SessionActivityNotifier::powerPropertiesChanged(const QString&, const QVariantMap& changed, const QStringList&) {
  // The map holds only what changed; without the profile in it, the mode stays as it is.
  const auto it = changed.find(QStringLiteral("ActiveProfile"));
  if (it != changed.end()) setLowPower(it->toString() == QLatin1String("power-saver"));
}

void SessionActivityNotifier::applySession(const QVariantMap& props) {
  // A partial map leaves the missing flags alone. The lock comes first because an unchanged
  // `Active` returns early below.
  if (const auto it = props.find(QStringLiteral("LockedHint")); it != props.end()) setScreens(saverActive_, it->toBool());
  if (const auto it = props.find(QStringLiteral("Active")); it != props.end()) {
    const bool active = it->toBool();
    if (active == sessionActive_) return;
    sessionActive_ = active;
    workspace_.post(active ? PlatformNotification::sessionDidBecomeActive : PlatformNotification::sessionDidResignActive);
  }
}

// Posts only when the two flags together change the outcome. With both false, the saver starting
// posts sleep; a lock after it posts nothing, nor does the saver stopping while still locked; the
// unlock then posts wake.
void SessionActivityNotifier::setScreens(bool saverActive, bool locked) {
  const bool wasDark = saverActive_ || locked_;
  saverActive_ = saverActive;
  locked_ = locked;
  const bool dark = saverActive_ || locked_;
  if (dark != wasDark) workspace_.post(dark ? PlatformNotification::screensDidSleep : PlatformNotification::screensDidWake);
}

void SessionActivityNotifier::setLowPower(bool lowPower) {
  if (lowPower == lowPower_) return;
  // Stored before posting, so an observer that asks `lowPowerMode()` gets the new value.
  lowPower_ = lowPower;
  application_.post(PlatformNotification::powerStateDidChange);
}
