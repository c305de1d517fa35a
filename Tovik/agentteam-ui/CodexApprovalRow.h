#pragma once
// One lead-session approval of the team list: a raised hand, "Review " and
// the tool, the status word ("Needs you", or "Sending" once the decision is
// on its way) and a chevron, on a faint rounded background. A click opens
// the approval's card. The tool's name is outside text, shown plain.

#include <QAbstractButton>
#include <functional>

#include "CodexMainApproval.h"
#include "CodexTeam.h"

class QLabel;

class CodexApprovalRow : public QAbstractButton {
 public:
  CodexApprovalRow(const CodexIconSource& icons, std::function<void()> open, QWidget* parent = nullptr);

  void setApproval(const CodexMainApproval& approval);
  // The title as shown: "Review " and the tool, cut to the room it has.
  QLabel& title() { return *title_; }
  QLabel& status() { return *status_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showTitle();

  QString fullTitle_;
  QLabel* title_;
  QLabel* status_;
};
