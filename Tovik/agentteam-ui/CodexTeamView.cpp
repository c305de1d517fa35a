#include "CodexTeamView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "CodexApprovalRow.h"
#include "CodexAttentionPolicy.h"
#include "CodexCardParts.h"
#include "CodexCardStyle.h"
#include "CodexCardTexts.h"
#include "CodexMainApprovalContent.h"
#include "CodexTeamHeader.h"
#include "CodexVisibleText.h"
#include "CodexWorkerReviewContent.h"
#include "CodexWorkerRow.h"

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The hint sits on white at 6 % in a rounded rectangle.
QWidget* panel(int radius) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("teamPanel"));
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(QStringLiteral("#teamPanel { background: rgba(255, 255, 255, 15); border-radius: %1px; }")
                       .arg(radius));
  return w;
}

}  // namespace

CodexTeamView::CodexTeamView(const CodexTeam& team, Services services, QWidget* parent)
    : QWidget(parent),
      team_(team),
      services_(std::move(services)),
      content_({.setManualReview = team.setManualReview,
                .approveMain = team.approveMain,
                .cancelRoot = team.cancelRoot,
                .cancel = team.cancel,
                .approve = team.approve,
                .detailsHover = services_.detailsHover,
                .visibleCountChanged = services_.visibleCountChanged,
                .reviewVisibilityChanged = services_.reviewVisibilityChanged}) {
  setAttribute(Qt::WA_TranslucentBackground);
  CodexCardStyle::applyDarkScheme(*this);
  auto* outer = new QVBoxLayout(this);
  // The island's mascot sits at the leading edge.
  outer->setContentsMargins(88, 6, 10, 6);
  stack_ = new QStackedWidget;
  outer->addWidget(stack_);
  stack_->addWidget(buildList());
  mainCard_ = new CodexMainApprovalContent(
      services_.icons, {.back = [this] { content_.closeCard(), refreshLater(); },
                        .decide = [this](bool allow) {
                          if (auto main = content_.selectedMain()) content_.actions().approveMain(main->id, allow);
                        }});
  workerCard_ = new CodexWorkerReviewContent(
      services_.icons, {.back = [this] { content_.closeCard(), refreshLater(); },
                        .cancel = team.cancel,
                        .approve = team.approve});
  stack_->addWidget(mainCard_);
  stack_->addWidget(workerCard_);
  auto follow = [this](const auto&) {
    if (onScreen_) content_.update(inputs());
    refresh();
  };
  if (team.snapshot) subscriptions_.push_back(team.snapshot->subscribeToChanges(follow));
  if (team.requestedReview) subscriptions_.push_back(team.requestedReview->subscribeToChanges(follow));
  if (team.requestedMainReview) subscriptions_.push_back(team.requestedMainReview->subscribeToChanges(follow));
  refresh();
}

CodexTeamView::~CodexTeamView() = default;

CodexTeamContent::Inputs CodexTeamView::inputs() const {
  CodexTeamContent::Inputs in;
  if (team_.snapshot) in.snapshot = (*team_.snapshot)();
  in.active = active_;
  if (team_.requestedReview) in.requestedReview = (*team_.requestedReview)();
  if (team_.requestedMainReview) in.requestedMainReview = (*team_.requestedMainReview)();
  return in;
}

void CodexTeamView::setActive(bool active) {
  active_ = active;
  if (onScreen_) content_.update(inputs());
  refresh();
}

void CodexTeamView::appeared() {
  onScreen_ = true;
  content_.appear(inputs());
  refresh();
}

void CodexTeamView::disappeared() {
  onScreen_ = false;
  content_.disappear();
}

