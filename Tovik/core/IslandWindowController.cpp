#include "IslandWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <limits>
#include <utility>

#include "AppEventMonitor.h"
#include "AppState.h"
#include "CalendarStore.h"
#include "FileDropHandler.h"
#include "FileDropView.h"
#include "IslandConst.h"
#include "IslandDisplayGeometry.h"
#include "IslandDragGhost.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandRuntimeActivity.h"
#include "NotificationName.h"
#include "NowPlaying.h"
#include "QtScheduler.h"
#include "ScreenChangeNotifier.h"
#include "ShelfStore.h"
#include "SoundEngine.h"
#include "UpdateChecker.h"
#include "UploadSequenceEngine.h"
#include "VirtualKey.h"
#include "WakeNotifier.h"

namespace {

using State = IslandStateMachine::State;

constexpr QSizeF fallbackNotch{IslandDisplayGeometry::fallbackNotchWidth, IslandDisplayGeometry::fallbackNotchHeight};
// The ordinary close after the pointer left.
constexpr double quickLeaveDelay = 0.4;

NotificationCenter& installedDisplayCenter() {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  ScreenChangeNotifier::installOn(center);
  return center;
}

NotificationCenter& installedWorkspaceCenter() {
  NotificationCenter& center = NotificationCenter::workspace();
  WakeNotifier::installOn(center);
  return center;
}

}  // namespace

IslandWindowController::IslandWindowController()
    : IslandWindowController(&IslandWindowController::displaySnapshots, installedDisplayCenter(),
                             installedWorkspaceCenter(), AppState::shared(), QtScheduler::shared(),
                             NotificationCenter::defaultCenter(), DesktopInput::shared(),
                             &IslandRuntimeActivity::shared()) {}

IslandWindowController::IslandWindowController(DisplayProvider displayProvider,
                                               NotificationCenter& displayNotifications,
                                               NotificationCenter& workspaceNotifications, AppState& state,
                                               Scheduler& scheduler, NotificationCenter& notifications,
                                               DesktopInput& input, IslandRuntimeActivity* activity)
    : state_(state),
      scheduler_(scheduler),
      notifications_(notifications),
      input_(input),
      activity_(activity ? *activity : IslandRuntimeActivity::shared()),
      displayProvider_(std::move(displayProvider)),
      fsm_(scheduler) {
  const auto chosen = IslandDisplayGeometry::select(displayProvider_());
  const QSizeF notch = chosen ? IslandDisplayGeometry::notchSize(*chosen, fallbackNotch) : fallbackNotch;
  const QRectF frame = chosen ? chosen->frame : QRectF();

  panel_ = std::make_unique<IslandPanel>(state_);
  panel_->move(static_cast<int>(std::lround(frame.center().x() - IslandPanel::panelWidth / 2.0)),
               static_cast<int>(std::lround(frame.top())));
  panel_->notchWidth = notch.width();
  panel_->notchHeight = notch.height();
  notchW_ = notch.width();
  notchH_ = notch.height();

  setupPanel();

  displayObservers_.push_back(std::make_unique<IslandDisplayObserver>(
      displayNotifications, PlatformNotification::screenParametersChanged, [this] { refreshDisplay(); }));
  displayObservers_.push_back(std::make_unique<IslandDisplayObserver>(workspaceNotifications,
                                                                      PlatformNotification::didWake,
                                                                      [this] { refreshDisplay(); }));
  refreshDisplay();
}

IslandWindowController::~IslandWindowController() {
  for (auto token : requestObservers_) notifications_.removeObserver(token);
  frameTimer_.cancel();
  botHoverTimer_.cancel();
  winkTimer_.cancel();
  confusedRecoveryTimer_.cancel();
  input_.onKeyDown = nullptr;
  input_.onMouseDown = nullptr;
  input_.onLeftMouseUp = nullptr;
  input_.onScroll = nullptr;
  input_.onPointerActivity = nullptr;
  localEvents_.reset();
  ghost_.reset();
}

std::vector<IslandDisplaySnapshot> IslandWindowController::displaySnapshots() {
  std::vector<IslandDisplaySnapshot> snapshots;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    snapshots.push_back({
        .frame = QRectF(screen->geometry()),
        .safeTop = 0,
        .leftWidth = std::nullopt,
        .rightWidth = std::nullopt,
        .isMain = screen == primary,
    });
  }
  return snapshots;
}

