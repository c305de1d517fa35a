/*
 * Builds the settings section for attention alerts: a heading, a row with the notification
 * permission and a button to request it, and toggles tied to the stored settings. The widgets are
 * built once in the constructor; after that, subscriptions carry changed values into them. Showing
 * the section asks the service to refresh the permission state.
 */
#include "CodexAttentionSettingsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "CodexAttentionSettings.h"
#include "CodexNotificationService.h"
#include "SettingsWidgets.h"

namespace W = SettingsWidgets;

namespace {

const QString heading = QStringLiteral("Attention alerts");
const QString intro = QStringLiteral("Reviews appear inside the notch. Alerts stay quiet while you use your coding tool.");
const QString enable = QStringLiteral("Enable desktop notifications");
const QString alsoShow = QStringLiteral("Also show desktop notifications");
const QString sound = QStringLiteral("Play a soft sound");
const QString remind = QStringLiteral("Remind me once after two minutes");
const QString manual = QStringLiteral(
    "For manual approvals, use Team’s hand menu while Codex is set to Ask for approval. Other requests open Codex. "
    "Reminders apply to confirmed pending approvals.");

}  // namespace

CodexAttentionSettingsView::CodexAttentionSettingsView(CodexAttentionSettings& settings,
                                                       CodexNotificationService& notifications, QWidget* parent)
    : QWidget(parent), notifications_(notifications) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  stack->addWidget(divider);
  auto* title = new QLabel(heading, this);
  QFont font = title->font();
  font.setPointSize(12);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  stack->addWidget(title);
  stack->addWidget(W::text(intro, 11, true, this));

  // Created without a parent; addLayout() below hands it to the stack, which then owns it.
  auto* row = new QHBoxLayout;
  auto* label = W::text({}, 11, true, this);
  // The stretch of 1 gives the label the spare width and keeps the button at the end of the row.
  row->addWidget(label, 1);
  auto* ask = W::button(enable, this, [this] { notifications_.requestAuthorization(); });
  row->addWidget(ask);
  stack->addLayout(row);
  // The label starts empty and gets its text here. The lambda holds a plain pointer to it, which
  // works because subscriptions_, a member, is destroyed before the QWidget base deletes its
  // children.
  subscriptions_.push_back(notifications.authorizationLabel.subscribe([label](const QString& t) { label->setText(t); }));

  QCheckBox* system = W::toggle(alsoShow, settings.systemNotifications, this, subscriptions_);
  stack->addWidget(system);
  subscriptions_.push_back(settings.systemNotifications.subscribe([system](const bool& on) { system->setVisible(on); }));
  stack->addWidget(W::toggle(sound, settings.sound, this, subscriptions_));
  stack->addWidget(W::toggle(remind, settings.reminders, this, subscriptions_));
  stack->addWidget(W::text(manual, 11, true, this));
}

void CodexAttentionSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Asked on each showing because the permission can be changed in the system's settings while
  // this section is hidden.
  notifications_.refreshAuthorization();
}
