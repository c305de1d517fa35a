#pragma once
// The "Tovik Team" group: which project is connected and how its lead
// sessions are, connecting and disconnecting a workspace, what connecting
// changes, the attention alerts and everything the coordinator has to tell. It keeps
// nothing of its own but follows the coordinator's snapshot; its widgets are
// updated in place, so an open "Session details" group, a selection or the
// keyboard focus outlive every change. Neither button is ever disabled: the
// coordinator decides what a repeated press does.

#include <QGroupBox>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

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

  // `attention` is placed between the texts and the messages.
  CodexConnectionSettings(const Published<CodexSnapshot>& snapshot, Actions actions, QWidget* attention,
                          QWidget* parent = nullptr);

  // The label's title for a project path: its last component, also with a
  // trailing slash.
  static QString projectName(const std::string& path);

 private:
  // One lead session's lines inside "Session details".
  struct RootBlock {
    std::string id;
    QWidget* block;
    QLabel* head;
    QLabel* revision;
  };

  void render(const CodexSnapshot& snapshot);
  QWidget* connectedForm();
  QWidget* unconnectedForm();
  void renderConnected(const CodexSnapshot& snapshot);
  void renderMessages(const std::vector<std::string>& messages);
  void renderSessions(const std::vector<CodexRoot>& roots);
  RootBlock makeRootBlock(const CodexRoot& root);

  Actions actions_;
  QWidget* connected_;
  QWidget* unconnected_;
  QLabel* symbol_;
  QLabel* projectTitle_;
  QLabel* projectPath_;
  QVBoxLayout* connectedColumn_;
  // Present while the snapshot lists sessions.
  QPointer<QWidget> details_;
  QVBoxLayout* detailsStack_ = nullptr;
  std::vector<RootBlock> rootBlocks_;
  QVBoxLayout* messageColumn_;
  std::vector<QLabel*> messages_;
  Subscription subscription_;
};
