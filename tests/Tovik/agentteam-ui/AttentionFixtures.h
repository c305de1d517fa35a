#pragma once
// Snapshots of a connected project with decisions waiting, for the attention
// tests: one lead task working at its turn, and builders for the three kinds
// of waiting decision.

#include <string>

#include "CodexAttentionNotice.h"
#include "CodexSnapshot.h"

namespace AttentionFixtures {

inline const std::string project = "/home/me/projects/tovik";
inline const CodexDate start{700000000.0};

inline CodexRoot root(const std::string& id = "R1", const std::string& phase = "Working") {
  CodexRoot r;
  r.id = id;
  r.project = project;
  r.turnID = "T1";
  r.phase = phase;
  return r;
}

inline CodexSnapshot team(std::vector<CodexRoot> roots = {root()}) {
  CodexSnapshot s;
  s.connectedProject = project;
  s.roots = std::move(roots);
  return s;
}

inline CodexWorker approvalWorker(const std::string& id, std::optional<std::string> approvalID = "A-" + std::string("1"),
                                  bool owned = true, const std::string& rootID = "R1") {
  CodexWorker w;
  w.id = id;
  w.rootID = rootID;
  w.role = "reviewer";
  w.phase = CodexWorkerPhase::approval;
  w.owned = owned;
  w.approvalID = std::move(approvalID);
  w.approvalDescription = "run tests";
  return w;
}

inline CodexMainApproval mainApproval(const std::string& id, const std::string& key = "k1") {
  return CodexMainApproval{id, "R1", "T1", "Bash", key, "rm -rf build", start, false};
}

inline CodexMainReview mainReview(CodexDate createdAt, const std::string& key = "k2") {
  return CodexMainReview{"R1", "T1", "Bash", key, createdAt, "", true};
}

}  // namespace AttentionFixtures
