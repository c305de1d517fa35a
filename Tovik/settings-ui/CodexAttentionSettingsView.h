#pragma once
// "Attention alerts" inside the agent team's settings: whether the desktop
// shows Tovik's notifications (and a button to ask), and the three switches.
// Desktop notifications can only be switched on through the button, whose
// answer sets the switch; the switch shows only while it is on. The
// notification server is asked again each time the column is shown.

#include <QWidget>
#include <vector>

#include "Published.h"

class CodexAttentionSettings;
class CodexNotificationService;

class CodexAttentionSettingsView : public QWidget {
 public:
  CodexAttentionSettingsView(CodexAttentionSettings& settings, CodexNotificationService& notifications,
                             QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CodexNotificationService& notifications_;
  std::vector<Subscription> subscriptions_;
};
