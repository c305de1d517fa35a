/*
 * Turns the lists of workers and pending notices into plain values that can be drawn, spoken or
 * acted on, without keeping any state. Empty lists give nullopt, which callers use as "nothing to
 * show". The badge and the tap read the same pending list, so both must be given the same one for
 * the tap to open what the badge announces.
 */
#include "CodexCompactStrip.h"

#include <QStringList>
#include <algorithm>

#include "CodexVisibleText.h"

namespace CodexCompactStrip {

std::optional<Workers> workers(const std::vector<CodexWorker>& all) {
  if (all.empty()) return std::nullopt;
  Workers w;
  const bool pair = all.size() == 2;
  // One or two workers are all shown; from three on only the first is, and the rest become a
  // number. Five workers give one robot and more = 4.
  w.shown.assign(all.begin(), all.begin() + (all.size() < 3 ? long(all.size()) : 1));
  w.more = all.size() >= 3 ? int(all.size()) - 1 : 0;
  w.spacing = pair ? -6 : 0;
  // A pair fills the 34-point strip exactly: 20 + 20 - 6 = 34. Changing the overlap or this width
  // means changing the other too.
  w.robotWidth = pair ? 20 : 100.0 / 3;
  QStringList entries;
  for (const CodexWorker& worker : all)
    entries << CodexVisibleText::shown(worker.role) + QStringLiteral(", ") + spokenPhase(worker.phase);
  w.spokenLabel = entries.join(QStringLiteral("; "));
  return w;
}

QString spokenPhase(CodexWorkerPhase phase) {
  switch (phase) {
    case CodexWorkerPhase::queued: return QStringLiteral("Queued");
    case CodexWorkerPhase::working: return QStringLiteral("Working");
    case CodexWorkerPhase::thinking: return QStringLiteral("Thinking");
    case CodexWorkerPhase::searching: return QStringLiteral("Searching");
    case CodexWorkerPhase::approval: return QStringLiteral("Needs approval");
    case CodexWorkerPhase::ready: return QStringLiteral("Ready for review");
    case CodexWorkerPhase::failed: return QStringLiteral("Failed");
    case CodexWorkerPhase::cancelled: return QStringLiteral("Cancelled");
    case CodexWorkerPhase::disconnected: return QStringLiteral("Disconnected");
  }
  // Reached only by a value outside the enumerators above. With no default case, compilers can
  // warn when a new phase is left out.
  return {};
}

std::optional<Badge> badge(const std::vector<CodexAttentionNotice>& pending, bool besideWorkers) {
  if (pending.empty()) return std::nullopt;
  Badge b;
  b.count = int(pending.size());
  // One notice that concerns an approval is enough to word the whole badge as pending requests.
  b.confirmed = std::ranges::any_of(pending, &CodexAttentionNotice::concernsApproval);
  b.diameter = besideWorkers ? 13 : 20;
  if (b.count < 2) b.symbol = QString::fromLatin1(b.confirmed ? "exclamationmark" : "questionmark");
  else b.text = b.count >= 10 ? QStringLiteral("9+") : QString::number(b.count);
  // Speaks the full count even where the badge draws "9+": twelve notices are read as 12.
  b.accessibleName = QString::number(b.count) + QLatin1Char(' ') +
                     QString::fromLatin1(b.confirmed ? "pending requests" : "recent permission reviews");
  return b;
}

std::optional<Tap> tap(const std::vector<CodexAttentionNotice>& pending) {
  if (pending.empty()) return std::nullopt;
  if (pending.size() > 1) return Tap{Tap::Kind::openTeam, {}};
  const CodexAttentionNotice& notice = pending.front();
  // The order decides for a notice that carries several ids: the main approval wins over the
  // worker, and the root is the fallback.
  if (notice.mainApprovalID) return Tap{Tap::Kind::reviewMain, *notice.mainApprovalID};
  if (notice.workerID) return Tap{Tap::Kind::reviewWorker, *notice.workerID};
  return Tap{Tap::Kind::openCodex, notice.rootID};
}

}  // namespace CodexCompactStrip
