#pragma once
// The team list's top row: "Team" or "Recent activity", the active count,
// the approvals menu (which lead chats send their permission requests to
// the island), the stop-all button and History/Back.
//
// The menu's toggles are checkable actions, which Qt flips on a click; the
// header puts them back at once, so a toggle only ever shows what a later
// snapshot carries. The menu keeps its entries in place while it is open:
// a chat that comes or goes meanwhile changes it once it has closed.

#include <QString>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "CodexTeam.h"
#include "CodexTeamContent.h"

class QAction;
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

  // One toggle of the menu: its chat and title.
  struct MenuEntry {
    std::string rootID;
    QString title;
    bool operator==(const MenuEntry&) const = default;
  };
  std::vector<MenuEntry> menuEntries() const;
  void showManualReview();

  CodexTeamContent& content_;
  CodexIconSource icons_;
  QLabel* title_;
  QLabel* count_;
  QToolButton* approvals_;
  QMenu* menu_;
  QToolButton* stop_;
  QToolButton* history_;
  // The toggles the menu holds, by chat; rebuilt only when the entries
  // change, and never while the menu is open.
  std::vector<MenuEntry> menuEntries_;
  std::vector<std::pair<std::string, QAction*>> toggles_;
  bool menuFilled_ = false;
};
