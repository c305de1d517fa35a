/*
 * Ties the permission group to the shared media key, calendar and focus objects and to the
 * desktop's settings program.
 */
#include "AppState.h"
#include "CalendarStore.h"
#include "FocusStatus.h"
#include "MediaKeys.h"
#include "PermissionSettings.h"
#include "PermissionText.h"

PermissionSettings::Services PermissionSettings::Services::standard(AppState& state) {
  using Page = DesktopSettingsPage::Page;
  Services services;
  // The rows point into state and the shared objects, so those must outlive the group. Do Not
  // Disturb has no switch: its null flag makes the row count as on.
  services.rows = {
      {PermissionText::mediaKeys, PermissionText::mediaKeysDetail, &MediaKeys::shared().permission, &state.mediaKeysEnabled,
       Page::keyboard},
      {PermissionText::calendar, PermissionText::calendarDetail, &CalendarStore::shared().permission,
       &state.calendarEnabled, Page::onlineAccounts},
      {PermissionText::doNotDisturb, PermissionText::doNotDisturbDetail, &FocusStatus::shared().permission, nullptr,
       Page::notifications},
  };
  services.hasSettingsPage = [](Page page) { return DesktopSettingsPage::command(page).has_value(); };
  services.openSettingsPage = [](Page page) { DesktopSettingsPage::open(page); };
  return services;
}
