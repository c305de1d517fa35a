#pragma once
// How the agent team's state looks in the island: whether a worker's
// approval can be answered from its card. Stateless; main thread.

#include "CodexSnapshot.h"

namespace CodexPresentation {

// The worker's pending approval can be answered from its review card.
bool canApprove(const CodexWorker& worker);

}  // namespace CodexPresentation
