#include "IslandRootView.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <utility>

#include "AppState.h"
#include "CalendarStore.h"
#include "EqualizerBars.h"
#include "IslandAccessible.h"
#include "IslandPanel.h"
#include "IslandRuntimeActivity.h"
#include "NowPlaying.h"
#include "ShelfStore.h"

IslandRootView::IslandRootView(AppState& state, IslandPanel& panel, IslandRuntimeActivity& activity,
                               Scheduler& scheduler, NotificationCenter& notifications, QWidget* parent)
    : QWidget(parent),
      state_(state),
      panel_(panel),
      activity_(activity),
      scheduler_(scheduler),
      container_(state, activity, scheduler, notifications, panel.width()),
      badge_(*this, notifications, [this] { return container_.strip().tap(); }) {
  IslandAccessible::install();
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  auto changed = [this](const auto&) { storeChanged(true); };
  // The island's size and place change the content's frame, not its drawing.
  auto moved = [this](const auto&) { storeChanged(false); };
  subscriptions_.push_back(state_.mode.subscribeToChanges([this](const IslandMode&) {
    storeChanged(false);
    planCountdown();
  }));
  subscriptions_.push_back(state_.view.subscribeToChanges(changed));
  subscriptions_.push_back(state_.notchWidth.subscribeToChanges(changed));
  subscriptions_.push_back(state_.notchHeight.subscribeToChanges(changed));
  subscriptions_.push_back(state_.banner.subscribeToChanges(changed));
  subscriptions_.push_back(state_.hud.subscribeToChanges(changed));
  subscriptions_.push_back(state_.islandPull.subscribeToChanges(moved));
  subscriptions_.push_back(state_.isDraggingBot.subscribeToChanges(moved));
  subscriptions_.push_back(state_.codexAttention.subscribeToChanges(changed));
  subscriptions_.push_back(state_.soundEnabled.subscribeToChanges(changed));
  subscriptions_.push_back(state_.uploadProgress.subscribeToChanges(changed));
  subscriptions_.push_back(activity_.isActive().subscribeToChanges([this](const bool&) { repaintIsland(); }));
  // A page's change is drawn where it changed.
  container_.onContentChanged = [this](const QRectF& area) {
    update(IslandContainer::repaintArea(area));
    planFrames(scheduler_.now());
  };
  // The wing's live activity follows the meeting, the music and the shelf.
  container_.onWingChanged = [this] { wingChanged(); };
  auto wing = [this](const auto&) { wingChanged(); };
  subscriptions_.push_back(CalendarStore::shared().next.subscribeToChanges(wing));
  subscriptions_.push_back(NowPlaying::shared().isPlaying.subscribeToChanges(wing));
  subscriptions_.push_back(ShelfStore::shared().files.subscribeToChanges(wing));
  container_.sync(scheduler_.now());
  planCountdown();
  // Keys the window gets while none of its widgets has the keyboard.
  panel_.installEventFilter(this);
}

IslandRootView::~IslandRootView() {
  frames_.cancel();
  countdown_.cancel();
  pageRedraw_.cancel();
  wingRedraw_.cancel();
  // Page widgets belong to their pages, not to this view.
  if (pageWidget_) pageWidget_->setParent(nullptr);
}

void IslandRootView::sync() {
  paintedAtRest_ = false;
  if (std::exchange(contentStale_, false)) container_.invalidateContent();
  container_.sync(scheduler_.now());
  repaintIsland();
}

// Changes made together (a page and a mode) are laid out together, one turn
// of the event loop later.
void IslandRootView::storeChanged(bool content) {
  contentStale_ = contentStale_ || content;
  if (syncQueued_) return;
  syncQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        syncQueued_ = false;
        sync();
      },
      Qt::QueuedConnection);
}

void IslandRootView::repaintIsland() {
  const double now = scheduler_.now();
  const QRectF bounds = container_.paintedBounds(now);
  update(IslandContainer::repaintArea(bounds.united(lastBounds_)));
  planFrames(now);
}

