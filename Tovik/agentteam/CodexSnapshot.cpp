#include "CodexSnapshot.h"

#include <algorithm>
#include <unordered_set>

std::vector<CodexWorker> CodexSnapshot::activeWorkers() const {
  std::vector<CodexWorker> active;
  if (!connectedProject) return active;
  std::unordered_set<std::string> live;
  for (const auto& root : roots) {
    if (root.project == *connectedProject && root.phase != CodexRootPhase::disconnected) live.insert(root.id);
  }
  for (const auto& worker : workers) {
    if (isActive(worker.phase) && live.contains(worker.rootID)) active.push_back(worker);
  }
  return active;
}

std::vector<CodexWorker> CodexSnapshot::compactWorkers() const {
  std::vector<CodexWorker> compact = activeWorkers();
  std::stable_partition(compact.begin(), compact.end(),
                        [](const CodexWorker& w) { return w.phase == CodexWorkerPhase::approval; });
  return compact;
}

std::optional<CodexRoot> CodexSnapshot::focusedRoot() const {
  if (!focusID) return std::nullopt;
  for (const auto& root : roots) {
    if (root.id == *focusID) return root;
  }
  return std::nullopt;
}
