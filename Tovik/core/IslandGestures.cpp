// Keys, clicks, scrolling and pulling of IslandWindowController: the island's
// own keys while it has the keyboard, Escape and the hot key from other
// applications, click to open and click outside to close, two-finger swipes
// that open, close and switch tabs, presses on the mascot that lift the drag
// ghost, and the pull that stretches the open island and, pushed up far
// enough, closes it.
//
// Events of other applications come from DesktopInput and act one turn of
// the event loop later; events of the app's own windows come from an
// application-wide event filter and act at once (a key may be kept).

#include <QLineF>
#include <QMetaObject>
#include <cmath>

#include "AppEventMonitor.h"
#include "AppState.h"
#include "BotEmote.h"
#include "IslandDragGhost.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandWindowController.h"
#include "NotificationName.h"
#include "NowPlaying.h"
#include "ShelfStore.h"
#include "SoundEngine.h"
#include "VirtualKey.h"

namespace {

using State = IslandStateMachine::State;

// A swipe acts after this much travel, when one direction dominates by 1.3.
constexpr double verticalTravel = 28;
constexpr double sidewaysTravel = 46;
constexpr double dominance = 1.3;
// Moving a pressed mascot this far lifts it out.
constexpr double liftDistance = 3;
// Pull: a dead zone for clicks, the rubber band's reach down and up, and how
// far up a release closes the island.
constexpr double pullDeadZone = 4;
constexpr double pullReachDown = 28;
constexpr double pullReachUp = 14;
constexpr double pullCloseDistance = 36;


}  // namespace

void IslandWindowController::startKeyMonitor() {
  // Other applications' events: acted on one turn of the event loop later.
  input_.onKeyDown = [this](const DesktopInput::KeyPress& key) {
    QMetaObject::invokeMethod(this, [this, key] { globalKeyDown(key); }, Qt::QueuedConnection);
  };
  input_.onMouseDown = [this](DesktopInput::Button, QPointF) {
    QMetaObject::invokeMethod(this, [this] { clickOutside(); }, Qt::QueuedConnection);
  };
  input_.onLeftMouseUp = [this] {
    releaseGhost();
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (pullStart_) endPull();
        },
        Qt::QueuedConnection);
  };
  input_.onScroll = [this](const ScrollSample& sample) {
    QMetaObject::invokeMethod(this, [this, sample] { handleScroll(sample); }, Qt::QueuedConnection);
  };

  // The app's own windows: at once.
  localEvents_ = std::make_unique<AppEventMonitor>();
  localEvents_->onLeftMouseDown = [this](QPointF global) { pressed(global); };
  localEvents_->onLeftMouseDragged = [this](QPointF global) { dragged(global); };
  localEvents_->onLeftMouseUp = [this](QPointF) { released(); };
  localEvents_->onKeyDown = [this](const DesktopInput::KeyPress& key) {
    return handleIslandKey(key.keyCode, (key.flags & VirtualKey::commandKeysMask) != 0);
  };
  localEvents_->onScroll = [this](const ScrollSample& sample) { handleScroll(sample); };

  refreshHotKey();
}

std::optional<int> IslandWindowController::tabOf(IslandView view) {
  switch (view) {
    case IslandView::overview:
    case IslandView::empty:
    case IslandView::nowPlaying:
    case IslandView::upNext: return 0;
    case IslandView::upload:
    case IslandView::uploading:
    case IslandView::choose: return 1;
    case IslandView::clipboard: return 2;
    case IslandView::agents:
    case IslandView::attention: return 3;
    case IslandView::teleprompter: return 4;
    case IslandView::settings: return 5;
    default: return std::nullopt;
  }
}

bool IslandWindowController::canCloseWithScroll(IslandView view, int64_t workerCount, bool reviewVisible) {
  switch (view) {
    case IslandView::mail:
    case IslandView::teleprompter:
    case IslandView::attention: return false;
    // The team page scrolls its own cards when it has many.
    case IslandView::agents: return !reviewVisible && workerCount < 4;
    default: return true;
  }
}

void IslandWindowController::showTab(int tab) {
  if (tab < 0 || tab >= static_cast<int>(tabs.size()) || fsm_.state() != State::open) return;
  if (tabOf(state_.view()) == tab) return;
  state_.view.set(tabs[static_cast<size_t>(tab)]);
  // The desktop offers no haptic feedback; the sound carries the change.
  SoundEngine::shared().play(QStringLiteral("new-blip"));
}

bool IslandWindowController::handleIslandKey(uint16_t keyCode, bool hasCommandKeys) {
  if (fsm_.state() != State::open || !panel_->isKey()) return false;
  // A menu open on a page has the keys: Escape closes the menu, not the island.
  if (rootView_ && rootView_->menuShown()) return false;
  const IslandView view = state_.view();
  if (view == IslandView::mail || hasCommandKeys) return false;
  if (view == IslandView::teleprompter) {
    if (keyCode == VirtualKey::escape) {
      collapse();
      return true;
    }
    if (keyCode == VirtualKey::space && !state_.teleprompter.isEditing()) {
      state_.teleprompter.togglePlayback();
      return true;
    }
    return false;
  }
  switch (keyCode) {
    case VirtualKey::digit1: showTab(0); return true;
    case VirtualKey::digit2: showTab(1); return true;
    case VirtualKey::digit3: showTab(2); return true;
    case VirtualKey::digit4: showTab(3); return true;
    case VirtualKey::space:
      if (view != IslandView::nowPlaying) return false;
      NowPlaying::shared().send(QStringLiteral("playpause"));
      return true;
    case VirtualKey::escape: collapse(); return true;
    case VirtualKey::leftArrow:
    case VirtualKey::rightArrow:
      // Used even when there is no tab that way.
      if (const auto tab = tabOf(view)) showTab(*tab + (keyCode == VirtualKey::leftArrow ? -1 : 1));
      return true;
    default: return false;
  }
}

