#pragma once
// The "Privacy & local data" group: the clipboard history's switch and its
// clearing, clearing the saved teleprompter script after a confirmation, and
// plain sentences on what Tovik keeps and what leaves the computer. The two
// clear buttons follow their models: each is enabled exactly while there is
// something to clear.

#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>
#include <vector>

#include "Published.h"

class ClipboardHistory;
class QPushButton;
class TeleprompterModel;

class PrivacySettings : public QGroupBox {
 public:
  PrivacySettings(Published<bool>& clipboardEnabled, ClipboardHistory& history, TeleprompterModel& prompter,
                  QWidget* parent = nullptr);

  // The script's confirmation while it is shown.
  QMessageBox* confirmation() const { return confirmation_; }

 private:
  void askToClearScript();
  QWidget* storageGroup();

  TeleprompterModel& prompter_;
  QPushButton* clearScript_ = nullptr;
  QPointer<QMessageBox> confirmation_;
  std::vector<Subscription> subscriptions_;
};
