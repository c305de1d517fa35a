/*
 * Chooses between an approval card, a worker review card and a banner for the current notice, and
 * hosts the chosen widget as its single shown child. A new notice or a snapshot change leads to
 * refresh, which asks presentation for the choice and hands it to the matching show method. That
 * method reuses the shown widget when its kind and identity still fit, and otherwise has place
 * swap in a new one. Button clicks go out through the team's optional callbacks.
 */
#include "CodexAttentionContent.h"

#include <QVBoxLayout>
#include <algorithm>

#include "CodexAttentionBanner.h"
#include "CodexCardStyle.h"
#include "CodexMainApprovalContent.h"
#include "CodexPresentation.h"
#include "CodexWorkerReviewContent.h"

namespace {

// Only the cards get this margin; the banner is placed with 0 because it brings its own of 10.
constexpr int cardPadding = 8;

std::optional<CodexAttentionContent::MainCard> findMainCard(const CodexSnapshot& snapshot,
                                                            const CodexAttentionNotice& notice) {
  if (!notice.mainApprovalID) return std::nullopt;
  const std::string id = notice.mainApprovalID->toStdString();
  const auto& approvals = snapshot.mainApprovals;
  const auto found = std::find_if(approvals.begin(), approvals.end(), [&](const auto& a) { return a.id == id; });
  // The notice must name the approval in both fields: approval a1 needs the notice id
  // "approval|a1". A mismatch falls through to the next choice.
  if (found == approvals.end() || notice.id != QStringLiteral("approval|") + QString::fromStdString(id))
    return std::nullopt;
  return CodexAttentionContent::MainCard{*found};
}

// Finds a card only while the worker is active, can be approved and still waits on the very
// approval the notice was made for. A notice "worker|w1|a7" stops matching once w1 waits on a8.
std::optional<CodexAttentionContent::WorkerCard> findWorkerCard(const CodexSnapshot& snapshot,
                                                            const CodexAttentionNotice& notice) {
  if (!notice.workerID) return std::nullopt;
  const std::string id = notice.workerID->toStdString();
  const std::vector<CodexWorker> active = snapshot.activeWorkers();
  const auto found = std::find_if(active.begin(), active.end(), [&](const auto& w) { return w.id == id; });
  if (found == active.end()) return std::nullopt;
  const CodexWorker& worker = *found;
  // Must stay ahead of the lines below, which dereference approvalID and rely on canApprove to
  // refuse a worker without one.
  if (!CodexPresentation::canApprove(worker)) return std::nullopt;
  const QString expected = QStringLiteral("worker|%1|%2")
                               .arg(QString::fromStdString(worker.id), QString::fromStdString(*worker.approvalID));
  if (notice.id != expected) return std::nullopt;
  // A recorded submission counts only when it names the current approval; one left from an earlier
  // approval of the same worker does not mark the new one as submitting.
  const auto submitted = snapshot.submittedApprovals.find(worker.id);
  return CodexAttentionContent::WorkerCard{
      worker, submitted != snapshot.submittedApprovals.end() && submitted->second == *worker.approvalID};
}

}  // namespace

CodexAttentionContent::Presentation CodexAttentionContent::presentation(const CodexSnapshot& snapshot,
                                                                        const CodexAttentionNotice& notice) {
  // The lead approval is tried first, so it wins if a notice could match both cards.
  if (auto card = findMainCard(snapshot, notice)) return *card;
  if (auto card = findWorkerCard(snapshot, notice)) return *card;
  return Banner{};
}

