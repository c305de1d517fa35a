/*
 * Builds one row per entry in the services and keeps it in step with that entry's access object.
 * Showing the group or activating the application calls refresh, which asks the access objects to
 * read again; what they publish comes back through the subscriptions made in makeRow and redraws
 * the row.
 */
#include "PermissionSettings.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "PermissionText.h"
#include "SettingsWidgets.h"

namespace T = PermissionText;
namespace W = SettingsWidgets;

PermissionSettings::PermissionSettings(Services services, QWidget* parent)
    : QGroupBox(T::group, parent), services_(std::move(services)) {
  setAccessibleName(T::group);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(6, 6, 6, 6);
  stack->setSpacing(14);
  stack->addWidget(W::text(T::intro, 11, true, this));
  for (const Row& row : services_.rows) stack->addWidget(makeRow(row));
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  stack->addWidget(divider);
  stack->addWidget(W::text(T::automation, 11, true, this));
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // A hidden group skips the reading here, because showEvent does it when the group appears.
    if (state == Qt::ApplicationActive && isVisible()) refresh();
  });
}

void PermissionSettings::refresh() {
  for (const Row& row : services_.rows)
    if (row.access) row.access->refresh();
}

void PermissionSettings::showEvent(QShowEvent* event) {
  QGroupBox::showEvent(event);
  refresh();
}

// Needs row.access to be set: the subscriptions below read through it. The access object and the
// enabled flag are held by plain pointer and must outlive this widget.
QWidget* PermissionSettings::makeRow(const Row& row) {
  auto* box = new QWidget(this);
  auto* lines = new QVBoxLayout(box);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(5);
  auto* line = new QHBoxLayout;
  auto* title = W::text(row.title, 12, false, box);
  QFont font = title->font();
  font.setWeight(QFont::Medium);
  title->setFont(font);
  line->addWidget(title);
  line->addStretch();
  auto* status = W::text({}, 11, true, box);
  status->setWordWrap(false);
  line->addWidget(status);
  PermissionAccess* access = row.access;
  auto* allow = W::button(T::allow, box, [access] { access->requestAccess(); });
  // Several rows carry the same button text, so the accessible name adds the title, as in "Allow
  // Calendar".
  allow->setAccessibleName(T::allow + u' ' + row.title);
  line->addWidget(allow);
  const auto page = row.page;
  // Without a hasSettingsPage function the button is shown for each row; with one, just where it
  // answers true.
  if (!services_.hasSettingsPage || services_.hasSettingsPage(page)) {
    auto* settings = W::button(T::settings, box, [this, page] {
      if (services_.openSettingsPage) services_.openSettingsPage(page);
    });
    settings->setAccessibleName(T::open + row.title + T::settingsSuffix);
    line->addWidget(settings);
  }
  lines->addLayout(line);
  lines->addWidget(W::text(row.detail, 11, true, box));

  const Published<bool>* enabled = row.enabled;
  // Shared by the two or three subscriptions below. It reads the current values afresh, so it does
  // not matter which of them changed. With the feature off the row says "Feature off" and hides
  // Allow whatever the status is; a running request leaves Allow visible but disabled, reading
  // "Waiting…".
  auto render = [access, enabled, status, allow] {
    const bool on = !enabled || enabled->get();
    const auto current = access->status();
    status->setText(on ? PermissionAccess::text(current) : T::featureOff);
    allow->setVisible(on && current != PermissionAccess::Status::allowed &&
                      current != PermissionAccess::Status::restricted);
    allow->setText(access->requesting() ? T::waiting : T::allow);
    allow->setEnabled(!access->requesting());
  };
  subscriptions_.push_back(access->status.subscribe([render](const auto&) { render(); }));
  subscriptions_.push_back(access->requesting.subscribe([render](const bool&) { render(); }));
  if (enabled) subscriptions_.push_back(enabled->subscribe([render](const bool&) { render(); }));
  return box;
}