void IslandRootView::paintEvent(QPaintEvent* event) {
  const double now = scheduler_.now();
  QPainter p(this);
  // Told to the island's layers, so that those outside it (the mascot, for
  // the equaliser's steps) are not drawn at all.
  p.setRenderHint(QPainter::Antialiasing);
  // Whatever frame draws a page whose moment has come brings its layers up
  // to date: what that changes on screen is drawn too, if this frame is
  // another part's.
  if (const QRectF due = container_.pageRedrawArea(now); !due.isEmpty()) {
    const QRect area = IslandContainer::repaintArea(due);
    if (!event->rect().contains(area)) update(area);
  }
  // Parts far apart (the mascot and a clock's face) are drawn one after the
  // other, each alone: what lies between them is not drawn at all.
  for (const QRect& part : IslandContainer::paintParts(event->region())) {
    p.setClipRect(part);
    container_.paint(p, now);
  }
  if (container_.layerWanted(now) && !layerQueued_) {
    layerQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          layerQueued_ = false;
          const double t = scheduler_.now();
          container_.prepareLayer(devicePixelRatioF(), t);
          // What it drew for a moment already come is shown now; what it
          // drew ahead, at its moment.
          if (const QRectF due = container_.pageRedrawArea(t); !due.isEmpty()) update(IslandContainer::repaintArea(due));
          planFrames(t);
        },
        Qt::QueuedConnection);
  }
  lastBounds_ = container_.paintedBounds(now);
  updateShape(now);
  paintedAtRest_ = container_.onlyMascotMoves(now);
  planFrames(now);
  placePageWidget(now);
  placeTeam(now);
}

void IslandRootView::planFrames(double now) {
  planPageRedraw(now);
  planDisplayFrames(now);
  planWingRedraw(now);
}

void IslandRootView::planDisplayFrames(double now) {
  const bool wanted = activity_.isActive()() && container_.isAnimating(now);
  const int rate = container_.frameRate(now);
  if (wanted == frames_.isPending() && (!wanted || rate == frameRate_)) return;
  frames_.cancel();
  if (!wanted) return;
  frameRate_ = rate;
  frames_ = scheduler_.every(1.0 / rate, [this] {
    const double t = scheduler_.now();
    // While only the mascot moves only its canvas is drawn anew.
    update(container_.frameRedrawArea(t, lastBounds_, lastFrameMascotOnly_));
    // The wing's own steps (the equaliser) ride along with these frames, as
    // a second rectangle of the same repaint: the mascot and the wing lie
    // at opposite ends of the island.
    if (const auto step = container_.wingStep(t); step && step != std::exchange(lastWingStep_, step))
      update(IslandContainer::repaintArea(container_.wingRedrawRect(t)));
    if (!activity_.isActive()() || !container_.isAnimating(t)) {
      frames_.cancel();
      update();  // one last frame at rest
      planWingRedraw(t);
    }
  });
}

// A page that asks to be drawn at a later moment gets one frame then, of
// the part it said would change.
void IslandRootView::planPageRedraw(double now) {
  pageRedraw_.cancel();
  const auto next = container_.nextPageRedraw(now);
  if (!next || *next <= now || !activity_.isActive()()) return;
  pageRedraw_ = scheduler_.after(*next - now, [this] {
    const double t = scheduler_.now();
    // A timer a fraction of a millisecond early plans itself again.
    if (const QRectF area = container_.pageRedrawArea(t); !area.isEmpty()) update(IslandContainer::repaintArea(area));
    planFrames(t);
  });
}

// Only the wing is drawn anew; the badge follows what the strip shows.
void IslandRootView::wingChanged() {
  const double now = scheduler_.now();
  update(IslandContainer::repaintArea(container_.wingFrame(now)));
  placeTeam(now);
  planWingRedraw(now);
}

// The live activity's own step: only what it changes is drawn anew.
void IslandRootView::wingTick() {
  const double now = scheduler_.now();
  lastWingStep_ = container_.wingStep(now);
  update(IslandContainer::repaintArea(container_.wingRedrawRect(now)));
  planWingRedraw(now);
}

void IslandRootView::placeTeam(double now) {
  const auto& workers = container_.strip().workers();
  badge_.place(container_.badgeFrame(now), container_.strip().badge());
  badge_.placeRobots(container_.robotsFrame(now), workers ? workers->spokenLabel : QString());
}

// The live activity's equaliser and countdown ask for their next drawing;
// while frames come at least at the equaliser's pace they take it along
// instead (a calm mascot's slow frames would slow the equaliser down).
void IslandRootView::planWingRedraw(double now) {
  wingRedraw_.cancel();
  const auto next = container_.nextWingRedraw(now);
  if (!next || !activity_.isActive()()) return;
  if (frames_.isPending() && 1.0 / frameRate_ <= EqualizerBars::frameInterval) return;
  wingRedraw_ = scheduler_.after(std::max(0.0, *next - now), [this] { wingTick(); });
}

// A page made of widgets shows them over its frame while it is the settled
// current page; otherwise the page draws their rendering.
void IslandRootView::placePageWidget(double now) {
  IslandPage* page = container_.contentShown(now) >= 1 ? container_.settledPage(now) : nullptr;
  QWidget* wanted = page ? page->widget() : nullptr;
  if (wanted != pageWidget_) {
    if (pageWidget_) {
      pageWidget_->hide();
      pageWidget_->setParent(nullptr);
    }
    pageWidget_ = wanted;
    if (pageWidget_) pageWidget_->setParent(this);
  }
  if (!pageWidget_) return;
  const QRect frame = container_.pageFrame(now).toAlignedRect();
  if (pageWidget_->geometry() != frame) pageWidget_->setGeometry(frame);
  if (!pageWidget_->isVisible()) {
    pageWidget_->show();
    container_.invalidateContent();
  }
}

