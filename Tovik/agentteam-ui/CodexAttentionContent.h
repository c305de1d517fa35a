#pragma once
// The attention page's content: the most useful thing a notice can still
// show. The lead-session approval card or the worker's review card while the
// notice's request can be answered in place; otherwise the compact banner.
// Every snapshot the team publishes chooses again, so a card turns into the
// banner as soon as its request is answered, withdrawn or superseded, and
// back when a matching request appears while the notice is shown. A
// snapshot that changes nothing shown keeps the widgets (scroll, selection).

#include <QWidget>
#include <optional>
#include <variant>

#include "CodexAttentionNotice.h"
#include "CodexTeam.h"

class CodexAttentionBanner;
class CodexMainApprovalContent;
class CodexWorkerReviewContent;

class CodexAttentionContent : public QWidget {
 public:
  // What a notice shows against a snapshot.
  struct MainCard {
    CodexMainApproval request;
  };
  struct WorkerCard {
    CodexWorker worker;
    bool submitting = false;
  };
  struct Banner {};
  using Presentation = std::variant<Banner, MainCard, WorkerCard>;
  static Presentation presentation(const CodexSnapshot& snapshot, const CodexAttentionNotice& notice);

  // `team` must outlive the content; none shows the banner without actions.
  CodexAttentionContent(const CodexTeam* team, CodexIconSource icons, QWidget* parent = nullptr);
  ~CodexAttentionContent() override;

  void setNotice(const CodexAttentionNotice& notice);

  // The shown presentation's widget, when it is that one.
  CodexMainApprovalContent* mainCard() const;
  CodexWorkerReviewContent* workerCard() const;
  CodexAttentionBanner* banner() const;

 private:
  void refresh();
  void showMain(const MainCard& card);
  void showWorker(const WorkerCard& card);
  void showBanner();
  // Makes `next` the one shown child (with its padding), dropping the last.
  void place(QWidget* next, int padding);
  void openNotice() const;

  const CodexTeam* team_;
  CodexIconSource icons_;
  std::optional<CodexAttentionNotice> notice_;
  Subscription snapshotSubscription_;
  QWidget* shown_ = nullptr;
  // The identity of the shown card: a new approval or worker gets a fresh one.
  std::string shownID_;
};
