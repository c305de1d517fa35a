#pragma once
// Which workers the team page lists, and the words its rows use for a
// worker's state and activity. Pure functions of a snapshot or a worker.

#include <QString>
#include <string_view>
#include <vector>

#include "CodexSnapshot.h"
#include "CodexWorker.h"

namespace CodexRoster {

// A worker of an earlier session whose worktree was kept; shown as "Saved".
inline constexpr std::string_view previousWorkerProgress = "Previous worker; worktree retained";

// The workers to list now: those waiting for approval, then recently ended
// ones of a live lead task, then the other active workers.
std::vector<CodexWorker> current(const CodexSnapshot& snapshot);

// The ended workers, newest first.
std::vector<CodexWorker> history(const CodexSnapshot& snapshot);

// The status word of a phase.
QString status(CodexWorkerPhase phase);

// The status word a worker's row and card show: "Saved" for a kept worker
// of an earlier session, else its phase's word.
QString status(const CodexWorker& worker);

// A short sentence of what the worker is doing, from its phase and progress.
QString activity(const CodexWorker& worker);

// The text's first line that is not blank; lines end at any line-break
// character (LF, VT, FF, CR, NEL, LS, PS).
QString firstLine(const QString& text);

}  // namespace CodexRoster
