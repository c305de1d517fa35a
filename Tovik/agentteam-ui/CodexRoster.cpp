/*
 * Picks the workers for the team page's two lists and words their rows. `current` joins waiting,
 * recently ended and running workers, with `recentlyEnded` and `isLive` deciding which ended ones
 * still matter; `history` takes the ended ones. `activity` trims and lower-cases the progress
 * once, then hands it to one helper for each group of phases. Keywords are matched on the
 * lower-cased key, while text shown to the user comes from the progress in its own case.
 */
#include "CodexRoster.h"

#include <algorithm>
#include <array>
#include <utility>

#include "CodexCardTexts.h"

namespace CodexRoster {

namespace {

// Root phases (lower-cased) in which a lead task still counts as running.
constexpr std::array<std::string_view, 6> liveRootPhases{"working",   "thinking", "searching",
                                                         "reassessing", "approval", "needs approval"};

// Progress keywords of the worker runtime and Codex items, compared with the
// whole lower-cased progress.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> activityTable{{
    {"usermessage", "Reading its assignment"},
    {"hookprompt", "Reading added instructions"},
    {"reasoning", "Thinking through assignment"},
    {"commandexecution", "Running a command"},
    {"filechange", "Editing files"},
    {"websearch", "Searching the web"},
    {"imageview", "Looking at an image"},
    {"imagegeneration", "Making an image"},
    {"mcptoolcall", "Using a connected tool"},
    {"dynamictoolcall", "Using a tool"},
    {"functioncall", "Using a tool"},
    {"collabagenttoolcall", "Working with another agent"},
    {"agentmessage", "Preparing a response"},
    {"plan", "Planning the next steps"},
    {"contextcompaction", "Summarizing context"},
    {"codex worker started", "Starting assignment"},
    {"approval decision returned to codex", "Updating after permission review"},
    {"returning approval decision to codex", "Updating after permission review"},
}};

// The size is passed along because a string_view need not end in a null character.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString lowered(const std::string& s) { return QString::fromStdString(s).toLower(); }

// A disconnected root is never live, even when paused or with active workers. Otherwise a pause, a
// phase from the table or one active worker is enough.
bool isLive(const CodexRoot& root, const std::vector<CodexWorker>& active) {
  if (root.phase == CodexRootPhase::disconnected) return false;
  if (root.paused) return true;
  const QString phase = lowered(root.phase);
  if (std::ranges::any_of(liveRootPhases, [&](std::string_view p) { return phase == text(p); })) return true;
  return std::ranges::any_of(active, [&](const CodexWorker& w) { return w.rootID == root.id; });
}

// Keeps a failed or interrupted worker in the current list while it still concerns the lead task.
// With the root live at revision 3, a worker that failed at revision 3 is listed and one that
// failed at revision 2 is not. The root must exist and belong to the connected project.
bool recentlyEnded(const CodexWorker& worker, const CodexSnapshot& snapshot, const std::vector<CodexWorker>& active) {
  if (worker.phase != CodexWorkerPhase::failed && worker.phase != CodexWorkerPhase::disconnected) return false;
  auto root = std::ranges::find(snapshot.roots, worker.rootID, &CodexRoot::id);
  if (root == snapshot.roots.end() || !snapshot.connectedProject || root->project != *snapshot.connectedProject)
    return false;
  const bool current = isLive(*root, active) && worker.revision == root->revision;
  if (worker.phase == CodexWorkerPhase::failed) return current;
  const QString key = lowered(worker.progress);
  // A kept worker of an earlier session has other progress text, so it stops here and appears only
  // in the history.
  if (!key.contains(QLatin1String("worker connection lost"))) return false;
  // A stop that was not confirmed is listed even when the root is no longer live or has moved to
  // another revision, because the worker may still be running.
  return key.contains(QLatin1String("stop unconfirmed")) || current;
}

bool isLineBreak(QChar c) {
  switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029: return true;
    default: return false;
  }
}

// Tries the most specific wording first. "commandExecution" arrives as the key "commandexecution"
// and becomes "Running a command"; free text that matches nothing is shown as it is.
QString runningActivity(CodexWorkerPhase phase, const QString& progress, const QString& key) {
  for (auto [k, sentence] : activityTable)
    if (key == text(k)) return text(sentence);
  if (key.startsWith(QLatin1String("separate worktree"))) return QStringLiteral("Preparing isolated worktree");
  const QString own = status(phase).toLower();
  // Progress that only repeats the phase's own word adds nothing, so "Working" in the working
  // phase falls through to "Working on assignment". "Thinking" in that same phase differs from the
  // word and is returned.
  if (!progress.isEmpty() && key != QLatin1String("queued") && key != own) return progress;
  switch (phase) {
    case CodexWorkerPhase::thinking: return QStringLiteral("Thinking through assignment");
    case CodexWorkerPhase::searching: return QStringLiteral("Searching for information");
    default: return QStringLiteral("Working on assignment");
  }
}

