#pragma once
// One worker of the team list: its robot, role, activity sentence and status
// word; hovering highlights it and a click opens its card. Outside texts are
// shown plain and with hidden characters made visible.

#include <QAbstractButton>
#include <functional>

#include "CodexWorker.h"
#include "CodexWorkerCharacterView.h"

class QLabel;

class CodexWorkerRow : public QAbstractButton {
 public:
  struct Actions {
    std::function<void(const CodexWorker&)> open;
    std::function<void(const std::string& workerID, bool inside)> hover;
  };

  CodexWorkerRow(CodexWorkerCharacterView::Services character, Actions actions, QWidget* parent = nullptr);

  void setWorker(const CodexWorker& worker, bool active, bool highlighted);
  const CodexWorker& worker() const { return worker_; }
  bool highlighted() const { return highlighted_; }
  CodexWorkerCharacterView& character() { return *character_; }
  QLabel& role() { return *role_; }
  QLabel& activity() { return *activity_; }
  QLabel& status() { return *status_; }

  QSize sizeHint() const override { return {300, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Actions actions_;
  CodexWorker worker_;
  bool highlighted_ = false;
  CodexWorkerCharacterView* character_;
  QLabel* role_;
  QLabel* activity_;
  QLabel* status_;
};
