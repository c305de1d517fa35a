/*
 * Finds out whether notices are held back by asking two sources in turn. The notification server's
 * property comes first; if that call fails or yields something other than a bool, readBanners asks
 * the settings portal. The reply callback travels along this chain and is run by whichever step
 * settles the answer.
 */
#include "DoNotDisturb.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "DesktopNotifications.h"
#include "SettingsPortal.h"

DoNotDisturb& DoNotDisturb::shared() {
  // Lives as long as the process.
  static DoNotDisturb* instance = desktop(QDBusConnection::sessionBus()).release();
  return *instance;
}

std::unique_ptr<DoNotDisturb> DoNotDisturb::desktop(const QDBusConnection& bus) {
  return std::make_unique<DesktopDoNotDisturb>(bus);
}

void DesktopDoNotDisturb::read(Reply reply) {
  // This runs the callback before read returns, so callers must not count on it coming later.
  if (!bus_.isConnected()) return reply(std::nullopt);
  QDBusMessage get = QDBusMessage::createMethodCall(DesktopNotifications::service, DesktopNotifications::path,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << DesktopNotifications::service << QString::fromLatin1(inhibitedProperty);
  // Owned by this object: if that goes first, the callback is not run.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, deadlineMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, reply = std::move(reply)](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusVariant> answer = *w;
    if (!answer.isError()) {
      const QVariant value = SettingsPortal::unwrapped(answer.value().variant());
      if (value.metaType() == QMetaType::fromType<bool>()) return reply(value.toBool());
    }
    // No server, or one without the property: GNOME keeps it as a setting.
    readBanners(reply);
  });
}

void DesktopDoNotDisturb::readBanners(Reply reply) {
  SettingsPortal::read(
      bus_, QString::fromLatin1(bannersGroup), QString::fromLatin1(bannersKey), this,
      [reply = std::move(reply)](const QVariant& banners) {
        // The setting has the opposite sense: show-banners true means do not disturb is off, so
        // true is reported as false.
        if (banners.metaType() == QMetaType::fromType<bool>()) reply(!banners.toBool());
        else reply(std::nullopt);
      },
      deadlineMs);
}
