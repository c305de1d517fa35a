#include "CodexTeamView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleHints>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>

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

// A resting hand still moves the pointer by a pixel or two.
constexpr int restingSlack = 4;
// How long a stop that came under the resting pointer takes to be seen.
constexpr double stopSeenAfter = 1.0;

// Rows stay the same widgets while their items stay listed, so a screen
// reader's entry for a row, or the row under the pointer, never goes stale
// under it; only their contents follow. A row that goes may be the one
// under the pointer: hidden now, deleted once the event loop is back,
// whatever event it is receiving.
template <class Row, class Item, class Make, class Show>
void keepRows(QBoxLayout& layout, std::map<std::string, Row*>& rows, const std::vector<Item>& items, Make make,
              Show show) {
  std::map<std::string, Row*> kept;
  for (const Item& item : items) {
    if (kept.contains(item.id)) continue;
    auto found = rows.find(item.id);
    Row* row = nullptr;
    if (found != rows.end()) {
      row = found->second;
      rows.erase(found);
    } else {
      row = make(item);
    }
    layout.removeWidget(row);
    layout.insertWidget(static_cast<int>(kept.size()), row);
    show(*row, item);
    kept.emplace(item.id, row);
  }
  for (auto& [id, row] : rows) {
    layout.removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  rows = std::move(kept);
}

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
  if (!services_.pointer) services_.pointer = [] { return QCursor::pos(); };
  if (!services_.now)
    services_.now = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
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
  // Back on screen, the page looks hovered only where the pointer is.
  for (QAbstractButton* button : findChildren<QAbstractButton*>())
    CodexCardParts::dropStaleHover(*button, services_.pointer());
}

void CodexTeamView::disappeared() {
  onScreen_ = false;
  stoppedAt_.reset();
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
  // Its one row is never squeezed: the approvals above it scroll instead.
  hint_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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
  auto* routes = new QMenu;
  routes->setAccessibleName(text(CodexCardText::chooseReview));
  chooseReview_ = CodexCardParts::menuButton(routes, CodexCardStyle::font(10));
  chooseReview_->setText(text(CodexCardText::chooseReview));
  chooseReview_->setAccessibleName(text(CodexCardText::chooseReview));
  CodexCardParts::setMenuButtonColor(*chooseReview_, QColor(255, 255, 255, 217));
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
  emptyMessages_ = CodexCardParts::label(CodexCardStyle::font(10), CodexCardStyle::secondary(), false, true);
  // A long path in a sentence never widens the page.
  emptyMessages_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  emptyColumn->addWidget(emptyTitle_);
  emptyColumn->addWidget(emptySubtitle_);
  emptyColumn->addSpacing(3);
  emptyColumn->addWidget(emptyMessages_);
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
  followPointerLater();
  draw();
  // Every button of the page, the new rows' too, hears the pointer's
  // presses here first (installing again changes nothing).
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) button->installEventFilter(this);
}

void CodexTeamView::draw() {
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
  // The page is short: a sentence cut off shows whole as the tooltip.
  const QString messages = content_.emptyMessages();
  CodexCardParts::setText(*emptyMessages_, messages);
  emptyMessages_->setToolTip(messages.isEmpty() ? QString() : CodexVisibleText::toolTip(messages));
  emptyMessages_->setVisible(!messages.isEmpty());
}

