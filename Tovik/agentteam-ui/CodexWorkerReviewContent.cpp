/*
 * Builds the review card once and then fills it from successive worker snapshots. show() stores
 * the snapshot and picks which prebuilt parts are visible: the request, a notice that its details
 * are unavailable, or the scrolling details, with either the decision buttons, the stop button or
 * neither below. Clicks are passed to the actions with the ids of the stored snapshot, so they
 * concern the worker last shown.
 */
#include "CodexWorkerReviewContent.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "CodexCardStyle.h"
#include "CodexCardTexts.h"
#include "CodexPresentation.h"
#include "CodexRoster.h"
#include "CodexText.h"
#include "CodexVisibleText.h"

namespace {
// Folds an empty string into "no value", so the details see one kind of absence.
std::optional<std::string> unlessEmpty(const std::optional<std::string>& text) {
  return text && !text->empty() ? text : std::nullopt;
}
}  // namespace

CodexWorkerReviewContent::CodexWorkerReviewContent(const CodexIconSource& icons, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  using namespace CodexCardParts;
  dot_ = new CodexColorDot;
  header_ = new CodexCardHeader(icons, dot_, 12, [this] {
    if (actions_.back) actions_.back();
  });
  project_ = label(CodexCardStyle::font(10), CodexCardStyle::secondary());
  // The label's own text width is ignored, so a long project name cannot widen the card.
  project_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  request_ = new CodexRequestView;
  unavailable_ = label(CodexCardStyle::font(11), CodexCardStyle::secondary(), false, true);
  unavailable_->setText(QString::fromUtf8(CodexCardText::detailsUnavailable));

  auto* detailsBody = new QWidget;
  auto* detailsColumn = new QVBoxLayout(detailsBody);
  detailsColumn->setContentsMargins(0, 0, 0, 0);
  detailsColumn->setSpacing(7);
  // The order is a contract with showDetails(), which fills the details by index: 0 is the
  // activity, 3 the worktree.
  const char* titles[] = {CodexCardText::activity, CodexCardText::resultForReview, CodexCardText::assignment,
                          CodexCardText::worktree};
  for (int i = 0; i < 4; ++i) {
    details_[i] = new CodexDetail(QString::fromUtf8(titles[i]));
    detailsColumn->addWidget(details_[i]);
  }
  revision_ = label(CodexCardStyle::font(10), CodexCardStyle::secondary());
  detailsColumn->addWidget(revision_);
  detailsColumn->addStretch(1);
  detailsArea_ = new QScrollArea;
  // The body gets its layout before it is handed over, as QScrollArea needs for sizing it; the
  // area then owns it.
  detailsArea_->setWidget(detailsBody);
  detailsArea_->setWidgetResizable(true);
  detailsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  detailsArea_->setFrameShape(QFrame::NoFrame);

  decisions_ = new CodexDecisionRow([this](bool allow) {
    // The approval id is optional in the snapshot; without one there is nothing to answer and the
    // click does nothing.
    if (actions_.approve && worker_.approvalID) actions_.approve(worker_.id, *worker_.approvalID, allow);
  });
  stop_ = button(QString::fromUtf8(CodexCardText::stopWorker), CodexCardStyle::plainButton);
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (actions_.cancel) actions_.cancel(worker_.id);
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  column->addWidget(header_);
  column->addWidget(project_);
  // The request and the details both take the spare height, but they are never visible together,
  // so whichever is shown gets all of it.
  column->addWidget(request_, 1);
  column->addWidget(unavailable_);
  column->addWidget(detailsArea_, 1);
  column->addWidget(decisions_);
  column->addWidget(stop_, 0, Qt::AlignLeft);
}

// Safe to call for every snapshot, as each part's visibility is set anew each time. For example,
// an approval with a blank description hides both request and details and shows the notice, while
// a working worker shows only the details.
void CodexWorkerReviewContent::show(const CodexWorker& worker, const std::optional<std::string>& project,
                                    bool submitting) {
  worker_ = worker;
  dot_->setColor(QColor::fromString(QString::fromStdString(worker.color)));
  header_->setTitle(CodexVisibleText::shown(worker.role));
  // While a decision is on its way, this replaces the worker's own status, which still reads as it
  // did before the answer.
  header_->setStatus(submitting ? QString::fromUtf8(CodexCardText::sendingDecision) : CodexRoster::status(worker));
  header_->title().setToolTip(CodexVisibleText::toolTip(QString::fromStdString(worker.role)));
  project_->setVisible(project.has_value());
  if (project) CodexCardParts::setText(*project_, CodexVisibleText::teamTitle(*project));

  const bool approval = worker.phase == CodexWorkerPhase::approval;
  // A blank request is no request: nothing to approve is shown.
  const bool described = approval && !CodexText::isBlank(worker.approvalDescription.value_or(std::string()));
  request_->setVisible(described);
  if (described) request_->setRequest(*worker.approvalDescription);
  unavailable_->setVisible(approval && !described);
  detailsArea_->setVisible(!approval);
  // The details are hidden during an approval and keep their earlier values until the next call
  // without one.
  if (!approval) showDetails(worker);

  // Asked separately from the phase test above: a worker may be in the approval phase and still
  // not be decidable, and then no decision buttons appear.
  const bool decidable = CodexPresentation::canApprove(worker);
  decisions_->setVisible(decidable);
  decisions_->setSubmitting(submitting);
  // Stop never stands beside the decision buttons, and it is offered only for an owned worker that
  // is still active.
  stop_->setVisible(!decidable && worker.owned && isActive(worker.phase));
}

void CodexWorkerReviewContent::showDetails(const CodexWorker& worker) {
  details_[0]->setValue(worker.progress.empty() ? std::nullopt : std::optional(worker.progress));
  details_[1]->setValue(unlessEmpty(worker.result));
  details_[2]->setValue(worker.assignment.empty() ? std::nullopt : std::optional(worker.assignment));
  details_[3]->setValue(worker.worktree);
  CodexCardParts::setText(*revision_, QString::fromUtf8(CodexCardText::assignmentRevision) +
                                          QString::number(static_cast<qlonglong>(worker.revision)));
}