void IslandWindowController::setupPanel() {
  state_.notchWidth.set(notchW_);
  state_.notchHeight.set(notchH_);

  auto* container = new QWidget(panel_.get());
  container->setObjectName(QStringLiteral("islandContainer"));
  container->setAttribute(Qt::WA_TranslucentBackground);
  container->setGeometry(panel_->rect());
  rootView_ = new IslandRootView(state_, *panel_, activity_, scheduler_, notifications_, container);
  rootView_->setGeometry(container->rect());
  ghost_ = std::make_unique<IslandDragGhost>(state_, scheduler_, notifications_, [this] { return tovikHomeOnScreen(); });

  fileDrop_ = new FileDropView(container);
  fileDrop_->onDragEntered = [this](QPointF p) {
    QMetaObject::invokeMethod(
        this,
        [this, p] {
          const QPointF q = windowToIsland(p);
          state_.fileDragOver.set(true);
          UploadSequenceEngine::shared().enterZone(q.x(), q.y());
          notifications_.post(NotificationName::islandExpand, QVariant::fromValue(IslandView::upload));
          notifications_.post(NotificationName::botMorphTo, 1.0);
        },
        Qt::QueuedConnection);
  };
  fileDrop_->onDragUpdated = [this](QPointF p) {
    QMetaObject::invokeMethod(
        this,
        [this, p] {
          const QPointF q = windowToIsland(p);
          UploadSequenceEngine::shared().updateCursor(q.x(), q.y());
        },
        Qt::QueuedConnection);
  };
  fileDrop_->onDragExited = [this] { QMetaObject::invokeMethod(this, [this] { fileDragLeft(); }, Qt::QueuedConnection); };
  fileDrop_->onFilesDropped = [this](QList<QUrl> urls) {
    QMetaObject::invokeMethod(
        this,
        [this, urls] { FileDropHandler::handle(urls, state_, ShelfFileStorage{ShelfStore::folder()}); },
        Qt::QueuedConnection);
  };

  startPolling();
  startKeyMonitor();
  wireFSM();
  observeIslandRequests();
  subscribe();
}

void IslandWindowController::observeIslandRequests() {
  requestObservers_.push_back(notifications_.addObserver(NotificationName::islandExpand, [this](const Notification& n) {
    if (n.object.metaType() == QMetaType::fromType<IslandView>()) expand(n.object.value<IslandView>());
  }));
  requestObservers_.push_back(
      notifications_.addObserver(NotificationName::islandCollapse, [this](const Notification&) { collapse(); }));
  requestObservers_.push_back(
      notifications_.addObserver(NotificationName::botDizzy, [this](const Notification&) { handleDizzy(); }));
  requestObservers_.push_back(
      notifications_.addObserver(NotificationName::greetComplete, [this](const Notification&) { fsm_.finishGreeting(); }));
  requestObservers_.push_back(notifications_.addObserver(NotificationName::mailHandoff, [this](const Notification& n) {
    mailHandingOff_ = n.object.toBool();
    if (mailHandingOff_) hotKeyHoldsKeyboard_ = false;
    followTyping(state_.view());
  }));
}

void IslandWindowController::subscribe() {
  // Page changes arrive one turn of the event loop later, as the views do.
  subscriptions_.push_back(state_.view.subscribe([this](const IslandView& view) {
    QMetaObject::invokeMethod(
        this,
        [this, view] {
          if (rootView_) rootView_->closeMenus();  // they belonged to the page before
          followTyping(view);
          fsm_.refreshLeave();
          wakePolling();  // the island takes the page's size under the pointer
        },
        Qt::QueuedConnection);
  }));
  subscriptions_.push_back(NowPlaying::shared().track.subscribe([this](const auto& track) {
    const bool has = track.has_value();
    if (lastHasTrack_ == has) return;
    lastHasTrack_ = has;
    nowPlayingOrMeetingChanged();
  }));
  subscriptions_.push_back(CalendarStore::shared().next.subscribe([this](const auto& meeting) {
    std::optional<QString> id;
    if (meeting) id = meeting->id;
    if (lastMeetingID_ && *lastMeetingID_ == id) return;
    lastMeetingID_ = id;
    nowPlayingOrMeetingChanged();
  }));
  subscriptions_.push_back(state_.autoCloseInterval.subscribe([this](const double& v) { stickyCloseDelay_ = v; }));
  subscriptions_.push_back(state_.hotkeyEnabled.subscribe([this](const bool&) { refreshHotKey(); }));
}

// A page with text fields takes the keyboard; once a page without one
// shows, or the mail page has sent, it goes back to the window that had it,
// unless the hot key opened the island for its own keys.
void IslandWindowController::followTyping(IslandView view) {
  if (view != IslandView::mail) mailHandingOff_ = false;
  if ((view == IslandView::mail && !mailHandingOff_) || view == IslandView::teleprompter) {
    panel_->makeKey();
    typingHoldsKeyboard_ = true;
  } else if (std::exchange(typingHoldsKeyboard_, false) && !hotKeyHoldsKeyboard_) {
    panel_->resignKey();
  }
}

// A page about a track or a meeting that is gone falls back to the overview.
void IslandWindowController::nowPlayingOrMeetingChanged() {
  if (!lastHasTrack_ || !lastMeetingID_) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (state_.view() == IslandView::nowPlaying && !NowPlaying::shared().track()) state_.view.set(IslandView::overview);
        if (state_.view() == IslandView::upNext && !CalendarStore::shared().next()) state_.view.set(IslandView::overview);
      },
      Qt::QueuedConnection);
}

