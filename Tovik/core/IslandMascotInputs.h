#pragma once
// Gathers what the island's mascot is told each frame from the store, the
// agent team and the desktop services, and works out where the pointer is
// as seen from the mascot.

#include <functional>
#include <optional>

#include "BotHostRules.h"
#include "CodexPresentation.h"
#include "CodexSnapshot.h"
#include "IslandMode.h"
#include "IslandView.h"

#include "WeatherStore.h"

class AppState;

struct IslandMascotSources {
  // The agent team's latest snapshot; none while no coordinator runs.
  std::function<const CodexSnapshot*()> codexSnapshot;
  // The mood of the day is sleepy or tired; unset while no mood is kept.
  std::function<bool()> moodTired;
  // Fills the desktop's share: music, load, mood, outfit, Focus, weather and
  // the update hint.
  std::function<void(BotHostInputs&)> desktop;

  // The process's sources: the desktop's from the shared services, no team
  // until the app hands in its coordinator.
  static IslandMascotSources& shared();
};

namespace IslandMascotInputs {

// How far the pointer lies to the right of (lookX) and above (lookY) the
// mascot, each −1…1.
double lookX(const AppState& state);
double lookY(const AppState& state);

// The lead state shows at rest and on the open Team page.
CodexPresentation::Surface surface(IslandMode mode, IslandView view);

// Drizzle, rain and thunder: the mascot holds up its umbrella.
bool isRainy(WeatherStore::Condition condition);
// Weather enabled and raining.
bool raining(bool weatherEnabled, const std::optional<WeatherStore::Weather>& weather);

BotHostInputs gather(const AppState& state, const IslandMascotSources& sources);

}  // namespace IslandMascotInputs
