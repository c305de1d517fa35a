#pragma once
// The island's Team page: the team model over the coordinator's published
// snapshot and requests, drawn as the header, the lead approvals, the
// permission-review hint and the worker rows or an empty state, or as one
// of the two review cards. Main thread only.

#include <QPoint>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "CodexTeam.h"
#include "CodexTeamContent.h"
#include "CodexWorkerCharacterView.h"

class CodexApprovalRow;
class CodexMainApprovalContent;
class CodexTeamHeader;
class CodexWorkerReviewContent;
class CodexWorkerRow;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class CodexTeamView : public QWidget {
 public:
  struct Services {
    CodexIconSource icons;
    CodexWorkerCharacterView::Services characters = CodexWorkerCharacterView::Services::standard();
    std::function<void(bool)> detailsHover;
    std::function<void(int64_t)> visibleCountChanged;
    std::function<void(bool)> reviewVisibilityChanged;
    // Where the pointer is on the screen, and a steady clock in seconds;
    // the platform's cursor and clock when empty.
    std::function<QPoint()> pointer;
    std::function<double()> now;
  };

  CodexTeamView(const CodexTeam& team, Services services, QWidget* parent = nullptr);
  ~CodexTeamView() override;

  // The island is open on this page (true) or not.
  void setActive(bool active);
  void appeared();
  void disappeared();

  CodexTeamContent& content() { return content_; }
  CodexTeamHeader& header() { return *header_; }
  QWidget& approvalList() { return *approvals_; }
  QWidget& hint() { return *hint_; }
  QLabel& hintText() { return *hintText_; }
  // The hint's one control: "Open workspace" for one lead task, else the
  // "Choose review" menu of each task's conversation.
  QPushButton& openWorkspace() { return *openWorkspace_; }
  QToolButton& chooseReview() { return *chooseReview_; }
  QScrollArea& workerList() { return *workers_; }
  QWidget& emptyState() { return *empty_; }
  QLabel& emptyTitle() { return *emptyTitle_; }
  QLabel& emptySubtitle() { return *emptySubtitle_; }
  QLabel& emptyMessages() { return *emptyMessages_; }
  std::vector<CodexApprovalRow*> approvalRows() const;
  std::vector<CodexWorkerRow*> rows() const;
  CodexMainApprovalContent& mainCard() { return *mainCard_; }
  CodexWorkerReviewContent& workerCard() { return *workerCard_; }
  QWidget& currentCard() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CodexTeamContent::Inputs inputs() const;
  void refresh();
  void refreshLater();
  void draw();
  QWidget* buildList();
  void showApprovals();
  void showHint();
  void showWorkers();
  // What a click on `control` (one of the page's buttons) reaches, and
  // what a click at the pointer would reach now.
  QString targetOf(const QWidget* control) const;
  QString targetUnderPointer() const;
  void followPointerLater();
  void followPointer();
  // Stop worker and Cancel all active Tovik workers: what they do cannot
  // be undone.
  bool stops(const QWidget* control) const;
  bool takesClick(const QWidget* control) const;
  // The pointer is seen at `at`: once it has left the place where a stop
  // was clicked, the page takes clicks again.
  void notePointer(QPoint at);

  const CodexTeam& team_;
  Services services_;
  CodexTeamContent content_;
  bool active_ = false;
  bool onScreen_ = false;
  QStackedWidget* stack_;
  QWidget* list_;
  CodexTeamHeader* header_;
  QWidget* approvals_;
  QVBoxLayout* approvalRows_;
  std::map<std::string, CodexApprovalRow*> approvalRowsByID_;
  QWidget* hint_;
  QLabel* hintText_;
  QPushButton* openWorkspace_;
  QToolButton* chooseReview_;
  std::vector<QString> hintRoutes_;  // the routes the menu's entries stand for
  QScrollArea* workers_;
  QVBoxLayout* workerRows_;
  std::map<std::string, CodexWorkerRow*> rowsByID_;
  QWidget* empty_;
  QLabel* emptyTitle_;
  QLabel* emptySubtitle_;
  QLabel* emptyMessages_;
  CodexMainApprovalContent* mainCard_;
  CodexWorkerReviewContent* workerCard_;
  std::vector<Subscription> subscriptions_;
  bool refreshing_ = false;
  bool refreshQueued_ = false;
  // What was under the resting pointer before the page last changed, and
  // when it changed: a click that comes within the double-click time from
  // the same spot was meant for that; a stop that came under it takes a
  // click only once a person could have seen it.
  struct PointerRecord {
    QString target;
    QPoint at;
    double since = 0;
  };
  PointerRecord before_;
  std::optional<PointerRecord> moved_;
  bool followQueued_ = false;
  const QObject* swallowedPress_ = nullptr;
  // Where the pointer rested when a stop took its click, until it moves.
  std::optional<QPoint> stoppedAt_;
};
