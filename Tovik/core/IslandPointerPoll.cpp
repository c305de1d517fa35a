// The pointer poll and the hover wiring of IslandWindowController: 60 times a
// second while the pointer moves (twice a second while it and the island
// stand still, as no answer can change then) it asks where the pointer is,
// decides whether it is on the island or near it, how fast it moves, whether
// the panel takes clicks at all and whether it rests on the mascot; and it
// turns the state machine's transitions into the island's mode and page and
// its close into a countdown.

#include <QLineF>
#include <QDateTime>
#include <cmath>

#include "AppState.h"
#include "BotEmote.h"
#include "BotPlacement.h"
#include "IslandConst.h"
#include "IslandDragGhost.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandWindowController.h"
#include "NotificationName.h"
#include "NowPlaying.h"
#include "Scheduler.h"
#include "SoundEngine.h"
#include "UpdateChecker.h"

namespace {

using State = IslandStateMachine::State;

constexpr double pollInterval = 1.0 / 60;
// Still pointer, still island: the poll rests at this interval once this
// many polls found nothing changed (by then the pointer's speed has decayed
// and every hover decision is made). The desktop's pointer events wake it;
// the resting poll still catches a pointer moved without any (warped).
constexpr double restingPollInterval = 0.5;
constexpr int stillPollsBeforeRest = 30;
// The pointer counts as on the island this far outside it; the resting
// island is easier to reach from the sides.
constexpr double islandMargin = 6;
constexpr double zoneMarginX = 20;
constexpr double zoneMarginY = 8;
// Faster than this, the pointer is passing by.
constexpr double intentSpeed = 900;
// Petting: the pointer stays this close for this long; once per interval.
constexpr double petRadius = 40;
constexpr double petDelay = 1.9;
constexpr double loveInterval = 6;
constexpr double winkDelay = 0.4;
// The shortest close that shows its countdown.
constexpr double countdownThreshold = 3;


}  // namespace

void IslandWindowController::startPolling() {
  input_.onPointerActivity = [this] {
    // While the poll rested the pointer stood where it was last seen, until
    // this event: a pointer set off fast reads at its speed, not at its
    // travel spread over the whole rest. (A pointer moved without events,
    // a warp, is found by the resting poll, with no time of its own.)
    if (!pollingFast_ && lastMouseSample_) lastMouseSample_->second = scheduler_.now();
    wakePolling();
  };
  wakePolling();
}

void IslandWindowController::wakePolling() {
  stillPolls_ = 0;
  if (pollingFast_ && frameTimer_.isPending()) return;
  frameTimer_.cancel();
  pollingFast_ = true;
  frameTimer_ = scheduler_.every(pollInterval, [this] { pollFrame(); });
}

// Counts the polls that saw the same pointer on the same island, and lets
// the poll rest after enough of them while nothing is being dragged.
void IslandWindowController::followPollActivity(const DesktopInput::Pointer& pointer, const QRectF& island) {
  const bool same = lastPoll_ && lastPoll_->first.position == pointer.position &&
                    lastPoll_->first.buttonsDown == pointer.buttonsDown && lastPoll_->second == island;
  lastPoll_ = {pointer, island};
  if (!same) {
    if (!pollingFast_) wakePolling();
    stillPolls_ = 0;
    return;
  }
  const bool dragging = inAttachDrag_ || attachDragStart_ || pullStart_;
  if (!pollingFast_ || dragging || ++stillPolls_ < stillPollsBeforeRest) return;
  frameTimer_.cancel();
  pollingFast_ = false;
  frameTimer_ = scheduler_.every(restingPollInterval, [this] { pollFrame(); });
}

