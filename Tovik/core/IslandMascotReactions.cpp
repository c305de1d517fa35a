// The dizzy reaction of IslandWindowController: three quick slaps make the
// mascot dizzy; the island opens on the confused page for a few seconds and
// then returns to where it was, with a happy mascot.

#include "AppState.h"
#include "BotEmote.h"
#include "BotState.h"
#include "IslandWindowController.h"
#include "NotificationName.h"
#include "Scheduler.h"

namespace {
constexpr double dizzySpell = 3.3;  // seconds
}

void IslandWindowController::handleDizzy() {
  const IslandView previous = state_.view();
  state_.stateOverride.set(BotState::dizzy);
  expand(IslandView::confused);
  confusedRecoveryTimer_.cancel();
  confusedRecoveryTimer_ = scheduler_.after(dizzySpell, [this, previous] {
    state_.stateOverride.set(std::nullopt);
    if (state_.view() == IslandView::confused) {
      if (previous != IslandView::confused) state_.view.set(previous);
      else state_.view.set(state_.tasks().empty() ? IslandView::empty : IslandView::overview);
    }
    notifications_.post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::happy));
  });
}
