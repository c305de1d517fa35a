/*
 * Relays a D-Bus signal to a notification centre: installOn creates the relay at most once per
 * centre, and from then on the bus drives prepareForSleep.
 */
#include "WakeNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <set>

#include "NotificationCenter.h"

WakeNotifier::WakeNotifier(NotificationCenter& center, QObject* parent) : QObject(parent), center_(center) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
              SLOT(prepareForSleep(bool)));
}

void WakeNotifier::installOn(NotificationCenter& center) {
  static std::set<NotificationCenter*> installed;
  // insert yields false for a centre already in the set; a second relay would post each sleep and
  // wake twice.
  if (!installed.insert(&center).second) return;
  new WakeNotifier(center, QCoreApplication::instance());
}

void WakeNotifier::prepareForSleep(bool starting) {
  center_.post(starting ? PlatformNotification::willSleep : PlatformNotification::didWake);
}
