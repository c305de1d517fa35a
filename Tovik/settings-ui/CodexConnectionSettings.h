#pragma once
// The "Tovik Team" group: which project is connected and how its lead
// sessions are, connecting and disconnecting a workspace, what connecting
// changes, the attention alerts and the coordinator's last message. It keeps
// nothing of its own and is rebuilt from the coordinator's snapshot on every
// change. Neither button is ever disabled: the coordinator decides what a
// repeated press does.

#include <QGroupBox>
#include <QPointer>
#include <functional>

#include "CodexSnapshot.h"
#include "Published.h"

class QLabel;
class QVBoxLayout;

class CodexConnectionSettings : public QGroupBox {
 public:
  struct Actions {
    std::function<void()> chooseProject;
    std::function<void()> disconnect;
  };

  // `attention` is placed between the texts and the message.
  CodexConnectionSettings(const Published<CodexSnapshot>& snapshot, Actions actions, QWidget* attention,
                          QWidget* parent = nullptr);

  // The label's title for a project path: its last component, also with a
  // trailing slash.
  static QString projectName(const std::string& path);

 private:
  void render(const CodexSnapshot& snapshot);
  void renderConnected(const CodexSnapshot& snapshot);
  void renderUnconnected();
  QWidget* sessionDetails(const CodexSnapshot& snapshot);

  Actions actions_;
  QVBoxLayout* top_;
  QPointer<QWidget> block_;
  QLabel* message_;
  Subscription subscription_;
};