void IslandWindowController::refreshDisplay() {
  if (!panel_) return;
  const auto chosen = IslandDisplayGeometry::select(displayProvider_());
  if (!chosen) {
    restoreAfterDisplayLoss_ = restoreAfterDisplayLoss_ || panel_->isVisible();
    setPanelShown(false);
    state_.islandScreenFrame.set(QRectF());
    return;
  }
  const QSizeF notch = IslandDisplayGeometry::notchSize(*chosen, fallbackNotch);
  notchW_ = notch.width();
  notchH_ = notch.height();
  panel_->notchWidth = notchW_;
  panel_->notchHeight = notchH_;
  state_.notchWidth.set(notchW_);
  state_.notchHeight.set(notchH_);
  state_.islandScreenFrame.set(chosen->frame);

  // Centred on the screen, its top edge on the screen's top edge.
  const QRectF& frame = chosen->frame;
  panel_->move(static_cast<int>(std::lround(frame.center().x() - panel_->width() / 2.0)),
               static_cast<int>(std::lround(frame.top())));
  panel_->update();

  forgetPointerHistory();
  state_.mousePosition = input_.pointer().position - frame.topLeft();

  if (restoreAfterDisplayLoss_) {
    setPanelShown(true);
    restoreAfterDisplayLoss_ = false;
  }
}

// The app counts as hidden while its island is off screen.
void IslandWindowController::setPanelShown(bool shown) {
  if (shown) {
    const bool was = panel_->isVisible();
    panel_->show();
    panel_->raise();
    if (!was) notifications_.post(PlatformNotification::applicationDidUnhide);
  } else if (panel_->isVisible()) {
    panel_->hide();
    notifications_.post(PlatformNotification::applicationDidHide);
  }
}

void IslandWindowController::fileDragLeft() {
  if (!state_.fileDragOver()) return;
  state_.fileDragOver.set(false);
  // Nor does the drop animation wait for the file any more; a drag coming
  // back starts it again.
  UploadSequenceEngine& upload = UploadSequenceEngine::shared();
  if (upload.isActive && !upload.dropWallTime) upload.clear();
  notifications_.post(NotificationName::botMorphTo, 0.0);
}

void IslandWindowController::forgetPointerHistory() {
  lastMouseSample_.reset();
  cursorSpeed_ = 0;
  wasInIsland_ = false;
  wasInHoverZone_ = false;
  scrollTravel_ = QSizeF(0, 0);
  scrollGestureUsed_ = false;
}

void IslandWindowController::showWindow() {
  if (state_.islandScreenFrame().width() > 0) setPanelShown(true);
  else restoreAfterDisplayLoss_ = true;
}

void IslandWindowController::refreshHotKey() {
  if (!state_.hotkeyEnabled()) {
    input_.setHotKey(std::nullopt);
    return;
  }
  input_.setHotKey(DesktopInput::KeyPress{state_.hotkeyCode, state_.hotkeyFlags & VirtualKey::hotKeyFlagsMask});
}

void IslandWindowController::pauseHotKey(bool paused) {
  if (paused) input_.setHotKey(std::nullopt);
  else refreshHotKey();
}

void IslandWindowController::expand(IslandView page) {
  if (fsm_.state() == State::open) {
    state_.view.set(page);
    return;
  }
  openingView_ = page;
  fsm_.enter(State::open);
}

void IslandWindowController::collapse() { fsm_.enter(State::rest); }

void IslandWindowController::setMode(IslandMode mode) {
  const IslandMode old = state_.mode();
  if (old == mode) return;
  state_.mode.set(mode);
  wakePolling();  // the island moves under the pointer
  // Opening, it comes over whatever window may have covered it meanwhile.
  if (mode == IslandMode::expanded && panel_->isVisible()) panel_->raise();
  const IslandView page = state_.view();
  const bool quietPage = page == IslandView::attention || page == IslandView::update;
  // The desktop offers no haptic feedback; the sounds carry the change.
  if (mode == IslandMode::expanded && !quietPage) SoundEngine::shared().play(QStringLiteral("new-open"));
  if (old == IslandMode::expanded && !quietPage) SoundEngine::shared().play(QStringLiteral("new-close"));
}

bool IslandWindowController::staysOpen(IslandView view) const {
  switch (view) {
    case IslandView::mail:
    case IslandView::teleprompter:
    case IslandView::attention: return true;
    case IslandView::update: {
      return UpdateChecker::shared().phase().isInstalling();
    }
    default: return false;
  }
}

QPointF IslandWindowController::windowToIsland(QPointF p) const {
  const double w = panel_ ? panel_->width() : IslandPanel::panelWidth;
  return {p.x() - (w - IslandConst::expandedWidth) / 2, p.y()};
}

double IslandWindowController::leaveDelay() const {
  const IslandView view = state_.view();
  if (staysOpen(view) || inAttachDrag_ || pullStart_) return std::numeric_limits<double>::infinity();
  if (view == IslandView::upload || view == IslandView::uploading || view == IslandView::choose ||
      state_.fileDragOver() || UploadSequenceEngine::shared().isActive)
    return stickyCloseDelay_;
  return quickLeaveDelay;
}
