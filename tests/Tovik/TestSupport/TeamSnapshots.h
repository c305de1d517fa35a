#pragma once
// Agent-team snapshots for the island's tests and benchmarks: a connected
// project whose one lead task ("R1", turn "T1") is working, its owned
// workers, a held lead-session approval and a permission review.

#include <string>
#include <vector>

#include "CodexSnapshot.h"

namespace TeamSnapshots {

inline const std::string project = "/home/me/projects/tovik";

inline CodexWorker worker(const std::string& id, CodexWorkerPhase phase, const std::string& color = "#6FA8DC") {
  CodexWorker w;
  w.id = id;
  w.rootID = "R1";
  w.role = id;
  w.color = color;
  w.phase = phase;
  w.owned = true;
  if (phase == CodexWorkerPhase::approval) w.approvalID = "AP-" + id;
  return w;
}

inline CodexMainApproval approval(const std::string& id) {
  return CodexMainApproval{.id = id, .rootID = "R1", .turnID = "T1", .tool = "Bash"};
}

// A permission review of the lead task's Bash command.
inline CodexMainReview review(const std::string& key, CodexDate createdAt = {}) {
  return CodexMainReview{.rootID = "R1", .turnID = "T1", .tool = "Bash", .key = key, .createdAt = createdAt};
}

inline CodexSnapshot connected(std::vector<CodexWorker> workers = {}, std::vector<CodexMainApproval> approvals = {}) {
  CodexSnapshot s;
  s.connectedProject = project;
  CodexRoot root;
  root.id = "R1";
  root.project = project;
  root.turnID = "T1";
  root.phase = std::string(CodexRootPhase::working);
  s.roots = {root};
  s.workers = std::move(workers);
  s.mainApprovals = std::move(approvals);
  return s;
}

}  // namespace TeamSnapshots
