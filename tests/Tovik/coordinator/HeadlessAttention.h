/*
 * Supplies an attention controller with in-memory settings and stub desktop answers, so that it
 * runs without a screen session. The coordinator calls the function from maker with itself, and
 * review and availability calls then go back to that coordinator.
 */
#pragma once
// An attention controller for coordinator tests: the island of a private
// store, no desktop, no notification server, no Codex app.

#include <memory>

#include "AppState.h"
#include "CodexAttentionController.h"
#include "CodexAttentionServices.h"
#include "CodexAttentionSettings.h"
#include "CodexCoordinator.h"
#include "CodexNotificationService.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

struct HeadlessAttention {
  // Declared first because state and settings are built from it, and members are initialised in
  // this order.
  MemoryUserDefaults defaults;
  AppState state{defaults, {}};
  Published<bool> isActive{true};
  NotificationCenter workspace;
  CodexAttentionSettings settings{defaults};
  CodexNotificationService notifications{{nullptr, &settings, std::nullopt}};

  auto maker(Scheduler& scheduler, NotificationCenter& center) {
    // The closure keeps this and both references, so all three must outlive the controller.
    return [this, &scheduler, &center](CodexCoordinator& coordinator) {
      CodexAttentionController::Services s;
      s.scheduler = &scheduler;
      // Time moves only with the scheduler: at 5 it reads 700000005.
      s.now = [&scheduler] { return CodexDate{700000000.0 + scheduler.now()}; };
      s.island = CodexAttentionServices::island(state, center);
      s.frontmostClass = [] { return std::nullopt; };
      s.notchHovered = [] { return false; };
      s.isActive = &isActive;
      s.workspace = &workspace;
      s.application = &center;
      s.settings = &settings;
      s.notifications = &notifications;
      s.reviewMain = [&coordinator](const std::string& id) { coordinator.reviewMain(id); };
      s.reviewWorker = [&coordinator](const std::string& id) { coordinator.reviewWorker(id); };
      s.setManualAvailable = [&coordinator](bool available) { coordinator.setManualAvailable(available); };
      // Reports failure at once.
      s.openCodex = [](const QString&, std::function<void(bool)> done) { done(false); };
      return std::make_unique<CodexAttentionController>(std::move(s));
    };
  }
};
