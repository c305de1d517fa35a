#pragma once
// Which words the team's views use for a worker's state.

#include <QString>
#include <string_view>

#include "CodexWorker.h"

namespace CodexRoster {

// A worker of an earlier session whose worktree was kept; shown as "Saved".
inline constexpr std::string_view previousWorkerProgress = "Previous worker; worktree retained";

// The status word of a phase.
QString status(CodexWorkerPhase phase);

// The status word a worker's row and card show: "Saved" for a kept worker
// of an earlier session, else its phase's word.
QString status(const CodexWorker& worker);

}  // namespace CodexRoster