QWidget* CodexTeamView::buildList() {
  using namespace CodexCardText;
  list_ = new QWidget;
  auto* column = new QVBoxLayout(list_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  header_ = new CodexTeamHeader(content_, services_.icons);
  connect(&header_->history(), &QAbstractButton::clicked, this, [this] { refreshLater(); });

  approvals_ = new QScrollArea;
  auto* approvalScroll = static_cast<QScrollArea*>(approvals_);
  approvalScroll->setFrameShape(QFrame::NoFrame);
  approvalScroll->setWidgetResizable(true);
  approvalScroll->setMaximumHeight(70);
  auto* approvalBody = new QWidget;
  approvalRows_ = new QVBoxLayout(approvalBody);
  approvalRows_->setContentsMargins(0, 0, 0, 0);
  approvalRows_->setSpacing(4);
  approvalScroll->setWidget(approvalBody);

  hint_ = panel(6);
  hint_->setToolTip(CodexVisibleText::toolTip(text(hintTip)));
  auto* hintRow = new QHBoxLayout(hint_);
  hintRow->setContentsMargins(6, 6, 6, 6);
  hintRow->setSpacing(6);
  hintRow->addWidget(CodexCardParts::symbolLabel(services_.icons, QStringLiteral("bell.badge"),
                                                 CodexCardStyle::amber(), 11));
  hintText_ = CodexCardParts::label(CodexCardStyle::font(11, QFont::Medium), Qt::white);
  hintRow->addWidget(hintText_, 1);
  openWorkspace_ = CodexCardParts::button(text(CodexCardText::openWorkspace));
  openWorkspace_->setFont(CodexCardStyle::font(10));
  chooseReview_ = CodexCardParts::toolButton();
  chooseReview_->setText(text(CodexCardText::chooseReview));
  chooseReview_->setAccessibleName(text(CodexCardText::chooseReview));
  chooseReview_->setFont(CodexCardStyle::font(10));
  chooseReview_->setAutoRaise(true);
  chooseReview_->setStyleSheet(QStringLiteral("QToolButton { color: rgba(255, 255, 255, 217); border: none; }"));
  chooseReview_->setPopupMode(QToolButton::InstantPopup);
  chooseReview_->setCursor(Qt::PointingHandCursor);
  chooseReview_->setMenu(new QMenu(chooseReview_));
  chooseReview_->menu()->setAccessibleName(text(CodexCardText::chooseReview));
  hintRow->addWidget(openWorkspace_);
  hintRow->addWidget(chooseReview_);
  connect(openWorkspace_, &QPushButton::clicked, this, [this] {
    const auto reviews = content_.mainReviews();
    if (!reviews.empty() && team_.openCodex) team_.openCodex(QString::fromStdString(reviews.front().rootID));
  });

  workers_ = new QScrollArea;
  workers_->setFrameShape(QFrame::NoFrame);
  workers_->setWidgetResizable(true);
  auto* workerBody = new QWidget;
  workerRows_ = new QVBoxLayout(workerBody);
  workerRows_->setContentsMargins(0, 0, 0, 0);
  workerRows_->setSpacing(0);
  workerRows_->addStretch(1);
  workers_->setWidget(workerBody);

  empty_ = new QWidget;
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(0, 0, 0, 0);
  emptyColumn->setSpacing(3);
  emptyTitle_ = CodexCardParts::label(CodexCardStyle::font(12, QFont::Medium), Qt::white);
  emptySubtitle_ = CodexCardParts::label(CodexCardStyle::font(11), CodexCardStyle::secondary(), false, true);
  emptyColumn->addWidget(emptyTitle_);
  emptyColumn->addWidget(emptySubtitle_);
  emptyColumn->addStretch(1);

  for (QWidget* w : {static_cast<QWidget*>(header_), approvals_, hint_}) column->addWidget(w);
  column->addWidget(workers_, 1);
  column->addWidget(empty_, 1);
  return list_;
}

// A hover, leave or click that one of the page's widgets is receiving
// only records what changed: rebuilding from inside it would delete or
// hide rows while Qt still delivers that event (or the enter and leave it
// sends on hiding the list) to them.
void CodexTeamView::refreshLater() {
  if (std::exchange(refreshQueued_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshQueued_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void CodexTeamView::refresh() {
  if (refreshing_) return refreshLater();
  const QScopedValueRollback busy(refreshing_, true);
  switch (content_.mode()) {
    case CodexTeamContent::Mode::mainCard: {
      const std::string project = content_.inputs().snapshot.connectedProject.value_or(std::string());
      mainCard_->show(*content_.selectedMain(), project);
      stack_->setCurrentWidget(mainCard_);
      return;
    }
    case CodexTeamContent::Mode::workerCard: {
      const CodexWorker worker = *content_.selectedWorker();
      workerCard_->show(worker, content_.inputs().snapshot.connectedProject, content_.submitting(worker));
      stack_->setCurrentWidget(workerCard_);
      return;
    }
    case CodexTeamContent::Mode::list: break;
  }
  stack_->setCurrentWidget(list_);
  header_->refresh();
  showApprovals();
  showHint();
  showWorkers();
  empty_->setVisible(content_.showsEmptyState());
  CodexCardParts::setText(*emptyTitle_, content_.emptyTitle());
  CodexCardParts::setText(*emptySubtitle_, content_.emptySubtitle());
}

// Rows stay the same widgets while the same approvals wait, so a screen
// reader's entry for a row never goes stale under it; only their texts follow.
void CodexTeamView::showApprovals() {
  approvals_->setVisible(content_.showsApprovals());
  const std::vector<CodexMainApproval>& approvals = content_.inputs().snapshot.mainApprovals;
  std::vector<std::string> ids;
  for (const CodexMainApproval& approval : approvals) ids.push_back(approval.id);
  if (ids != approvalRowIDs_) {
    while (QLayoutItem* item = approvalRows_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const std::string& id : ids)
      approvalRows_->addWidget(new CodexApprovalRow(services_.icons, [this, id] {
        content_.openMain(id);
        refresh();
      }));
    approvalRowIDs_ = std::move(ids);
  }
  for (size_t i = 0; i < approvals.size(); ++i)
    static_cast<CodexApprovalRow*>(approvalRows_->itemAt(int(i))->widget())->setApproval(approvals[i]);
}

void CodexTeamView::showHint() {
  using namespace CodexCardText;
  hint_->setVisible(content_.showsHint());
  const auto reviews = content_.mainReviews();
  CodexCardParts::setText(*hintText_, reviews.size() == 1 ? text(permissionReview)
                                                          : QString::number(reviews.size()) + text(permissionReviews));
  const std::vector<QString> routes = CodexAttentionPolicy::reviewRoutes(content_.inputs().snapshot);
  openWorkspace_->setVisible(routes.size() < 2);
  chooseReview_->setVisible(routes.size() >= 2);
  // Entries stay while their routes do: an open menu keeps the one under the pointer.
  if (routes == hintRoutes_) return;
  hintRoutes_ = routes;
  QMenu& menu = *chooseReview_->menu();
  menu.clear();
  if (routes.size() < 2) return;
  for (const QString& root : routes) {
    QAction* entry = menu.addAction(text(conversationPrefix) + root.left(8));
    connect(entry, &QAction::triggered, this, [this, root] {
      if (team_.openCodex) team_.openCodex(root);
    });
  }
}

void CodexTeamView::showWorkers() {
  using namespace CodexCardText;
  const auto listed = content_.listed();
  workers_->setVisible(!listed.empty());
  workers_->setToolTip(text(content_.showingHistory() ? historyListTip : currentListTip));
  // Fewer than four rows never scroll, so the island may close by scrolling.
  workers_->setVerticalScrollBarPolicy(listed.size() < 4 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  std::map<std::string, CodexWorkerRow*> kept;
  for (const CodexWorker& worker : listed) {
    auto found = rowsByID_.find(worker.id);
    CodexWorkerRow* row = found != rowsByID_.end() ? found->second : nullptr;
    if (row) rowsByID_.erase(found);
    else
      row = new CodexWorkerRow(services_.characters,
                               {.open = [this](const CodexWorker& w) { content_.openWorker(w), refreshLater(); },
                                .hover = [this](const std::string& id, bool inside) {
                                  content_.hover(id, inside);
                                  refreshLater();
                                }});
    workerRows_->removeWidget(row);
    workerRows_->insertWidget(static_cast<int>(kept.size()), row);
    const auto& hovered = content_.hoveredWorkerID();
    row->setWorker(worker, content_.inputs().active, hovered == worker.id);
    kept.emplace(worker.id, row);
  }
  for (auto& [id, row] : rowsByID_) {
    workerRows_->removeWidget(row);
    retire(row);
  }
  rowsByID_ = std::move(kept);
}

// A row that goes may be the one under the pointer: hidden now, deleted
// once the event loop is back, whatever event it is receiving.
void CodexTeamView::retire(QWidget* row) {
  row->hide();
  row->deleteLater();
}

std::vector<CodexApprovalRow*> CodexTeamView::approvalRows() const {
  std::vector<CodexApprovalRow*> out;
  for (int i = 0; i < approvalRows_->count(); ++i)
    out.push_back(static_cast<CodexApprovalRow*>(approvalRows_->itemAt(i)->widget()));
  return out;
}

std::vector<CodexWorkerRow*> CodexTeamView::rows() const {
  std::vector<CodexWorkerRow*> out;
  for (int i = 0; i < workerRows_->count(); ++i)
    if (auto* row = dynamic_cast<CodexWorkerRow*>(workerRows_->itemAt(i)->widget())) out.push_back(row);
  return out;
}

QWidget& CodexTeamView::currentCard() const { return *stack_->currentWidget(); }
