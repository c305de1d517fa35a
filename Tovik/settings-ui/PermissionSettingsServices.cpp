#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "AppState.h"
#include "CalendarStore.h"
#include "MediaKeys.h"
#include "PermissionSettings.h"
#include "PermissionText.h"

namespace {

using Status = PermissionAccess::Status;

// Do Not Disturb is read from the desktop's notification server; without one
// on the session bus there is nothing to read.
PermissionAccess& doNotDisturbAccess() {
  static PermissionAccess access(
      [] {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const bool reads = bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
        return reads ? Status::allowed : Status::restricted;
      },
      {}, [] {}, [] {});
  access.enabled = true;
  return access;
}

}  // namespace

PermissionSettings::Services PermissionSettings::Services::standard(AppState& state) {
  using Page = DesktopSettingsPage::Page;
  Services services;
  services.rows = {
      {PermissionText::mediaKeys, PermissionText::mediaKeysDetail, &MediaKeys::shared().permission, &state.mediaKeysEnabled,
       Page::keyboard},
      {PermissionText::calendar, PermissionText::calendarDetail, &CalendarStore::shared().permission,
       &state.calendarEnabled, Page::onlineAccounts},
      {PermissionText::doNotDisturb, PermissionText::doNotDisturbDetail, &doNotDisturbAccess(), nullptr,
       Page::notifications},
  };
  services.hasSettingsPage = [](Page page) { return DesktopSettingsPage::command(page).has_value(); };
  services.openSettingsPage = [](Page page) { DesktopSettingsPage::open(page); };
  return services;
}
