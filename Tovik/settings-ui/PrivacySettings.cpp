/*
 * Lays out the clipboard and teleprompter controls and the storage texts. The clipboard history is
 * cleared at once on a press, while the script goes through askToClearScript and a message box
 * first. Subscriptions to both models keep the two buttons' enabled state current.
 */
#include "PrivacySettings.h"

#include <QMessageBox>

#include "ClipboardHistory.h"
#include "PrivacyText.h"
#include "SettingsWidgets.h"
#include "TeleprompterModel.h"

namespace T = PrivacyText;
namespace W = SettingsWidgets;

PrivacySettings::PrivacySettings(Published<bool>& clipboardEnabled, ClipboardHistory& history,
                                 TeleprompterModel& prompter, QWidget* parent)
    : QGroupBox(W::literal(T::group), parent), prompter_(prompter) {
  // The name has an ampersand, which a group box title reads as a shortcut mark. An accessible
  // name does not, so it takes the plain text.
  setAccessibleName(T::group);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(6, 6, 6, 6);
  stack->setSpacing(8);
  stack->addWidget(W::toggle(T::clipboardHistory, clipboardEnabled, this, subscriptions_));
  stack->addWidget(W::text(T::keeps, 11, true, this));
  stack->addWidget(W::text(T::filters, 11, true, this));
  auto* clearHistory = W::button(T::clearHistory, this, [&history] { history.clear(); });
  clearHistory->setToolTip(T::clearHistoryHelp);
  stack->addWidget(clearHistory, 0, Qt::AlignLeft);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  stack->addWidget(divider);
  stack->addWidget(W::text(T::scriptSaved, 11, true, this));
  clearScript_ = W::button(T::clearScript, this, [this] { askToClearScript(); });
  stack->addWidget(clearScript_, 0, Qt::AlignLeft);
  stack->addWidget(storageGroup());

  subscriptions_.push_back(
      history.items.subscribe([clearHistory](const auto& items) { clearHistory->setEnabled(!items.isEmpty()); }));
  subscriptions_.push_back(
      prompter.script().subscribe([this](const QString& script) { clearScript_->setEnabled(!script.isEmpty()); }));
}

void PrivacySettings::askToClearScript() {
  // One confirmation at a time, and none for an empty script.
  if (confirmation_ || prompter_.script()().isEmpty()) return;
  auto* box = new QMessageBox(QMessageBox::Warning, T::confirmTitle, T::confirmTitle, QMessageBox::NoButton, this);
  box->setInformativeText(T::confirmText);
  // The box deletes itself when closed. That resets the QPointer confirmation_ to null, which lets
  // the next press ask again.
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* clear = box->addButton(T::confirmClear, QMessageBox::DestructiveRole);
  clear->setAccessibleName(T::confirmClear);
  // Cancel is the default, so pressing Enter by habit keeps the script.
  box->setDefaultButton(box->addButton(T::cancel, QMessageBox::RejectRole));
  connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* chosen) {
    if (chosen == clear) prompter_.clearScript();
  });
  confirmation_ = box;
  // open returns at once, so the answer arrives later through buttonClicked.
  box->open();
}

QWidget* PrivacySettings::storageGroup() {
  QVBoxLayout* texts = nullptr;
  QWidget* group = W::disclosure(T::storage, this, 8, &texts);
  for (const QString& text : T::storageTexts) texts->addWidget(W::text(text, 11, true, group));
  return group;
}