// The first match wins: a text with both "configuration" and "timed out" asks to check the
// connection.
QString failedActivity(const QString& progress, const QString& key) {
  if (key.contains(QLatin1String("configuration")) || key.contains(QLatin1String("invalid transport")))
    return QStringLiteral("Check workspace connection");
  if (key.contains(QLatin1String("timed out")) || key.contains(QLatin1String("timeout")))
    return QStringLiteral("Operation timed out");
  if (key.contains(QLatin1String("lifetime exceeded"))) return QStringLiteral("Worker time limit reached");
  if (progress.isEmpty()) return QStringLiteral("Open details for the error");
  // The progress was trimmed by `activity` and is not empty here, so there is a line to find.
  return firstLine(progress);
}

// Looks for the keyword anywhere in the text, unlike the table lookup, since an approval's
// progress may carry more around it.
QString approvalActivity(const QString& key) {
  if (key.contains(QLatin1String("filechange"))) return QStringLiteral("Review proposed file changes");
  if (key.contains(QLatin1String("commandexecution"))) return QStringLiteral("Review command request");
  return QStringLiteral("Review permission request");
}

QString disconnectedActivity(const CodexWorker& worker, const QString& key) {
  // Compares the untouched progress exactly, as `status` does for a worker, so a row that says
  // "Saved" also says "Earlier assignment".
  if (worker.progress == previousWorkerProgress) return QStringLiteral("Earlier assignment");
  if (key.contains(QLatin1String("stop unconfirmed"))) return QStringLiteral("Worker stop unconfirmed");
  return QStringLiteral("Worker connection interrupted");
}

}  // namespace

// Three passes build the order, and each keeps the order of the list it walks. The active workers
// are split by phase, so none of them is added by both the first and the last pass.
std::vector<CodexWorker> current(const CodexSnapshot& snapshot) {
  const std::vector<CodexWorker> active = snapshot.activeWorkers();
  std::vector<CodexWorker> listed;
  for (const CodexWorker& w : active)
    if (w.phase == CodexWorkerPhase::approval) listed.push_back(w);
  for (const CodexWorker& w : snapshot.workers)
    if (recentlyEnded(w, snapshot, active)) listed.push_back(w);
  for (const CodexWorker& w : active)
    if (w.phase != CodexWorkerPhase::approval) listed.push_back(w);
  return listed;
}

std::vector<CodexWorker> history(const CodexSnapshot& snapshot) {
  std::vector<CodexWorker> ended;
  // Walks backwards, so newest first holds as long as the snapshot appends new workers at the end.
  for (auto it = snapshot.workers.rbegin(); it != snapshot.workers.rend(); ++it)
    if (!isActive(it->phase)) ended.push_back(*it);
  return ended;
}

QString status(CodexWorkerPhase phase) {
  switch (phase) {
    case CodexWorkerPhase::queued: return QStringLiteral("Queued");
    case CodexWorkerPhase::working: return QStringLiteral("Working");
    case CodexWorkerPhase::thinking: return QStringLiteral("Thinking");
    case CodexWorkerPhase::searching: return QStringLiteral("Searching");
    case CodexWorkerPhase::approval: return QString::fromUtf8(CodexCardText::needsYou);
    case CodexWorkerPhase::ready: return QStringLiteral("Ready");
    case CodexWorkerPhase::failed: return QStringLiteral("Failed");
    case CodexWorkerPhase::cancelled: return QStringLiteral("Stopped");
    case CodexWorkerPhase::disconnected: return QStringLiteral("Interrupted");
  }
  // Satisfies the compiler for values outside the enumerators; the switch has no default, so a
  // compiler can warn when a new phase is not handled.
  return {};
}

QString status(const CodexWorker& worker) {
  if (worker.phase == CodexWorkerPhase::disconnected && worker.progress == previousWorkerProgress)
    return QString::fromUtf8(CodexCardText::saved);
  return status(worker.phase);
}

QString activity(const CodexWorker& worker) {
  const QString progress = QString::fromStdString(worker.progress).trimmed();
  const QString key = progress.toLower();
  switch (worker.phase) {
    case CodexWorkerPhase::queued: return QStringLiteral("Waiting to start");
    case CodexWorkerPhase::working:
    case CodexWorkerPhase::thinking:
    case CodexWorkerPhase::searching: return runningActivity(worker.phase, progress, key);
    case CodexWorkerPhase::approval: return approvalActivity(key);
    case CodexWorkerPhase::ready:
      return worker.owned ? QStringLiteral("Result awaiting review") : QStringLiteral("Returned to your workspace");
    case CodexWorkerPhase::failed: return failedActivity(progress, key);
    case CodexWorkerPhase::cancelled: return QStringLiteral("Work stopped");
    case CodexWorkerPhase::disconnected: return disconnectedActivity(worker, key);
  }
  return {};
}

QString firstLine(const QString& text) {
  qsizetype start = 0;
  // Runs one step past the last character, so a final line without a break is tested too. For
  // "\r\n  \nFailed" the empty piece between CR and LF and the line of blanks are skipped, and
  // "Failed" is returned at i == size. The line found keeps its own leading and trailing blanks.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isLineBreak(text[i])) continue;
    QString line = text.mid(start, i - start);
    if (!line.trimmed().isEmpty()) return line;
    start = i + 1;
  }
  return {};
}

}  // namespace CodexRoster
