// The attention controller of the running app: the island's store and
// notifications, the desktop's activity, frontmost application, pointer and
// notification server, the sound player and the Codex desktop app.

#include "CodexAttentionServices.h"

#include "AppState.h"
#include "CodexAppOpener.h"
#include "CodexAttentionSettings.h"
#include "CodexClock.h"
#include "CodexCoordinator.h"
#include "CodexNotificationService.h"
#include "DesktopInput.h"
#include "FrontmostApplication.h"
#include "IslandRuntimeActivity.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "QtScheduler.h"
#include "SoundEngine.h"

// The callbacks keep references to `state` and `center`, so both must outlive the returned Island
// and any controller that holds it. Each query reads the store when called, never a value saved
// here. The notice and the team page are set in the store directly, while opening and collapsing
// go out as notifications on `center`.
CodexAttentionController::Island CodexAttentionServices::island(AppState& state, NotificationCenter& center) {
  return {
      .screenFrame = [&state] { return state.islandScreenFrame(); },
      // The launch greeting is nobody's page: a notice takes the island over.
      .isExpanded = [&state] {
        // Expanded on the agents page gives true; expanded on the greeting gives false, the same
        // as a collapsed island.
        return state.mode() == IslandMode::expanded && state.view() != IslandView::greeting;
      },
      .showsAttentionPage = [&state] { return state.view() == IslandView::attention; },
      .setNotice = [&state](const std::optional<CodexAttentionNotice>& notice) { state.codexAttention.set(notice); },
      .openOnAttentionPage =
          [&center] { center.post(NotificationName::islandExpand, QVariant::fromValue(IslandView::attention)); },
      .showTeamPage = [&state] { state.view.set(IslandView::agents); },
      .collapse = [&center] { center.post(NotificationName::islandCollapse); },
  };
}

// The review callbacks call back into `coordinator` by reference, so it must outlive the
// controller; CodexCoordinator owns the controller and resets it in stopAttention().
std::unique_ptr<CodexAttentionController> CodexAttentionServices::make(CodexCoordinator& coordinator) {
  AppState& state = AppState::shared();
  CodexAttentionController::Services services;
  services.scheduler = &QtScheduler::shared();
  // The clock is fetched once and kept inside the callback; each call still asks it for the
  // current time.
  services.now = [clock = CodexClock::system()] { return clock->now(); };
  services.island = island(state, NotificationCenter::defaultCenter());
  services.frontmostClass = [] { return FrontmostApplication::shared().windowClass(); };
  // Pointer and frame are both read at each call, so a moved island is tested at its present
  // place.
  services.notchHovered = [&state] {
    return CodexAttentionController::isOverNotch(DesktopInput::shared().pointer().position, state.islandScreenFrame());
  };
  // A pointer to the activity's own value, not a copy, so later changes stay visible through it.
  services.isActive = &IslandRuntimeActivity::shared().isActive();
  services.workspace = &NotificationCenter::workspace();
  // The same centre that island() above posts its expand and collapse on.
  services.application = &NotificationCenter::defaultCenter();
  services.settings = &CodexAttentionSettings::shared();
  services.notifications = &CodexNotificationService::shared();
  services.playSound = [](const QString& name) { SoundEngine::shared().play(name); };
  services.reviewMain = [&coordinator](const std::string& id) { coordinator.reviewMain(id); };
  services.reviewWorker = [&coordinator](const std::string& id) { coordinator.reviewWorker(id); };
  services.setManualAvailable = [&coordinator](bool available) { coordinator.setManualAvailable(available); };
  services.openCodex = &CodexAppOpener::openCodex;
  return std::make_unique<CodexAttentionController>(std::move(services));
}
