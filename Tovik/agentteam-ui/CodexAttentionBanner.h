#pragma once
// The compact notice shown when the request behind an attention notice can
// no longer be answered in place: the project, the headline and message, a
// button that opens the right place and one that dismisses the notice.

#include <QWidget>
#include <functional>

#include "CodexAttentionNotice.h"
#include "CodexCardParts.h"

class CodexAttentionBanner : public QWidget {
 public:
  struct Actions {
    std::function<void()> open;
    std::function<void()> dismiss;
  };

  CodexAttentionBanner(const CodexIconSource& icons, Actions actions, QWidget* parent = nullptr);

  void show(const CodexAttentionNotice& notice);

  QLabel& project() { return *project_; }
  QLabel& headline() { return *headline_; }
  QLabel& message() { return *message_; }
  QPushButton& openButton() { return *open_; }
  QToolButton& dismissButton() { return *dismiss_; }

 private:
  Actions actions_;
  QLabel* project_;
  QToolButton* dismiss_;
  QLabel* headline_;
  QLabel* message_;
  QPushButton* open_;
};
