#pragma once
// The team list's top row: "Team" or "Recent activity", the active count,
// the approvals menu (which lead chats send their permission requests to
// the island), the stop-all button and History/Back.
//
// The menu's toggles are checkable actions, which Qt flips on a click; the
// header puts them back at once, so a toggle only ever shows what a later
// snapshot carries.

#include <QWidget>
#include <set>
#include <string>
#include <vector>

#include "CodexTeam.h"
#include "CodexTeamContent.h"

class QLabel;
class QMenu;
class QToolButton;

class CodexTeamHeader : public QWidget {
 public:
  CodexTeamHeader(CodexTeamContent& content, CodexIconSource icons, QWidget* parent = nullptr);

  // Shows the content's current snapshot and mode.
  void refresh();

  QLabel& title() { return *title_; }
  QLabel& count() { return *count_; }
  QToolButton& approvals() { return *approvals_; }
  QMenu& approvalsMenu() { return *menu_; }
  QToolButton& stop() { return *stop_; }
  QToolButton& history() { return *history_; }

 private:
  void fillMenu();
  int widestHistoryLook() const;

  CodexTeamContent& content_;
  CodexIconSource icons_;
  QLabel* title_;
  QLabel* count_;
  QToolButton* approvals_;
  QMenu* menu_;
  QToolButton* stop_;
  QToolButton* history_;
  // What the menu was filled from; an open menu is rebuilt only on change.
  std::vector<CodexRoot> menuRoots_;
  std::set<std::string> menuManual_;
  bool menuFilled_ = false;
};