// The countdown bar's clock runs only while the island is open.
void IslandRootView::planCountdown() {
  const bool wanted = container_.countdownRuns();
  if (wanted == countdown_.isPending()) return;
  if (!wanted) {
    countdown_.cancel();
    if (container_.tickCountdown(QDateTime::currentDateTimeUtc())) update();
    return;
  }
  countdown_ = scheduler_.every(CountdownBar::tick, [this] {
    if (container_.tickCountdown(QDateTime::currentDateTimeUtc()))
      update(IslandContainer::repaintArea(container_.countdownRect(scheduler_.now())));
  });
}

// Without a compositing manager the panel's transparent parts would show
// black: it is cut to the island's outline at the screen's pixels, anew
// only while the island moves or on a screen of another scale.
void IslandRootView::updateShape(double now) {
  if (!panel_.cutsToShape()) return;
  const IslandShape shape = container_.drawnShape(now);
  const double ratio = devicePixelRatioF();
  if (shape == lastShape_ && ratio == lastShapeRatio_) return;
  lastShape_ = shape;
  lastShapeRatio_ = ratio;
  const QRectF frame = container_.drawnFrame(now);
  panel_.setShape(shape.path().translated(frame.left(), 0));
}

void IslandRootView::mouseMoveEvent(QMouseEvent* event) {
  if (pagePressed_) container_.pageDrag(event->position(), scheduler_.now());
  else if (const QRectF hover = container_.pointerMoved(event->position(), scheduler_.now()); !hover.isEmpty())
    update(IslandContainer::repaintArea(hover));
}

void IslandRootView::leaveEvent(QEvent*) {
  if (const QRectF hover = container_.pointerMoved(std::nullopt, scheduler_.now()); !hover.isEmpty())
    update(IslandContainer::repaintArea(hover));
}

void IslandRootView::mousePressEvent(QMouseEvent* event) {
  const double now = scheduler_.now();
  if (event->button() == Qt::RightButton) {
    if (container_.pageContextMenu(event->position(), event->globalPosition().toPoint(), now)) followPageMenu();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  pagePressed_ = container_.pagePress(event->position(), now);
  if (!pagePressed_) pressedAt_ = event->position();
}

// The menu a page just popped up is the active popup.
void IslandRootView::followPageMenu() {
  pageMenu_ = qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The popup on screen when it is the island's: the page's menu, a menu
// opened from a page's widgets, or a submenu of either.
QWidget* IslandRootView::shownMenu() const {
  QWidget* popup = QApplication::activePopupWidget();
  for (QWidget* w = popup; w; w = w->parentWidget())
    if (w == this || w == pageMenu_) return popup;
  return nullptr;
}

void IslandRootView::closeMenus() {
  while (QWidget* popup = shownMenu()) popup->hide();
}

void IslandRootView::wheelEvent(QWheelEvent* event) {
  // Touchpads give pixels; a wheel's notch (120 eighths of a degree) moves
  // about one row.
  const double dy = event->pixelDelta().isNull() ? event->angleDelta().y() / 120.0 * 22 : event->pixelDelta().y();
  container_.pageScroll(event->position(), dy, scheduler_.now());
}

void IslandRootView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pagePressed_) {
    pagePressed_ = false;
    container_.pageRelease(event->position(), scheduler_.now());
    return;
  }
  if (event->button() != Qt::LeftButton || !pressedAt_) return;
  const QPointF pressed = *pressedAt_;
  pressedAt_.reset();
  const double now = scheduler_.now();
  // A click: pressed and released on the same control.
  const int control = container_.controlAt(event->position(), now);
  if (control < 0 || control != container_.controlAt(pressed, now)) return;
  if (container_.click(event->position(), now)) update();
}

std::optional<QRectF> IslandRootView::headerControlFrame(int control) const {
  return container_.headerControlFrame(control, scheduler_.now());
}

void IslandRootView::activateHeaderControl(int control) {
  if (!headerControlFrame(control)) return;
  container_.contentView().header().activate(control);
  container_.invalidateContent();
  update();
}

bool IslandRootView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &panel_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
    return container_.pageKey(*static_cast<QKeyEvent*>(event));
  return QWidget::eventFilter(watched, event);
}

bool IslandRootView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = container_.toolTipAt(help->pos(), scheduler_.now());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, this);
    return true;
  }
  return QWidget::event(event);
}
