#pragma once
// The card of one worker of the agent team. While the worker waits for a
// permission decision it shows the complete request with "Decline" and
// "Allow once"; otherwise the worker's details (activity, result, assignment,
// worktree, revision) and, while a worker the helper runs is active, "Stop
// worker". It only reports the user's choices; the embedding view turns them
// into coordinator calls, and the card changes only through later snapshots.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "CodexCardParts.h"
#include "CodexWorker.h"

class QScrollArea;

class CodexWorkerReviewContent : public QWidget {
 public:
  struct Actions {
    std::function<void()> back;
    std::function<void(const std::string& workerID)> cancel;
    std::function<void(const std::string& workerID, const std::string& approvalID, bool allow)> approve;
  };

  CodexWorkerReviewContent(const CodexIconSource& icons, Actions actions, QWidget* parent = nullptr);

  // `submitting`: the decision on the shown approval was sent and is not
  // yet settled.
  void show(const CodexWorker& worker, const std::optional<std::string>& project, bool submitting);

  CodexCardHeader& header() { return *header_; }
  CodexRequestView& requestView() { return *request_; }
  CodexDecisionRow& decisions() { return *decisions_; }
  QPushButton& stopButton() { return *stop_; }
  QLabel& projectLine() { return *project_; }
  QLabel& unavailable() { return *unavailable_; }
  CodexDetail& detail(int index) { return *details_[index]; }
  QLabel& revision() { return *revision_; }

 private:
  void showDetails(const CodexWorker& worker);

  Actions actions_;
  CodexWorker worker_;
  CodexCardHeader* header_;
  CodexColorDot* dot_;
  QLabel* project_;
  CodexRequestView* request_;
  QLabel* unavailable_;
  QScrollArea* detailsArea_;
  CodexDetail* details_[4];  // activity, result, assignment, worktree
  QLabel* revision_;
  CodexDecisionRow* decisions_;
  QPushButton* stop_;
};