void IslandWindowController::globalKeyDown(const DesktopInput::KeyPress& key) {
  // Escape in another application closes the open island, except the
  // teleprompter, which closes only from its own keys.
  if (key.keyCode == VirtualKey::escape && state_.mode() == IslandMode::expanded &&
      state_.view() != IslandView::teleprompter)
    collapse();

  const uint64_t flags = key.flags & VirtualKey::hotKeyFlagsMask;
  if (state_.hotkeyEnabled() && flags == state_.hotkeyFlags && key.keyCode == state_.hotkeyCode) {
    if (fsm_.state() == State::open) {
      collapse();
    } else {
      expand(openingPage());
      panel_->makeKey();
      hotKeyHoldsKeyboard_ = true;
    }
  }
}

void IslandWindowController::handleScroll(const ScrollSample& sample) {
  // Trackpad fingers only: wheels and inertia do nothing.
  if (!sample.precise || sample.momentum) return;
  if (sample.began) {
    scrollTravel_ = QSizeF(0, 0);
    scrollGestureUsed_ = false;
  }
  if (sample.ended) {
    scrollTravel_ = QSizeF(0, 0);
    scrollGestureUsed_ = false;
    return;
  }
  if (scrollGestureUsed_ || inAttachDrag_ || pullStart_) return;
  scrollTravel_ += QSizeF(sample.dx, sample.dy);
  const double ax = std::abs(scrollTravel_.width());
  const double ay = std::abs(scrollTravel_.height());
  const bool vertical = ax * dominance < ay;

  if (fsm_.state() != State::open) {
    // Fingers moving down over the resting island open it.
    if (wasInHoverZone_ && vertical && scrollTravel_.height() > verticalTravel) {
      scrollGestureUsed_ = true;
      expand(openingPage());
    }
    return;
  }
  if (!wasInIsland_) return;
  const IslandView view = state_.view();
  if (vertical && scrollTravel_.height() < -verticalTravel && !staysOpen(view) &&
      canCloseWithScroll(view, state_.codexVisibleWorkerCount, state_.codexReviewVisible)) {
    scrollGestureUsed_ = true;
    collapse();
    return;
  }
  const auto tab = tabOf(view);
  if (ax > ay * dominance && ax > sidewaysTravel && tab) {
    // These pages scroll sideways themselves.
    if (view == IslandView::upload && !ShelfStore::shared().files().isEmpty()) return;
    if (view == IslandView::teleprompter && state_.teleprompter.isEditing()) return;
    scrollGestureUsed_ = true;
    showTab(scrollTravel_.width() < 0 ? *tab + 1 : *tab - 1);
  }
}

void IslandWindowController::pressed(QPointF global) {
  if (!wasInIsland_) return;
  pendingIslandClick_ = true;
  botHoverTimer_.cancel();
  botHovering_ = false;
  const QPointF p = global - QPointF(panel_->pos());
  const bool expanded = state_.mode() == IslandMode::expanded;
  if (isBotHit(p)) {
    attachDragStart_ = global;
    if (expanded) notifications_.post(NotificationName::triggerSlap);
    return;
  }
  const IslandView view = state_.view();
  // A press on a page's control (a slider's drag) is the control's.
  const bool onControl = rootView_ && rootView_->container().pageTakesPress(p, scheduler_.now());
  if (!staysOpen(view) && expanded && !IslandViews::staysOpenWithoutPointer(view) && !onControl) {
    pullStart_ = global;
    pullPastClose_ = false;
  }
}

void IslandWindowController::dragged(QPointF global) {
  if (!pullStart_) {
    if (attachDragStart_ && !inAttachDrag_ && QLineF(global, *attachDragStart_).length() > liftDistance) {
      inAttachDrag_ = true;
      notifications_.post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::love));
      ghost_->show(global);
    }
    return;
  }
  // Down is positive.
  updatePull(global.y() - pullStart_->y());
}

void IslandWindowController::released() {
  if (pullStart_) endPull();
  const bool click = pendingIslandClick_;
  pendingIslandClick_ = false;
  if (inAttachDrag_) {
    releaseGhost();
    return;
  }
  attachDragStart_.reset();
  if (click && state_.mode() != IslandMode::expanded) fsm_.click();
}

void IslandWindowController::releaseGhost() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!inAttachDrag_) return;
        inAttachDrag_ = false;
        attachDragStart_.reset();
        state_.stateOverride.set(std::nullopt);
        ghost_->tossHome();
      },
      Qt::QueuedConnection);
}

void IslandWindowController::clickOutside() {
  if (fsm_.state() == State::open && !staysOpen(state_.view()) && !inAttachDrag_) collapse();
}

void IslandWindowController::updatePull(double d) {
  if (std::abs(d) <= pullDeadZone && state_.islandPull() == 0) return;
  pendingIslandClick_ = false;
  const double reach = d > 0 ? pullReachDown : pullReachUp;
  // A rubber band: close to the pointer at first, never beyond its reach.
  const double pull = std::copysign(reach * (1 - 1 / (std::abs(d) * 0.55 / reach + 1)), d);
  state_.islandPull.set(pull);
  // Felt once when crossing the close threshold, where haptics exist.
  pullPastClose_ = d < -pullCloseDistance;
}

void IslandWindowController::endPull() {
  const bool close = pullPastClose_;
  pullStart_.reset();
  pullPastClose_ = false;
  // The island view springs back from the pull.
  state_.islandPull.set(0);
  if (close) collapse();
}