CodexAttentionContent::CodexAttentionContent(const CodexTeam* team, CodexIconSource icons, QWidget* parent)
    : QWidget(parent), team_(team), icons_(std::move(icons)) {
  // Nothing is placed yet: the content stays empty until the first setNotice, as refresh returns
  // early without a notice.
  CodexCardStyle::applyDarkScheme(*this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (team_ && team_->snapshot)
    snapshotSubscription_ = team_->snapshot->subscribeToChanges([this](const CodexSnapshot&) { refresh(); });
}

CodexAttentionContent::~CodexAttentionContent() = default;

void CodexAttentionContent::setNotice(const CodexAttentionNotice& notice) {
  // An equal notice needs no work, since snapshot changes reach refresh through their own
  // subscription.
  if (notice_ == notice) return;
  notice_ = notice;
  refresh();
}

CodexMainApprovalContent* CodexAttentionContent::mainCard() const {
  // Gives null for another kind of widget and also before anything is shown, so the show methods
  // need no separate kind flag.
  return dynamic_cast<CodexMainApprovalContent*>(shown_);
}
CodexWorkerReviewContent* CodexAttentionContent::workerCard() const {
  return dynamic_cast<CodexWorkerReviewContent*>(shown_);
}
CodexAttentionBanner* CodexAttentionContent::banner() const { return dynamic_cast<CodexAttentionBanner*>(shown_); }

void CodexAttentionContent::refresh() {
  if (!notice_) return;
  // Stands in when there is no team or no snapshot source; with no approvals or workers to find,
  // the choice becomes the banner.
  const CodexSnapshot empty;
  const CodexSnapshot& snapshot = team_ && team_->snapshot ? team_->snapshot->get() : empty;
  std::visit(
      [this](const auto& choice) {
        using T = std::decay_t<decltype(choice)>;
        if constexpr (std::is_same_v<T, MainCard>) showMain(choice);
        else if constexpr (std::is_same_v<T, WorkerCard>) showWorker(choice);
        else showBanner();
      },
      presentation(snapshot, *notice_));
}

void CodexAttentionContent::showMain(const MainCard& card) {
  const std::string id = "approval|" + card.request.id;
  // A rebuild follows when another kind of widget is shown or the approval differs. Otherwise the
  // card stays and only gets new data below, which keeps its scroll position and selection.
  if (!mainCard() || shownID_ != id) {
    // Copied, so the card's buttons keep naming the approval they were built for, whatever notice_
    // holds when they are clicked.
    const QString noticeID = notice_->id;
    const std::string approvalID = card.request.id;
    place(new CodexMainApprovalContent(
              icons_,
              {[this, noticeID] {
                 if (team_ && team_->dismissAttention) team_->dismissAttention(noticeID);
               },
               [this, approvalID](bool allow) {
                 if (team_ && team_->approveMain) team_->approveMain(approvalID, allow);
               }}),
          cardPadding);
    shownID_ = id;
  }
  mainCard()->show(card.request, notice_->project.toStdString());
}

void CodexAttentionContent::showWorker(const WorkerCard& card) {
  // Identity is the worker alone, so a further approval of the same worker updates this card in
  // place. The approve callback takes both ids from the card rather than from a capture.
  const std::string id = "worker|" + card.worker.id;
  if (!workerCard() || shownID_ != id) {
    const QString noticeID = notice_->id;
    place(new CodexWorkerReviewContent(
              icons_,
              {[this, noticeID] {
                 if (team_ && team_->dismissAttention) team_->dismissAttention(noticeID);
               },
               [this](const std::string& workerID) {
                 if (team_ && team_->cancel) team_->cancel(workerID);
               },
               [this](const std::string& workerID, const std::string& approvalID, bool allow) {
                 if (team_ && team_->approve) team_->approve(workerID, approvalID, allow);
               }}),
          cardPadding);
    shownID_ = id;
  }
  workerCard()->show(card.worker, notice_->project.toStdString(), card.submitting);
}

void CodexAttentionContent::showBanner() {
  if (!banner()) {
    place(new CodexAttentionBanner(icons_, {[this] { openNotice(); },
                                            [this] {
                                              // Reads notice_ at the click and not at
                                              // construction, because one banner is reused for
                                              // successive notices.
                                              if (notice_ && team_ && team_->dismissAttention)
                                                team_->dismissAttention(notice_->id);
                                            }}),
          0);
    shownID_.clear();
  }
  banner()->show(*notice_);
}

void CodexAttentionContent::place(QWidget* next, int padding) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->setContentsMargins(padding, padding, padding, padding);
  if (shown_) {
    column->removeWidget(shown_);
    shown_->hide();
    // Deletion waits for the event loop, as this may run inside a click handler of the very widget
    // being replaced. Hiding it first keeps it off the screen until then.
    shown_->deleteLater();
  }
  shown_ = next;
  column->addWidget(next);
  next->show();
  // Applies the layout now instead of on a later event, so the new widget has its geometry at
  // once.
  column->activate();
}

// Opens through the controller only while it still shows this very notice.
void CodexAttentionContent::openNotice() const {
  if (!notice_ || !team_ || !team_->shownNotice || !team_->open) return;
  const auto shown = team_->shownNotice();
  if (shown && shown->id == notice_->id) team_->open(*shown);
}
