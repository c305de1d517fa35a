#pragma once
// How the agent team's state looks on the mascots: the island mascot's lead
// state, a worker's own robot and whether a worker's approval can be
// answered from its card. Stateless; main thread.

#include <optional>

#include "BotState.h"
#include "CodexSnapshot.h"

class BotEngine;

namespace CodexPresentation {

// Where the island stands, as far as the lead state cares: open on the Team
// page, at rest, or anywhere else (hidden, or open on another page).
enum class Surface { other, compact, teamPage };

// The island mascot's state for the team, or none when the team has nothing
// to show and the mascot keeps its own.
std::optional<BotState> leadState(const CodexSnapshot& snapshot, Surface surface,
                                  const std::optional<BotState>& override);

// A worker phase as a mascot state.
BotState botState(CodexWorkerPhase phase);

// Sets up a worker's robot: its colour and state; without animation it is
// put at rest at once.
void configure(BotEngine& engine, const CodexWorker& worker, bool animated);

// The worker's pending approval can be answered from its review card.
bool canApprove(const CodexWorker& worker);

}  // namespace CodexPresentation