void CodexTeamView::showApprovals() {
  approvals_->setVisible(content_.showsApprovals());
  keepRows(
      *approvalRows_, approvalRowsByID_, content_.inputs().snapshot.mainApprovals,
      [this](const CodexMainApproval& approval) {
        return new CodexApprovalRow(services_.icons, [this, id = approval.id] {
          content_.openMain(id);
          refreshLater();
        });
      },
      [](CodexApprovalRow& row, const CodexMainApproval& approval) { row.setApproval(approval); });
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
  const std::vector<QString> names = CodexTeamContent::chatNames(routes);
  for (size_t i = 0; i < routes.size(); ++i) {
    QAction* entry = menu.addAction(text(conversationPrefix) + names[i]);
    const QString& root = routes[i];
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
  keepRows(
      *workerRows_, rowsByID_, listed,
      [this](const CodexWorker&) {
        return new CodexWorkerRow(services_.characters,
                                  {.open = [this](const CodexWorker& w) { content_.openWorker(w), refreshLater(); },
                                   .hover = [this](const std::string& id, bool inside) {
                                     content_.hover(id, inside);
                                     refreshLater();
                                   }});
      },
      [this](CodexWorkerRow& row, const CodexWorker& worker) {
        row.setWorker(worker, content_.inputs().active, content_.hoveredWorkerID() == worker.id);
      });
}

// ---- the pointer at rest while the page changes under it

QString CodexTeamView::targetOf(const QWidget* control) const {
  if (!control) return {};
  if (auto* row = dynamic_cast<const CodexWorkerRow*>(control))
    return QStringLiteral("worker|") + QString::fromStdString(row->worker().id);
  for (const auto& [id, row] : approvalRowsByID_)
    if (row == control) return QStringLiteral("approval|") + QString::fromStdString(id);
  // The cards' and the header's buttons stay the same widgets; a card's
  // stand for the approval or worker it shows.
  QString subject;
  if (auto main = content_.selectedMain(); main && content_.mode() == CodexTeamContent::Mode::mainCard)
    subject = QString::fromStdString(main->id);
  else if (auto worker = content_.selectedWorker(); worker && content_.mode() == CodexTeamContent::Mode::workerCard)
    subject = QString::fromStdString(worker->id + "|" + worker->approvalID.value_or(std::string()));
  return subject + QStringLiteral("|") + QString::number(reinterpret_cast<quintptr>(control), 16);
}

QString CodexTeamView::targetUnderPointer() const {
  if (!isVisible()) return {};
  const QWidget* w = childAt(mapFromGlobal(services_.pointer()));
  while (w && w != this && !qobject_cast<const QAbstractButton*>(w)) w = w->parentWidget();
  return w && w != this ? targetOf(w) : QString();
}

// Notes what the pointer is on before the page changes, and looks again
// once the change is laid out.
void CodexTeamView::followPointerLater() {
  if (std::exchange(followQueued_, true)) return;
  before_ = {targetUnderPointer(), services_.pointer(), services_.now()};
  QMetaObject::invokeMethod(this, [this] { followPointer(); }, Qt::QueuedConnection);
}

void CodexTeamView::followPointer() {
  followQueued_ = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QPoint at = services_.pointer();
  notePointer(at);
  // A tooltip shown is that of what is under the pointer now, as it reads now.
  if (QToolTip::isVisible() && rect().contains(mapFromGlobal(at))) {
    QWidget* tipped = childAt(mapFromGlobal(at));
    while (tipped && tipped != this && tipped->toolTip().isEmpty()) tipped = tipped->parentWidget();
    if (tipped && tipped != this && QToolTip::text() != tipped->toolTip())
      QToolTip::showText(at, tipped->toolTip(), tipped);
  }
  if (targetUnderPointer() == before_.target) return;
  if ((at - before_.at).manhattanLength() <= restingSlack) moved_ = PointerRecord{before_.target, at, before_.since};
  // Qt hears of the pointer only when it moves. Told where it rests, it
  // sends the leave and enter of the controls that moved, so hover and
  // highlight follow what is under it now (unless a menu holds the
  // pointer: its closing tells Qt).
  QWindow* shown = window()->windowHandle();
  if (!shown || QApplication::activePopupWidget() || !rect().contains(mapFromGlobal(at))) return;
  const QPointF local = shown->mapFromGlobal(QPointF(at));
  QMouseEvent move(QEvent::MouseMove, local, local, QPointF(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(shown, &move);
}

bool CodexTeamView::stops(const QWidget* control) const {
  return control == &workerCard_->stopButton() || control == &header_->stop();
}

// A click from where the pointer rested when the page changed, within the
// double-click time, was meant for what was there: it reaches only that. A
// stop that came under the resting pointer waits longer, until a person
// could have seen it, unless the pointer moved onto it. Once a stop has
// taken a click, the clicks that follow from the same resting place are
// repeats of it, at whatever pace: the page takes none until the pointer
// moves, so they neither stop another worker nor open the card whose
// "Stop worker" would then sit under the pointer.
bool CodexTeamView::takesClick(const QWidget* control) const {
  if (stoppedAt_) return false;
  const QPoint at = services_.pointer();
  const double now = services_.now();
  const double doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
  const double guard = stops(control) ? std::max(doubleClick, stopSeenAfter) : doubleClick;
  const QString target = targetOf(control);
  const auto meantElsewhere = [&](const PointerRecord& r) {
    return now - r.since < guard && (at - r.at).manhattanLength() <= restingSlack && target != r.target;
  };
  return !(moved_ && meantElsewhere(*moved_)) && !(followQueued_ && meantElsewhere(before_));
}

void CodexTeamView::notePointer(QPoint at) {
  if (stoppedAt_ && (at - *stoppedAt_).manhattanLength() > restingSlack) stoppedAt_.reset();
}

bool CodexTeamView::eventFilter(QObject* watched, QEvent* event) {
  const auto left = [event] { return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton; };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      if (!left() || !watched->isWidgetType()) break;
      const auto* control = static_cast<QWidget*>(watched);
      notePointer(services_.pointer());
      if (!takesClick(control)) {
        swallowedPress_ = watched;
        return true;
      }
      if (stops(control)) stoppedAt_ = services_.pointer();
      break;
    }
    case QEvent::MouseButtonRelease:
      if (left() && std::exchange(swallowedPress_, nullptr) == watched) return true;
      break;
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverMove:
    case QEvent::MouseMove: notePointer(services_.pointer()); break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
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