void IslandWindowController::pollFrame() {
  if (!panel_) return;
  const DesktopInput::Pointer pointer = input_.pointer();
  const QPointF m = pointer.position;
  const QPointF p = m - QPointF(panel_->pos());
  const QRectF r = panel_->currentIslandFrame(notchW_, notchH_);
  followPollActivity(pointer, r);
  const bool inIsland = r.adjusted(-islandMargin, -islandMargin, islandMargin, islandMargin).contains(p);
  const bool expanded = state_.mode() == IslandMode::expanded;
  const bool inZone =
      expanded ? inIsland : r.adjusted(-zoneMarginX, -zoneMarginY, zoneMarginX, zoneMarginY).contains(p);

  // Smoothed speed, in points per second.
  const double t = scheduler_.now();
  if (lastMouseSample_ && t > lastMouseSample_->second) {
    const double v = QLineF(m, lastMouseSample_->first).length() / (t - lastMouseSample_->second);
    cursorSpeed_ = 0.4 * v + 0.6 * cursorSpeed_;
  }
  lastMouseSample_ = {m, t};

  // Clicks reach the panel only on the island, or while it is dragged. While
  // a button is held elsewhere a drag from another application may be under
  // way: the island (only) takes the pointer then, so that the drag finds
  // its drop target at its first move onto it, not only at the move after
  // this poll has seen it arrive (a drag looks for its target only when the
  // pointer moves). A held button's pointer is grabbed: no click changes.
  const bool ownGesture = inAttachDrag_ || attachDragStart_ || pullStart_;
  QRect inputArea;
  if (ownGesture || (inIsland && !pointer.buttonsDown)) inputArea = panel_->rect();
  else if (pointer.buttonsDown)
    inputArea = r.adjusted(-islandMargin, -islandMargin, islandMargin, islandMargin).toAlignedRect();
  panel_->setInputArea(inputArea);
  // A file drag can be over the island only where it takes the pointer:
  // one that went on beyond it (and was let go or cancelled there) has left,
  // whether or not its source said so.
  if (!inIsland && state_.fileDragOver()) fileDragLeft();

  const QRectF screen = state_.islandScreenFrame();
  if (screen.width() <= 0) return;

  // For the mascot's eyes, from the screen's top-left corner.
  const QPointF q = m - screen.topLeft();
  if (std::abs(q.x() - state_.mousePosition.x()) > 1 || std::abs(q.y() - state_.mousePosition.y()) > 1)
    state_.mousePosition = q;

  const bool hover = inAttachDrag_ || pullStart_ || (rootView_ && rootView_->menuShown()) ||
                     (expanded && state_.view() == IslandView::agents && state_.codexDetailsHovered) || inZone;
  if (hover && !wasInHoverZone_ && fsm_.state() == State::greeting) notifications_.post(NotificationName::greetingHover);
  const bool intent = cursorSpeed_ < intentSpeed && !pointer.buttonsDown;
  fsm_.updateHover(hover, intent);
  wasInHoverZone_ = hover;
  wasInIsland_ = inIsland;
  if (rootView_) rootView_->container().pointerOnIsland(inIsland);

  const bool onBot = state_.mode() == IslandMode::expanded && !state_.stateOverride() && isBotHit(p);
  if (onBot) {
    if (!botHovering_) botHoverIn(m);
    botHovering_ = true;
    if (QLineF(m, botHoverStartPos_).length() > petRadius) {
      botHoverStartPos_ = m;
      botHoverTimer_.cancel();
      scheduleLoveTimer();
    }
  } else {
    if (botHovering_) {
      botHoverTimer_.cancel();
      notifications_.post(NotificationName::botSetTgEs, 1.0);
    }
    botHovering_ = false;
  }

  if (inAttachDrag_) ghost_->follow(m);
}

IslandWindowController::MascotSpot IslandWindowController::mascotSpot() const {
  const IslandMode mode = state_.mode();
  const IslandView view = state_.view();
  const QSizeF s = islandTargetSize(mode, view, notchW_, notchH_);
  BotPlacement::Placement place = BotPlacement::place(mode, view, s.height());
  return {place.x, place.y, place.diameter};
}

