#pragma once
// The "System permissions" group: one row for each desktop facility a
// feature needs (its status, "Allow" while there is something to ask for,
// and the desktop's settings page where the desktop has one). The statuses
// are read again when the group is shown and whenever Tovik becomes the
// active application, so a change made elsewhere shows on return.

#include <QGroupBox>
#include <functional>
#include <vector>

#include "DesktopSettingsPage.h"
#include "PermissionAccess.h"
#include "Published.h"

class AppState;

class PermissionSettings : public QGroupBox {
 public:
  struct Row {
    QString title;
    QString detail;
    PermissionAccess* access = nullptr;
    const Published<bool>* enabled = nullptr;  // none: always on
    DesktopSettingsPage::Page page;
  };
  struct Services {
    std::vector<Row> rows;
    std::function<bool(DesktopSettingsPage::Page)> hasSettingsPage;
    std::function<void(DesktopSettingsPage::Page)> openSettingsPage;

    // Media keys, calendar and Do Not Disturb of the app's shared services.
    static Services standard(AppState& state);
  };

  explicit PermissionSettings(Services services, QWidget* parent = nullptr);

  // Reads every row's status again, in the rows' order.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* makeRow(const Row& row);

  Services services_;
  std::vector<Subscription> subscriptions_;
};
