#include "CodexRoster.h"

#include "CodexCardTexts.h"

namespace CodexRoster {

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
  return {};
}

QString status(const CodexWorker& worker) {
  if (worker.phase == CodexWorkerPhase::disconnected && worker.progress == previousWorkerProgress)
    return QString::fromUtf8(CodexCardText::saved);
  return status(worker.phase);
}

}  // namespace CodexRoster