bool IslandWindowController::isBotHit(QPointF p) const {
  const double w = panel_ ? panel_->width() : IslandPanel::panelWidth;
  const IslandMode mode = state_.mode();
  const IslandView view = state_.view();
  const QSizeF s = islandTargetSize(mode, view, notchW_, notchH_);
  MascotSpot spot = mascotSpot();
  if (mode == IslandMode::expanded && view == IslandView::uploading) spot.x = state_.uploadProgress() * 448 + 36;
  if (mode == IslandMode::expanded && spot.diameter <= 0) return false;
  const QPointF c((w - s.width()) / 2 + spot.x, spot.y);
  // Half the side of the mascot's canvas.
  const double radius = BotPlacement::canvasSide(spot.diameter) * 0.5;
  return QLineF(p, c).length() <= radius;
}

QPointF IslandWindowController::tovikHomeOnScreen() const {
  if (!panel_) return input_.pointer().position;
  const QSizeF s = islandTargetSize(state_.mode(), state_.view(), notchW_, notchH_);
  const MascotSpot spot = mascotSpot();
  const QRectF frame(panel_->pos(), panel_->size());
  return {frame.center().x() - s.width() / 2 + spot.x, frame.top() + spot.y};
}

void IslandWindowController::botHoverIn(QPointF mousePos) {
  if (state_.mode() != IslandMode::expanded || state_.stateOverride()) return;
  if (scheduler_.now() - lastLoveTime_ <= loveInterval) return;
  botHoverStartPos_ = mousePos;
  if (NowPlaying::shared().isPlaying()) {
    // With music on, a wink instead of the eyes growing.
    winkTimer_.cancel();
    winkTimer_ = scheduler_.after(winkDelay, [this] {
      if (botHovering_ && NowPlaying::shared().isPlaying())
        notifications_.post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::wink));
    });
  } else {
    notifications_.post(NotificationName::botBlink);
    notifications_.post(NotificationName::botSetTgEs, 1.08);
    SoundEngine::shared().play(QStringLiteral("new-hover"));
  }
  scheduleLoveTimer();
}

void IslandWindowController::scheduleLoveTimer() {
  botHoverTimer_.cancel();
  botHoverTimer_ = scheduler_.after(petDelay, [this] {
    if (!botHovering_ || state_.stateOverride()) return;
    const double now = scheduler_.now();
    if (now - lastLoveTime_ <= loveInterval) return;
    lastLoveTime_ = now;
    notifications_.post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::love));
    SoundEngine::shared().play(QStringLiteral("new-love"));
  });
}

IslandView IslandWindowController::openingPage() const {
  return UpdateChecker::shared().wantsAttention() ? IslandView::update : IslandView::overview;
}

void IslandWindowController::wireFSM() {
  fsm_.onTransition = [this](State from, State to) {
    switch (to) {
      case State::open: {
        if (from == State::greeting) notifications_.post(NotificationName::greetingInterrupt);
        state_.view.set(openingView_.value_or(openingPage()));
        openingView_.reset();
        setMode(IslandMode::expanded);
        break;
      }
      case State::greeting:
        state_.view.set(IslandView::greeting);
        setMode(IslandMode::expanded);
        break;
      case State::arming: break;
      case State::rest:
        if (from == State::greeting) notifications_.post(NotificationName::greetingInterrupt);
        openingView_.reset();
        if (rootView_) rootView_->closeMenus();
        setMode(IslandMode::compact);
        panel_->resignKey();
        typingHoldsKeyboard_ = hotKeyHoldsKeyboard_ = false;
        break;
    }
  };
  fsm_.leaveDelay = [this] { return leaveDelay(); };
  fsm_.onCloseScheduled = [this](std::optional<double> delay) {
    if (delay && *delay >= countdownThreshold) {
      state_.closeDeadline = QDateTime::currentDateTimeUtc().addMSecs(static_cast<qint64>(*delay * 1000));
      state_.closeCountdown = *delay;
    } else {
      state_.closeDeadline.reset();
    }
  };
}
