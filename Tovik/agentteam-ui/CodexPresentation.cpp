#include "CodexPresentation.h"

#include "CodexText.h"

namespace CodexPresentation {

bool canApprove(const CodexWorker& worker) {
  return worker.owned && worker.phase == CodexWorkerPhase::approval && worker.approvalID &&
         !worker.approvalID->empty() && !CodexText::isBlank(worker.approvalDescription.value_or(std::string()));
}

}  // namespace CodexPresentation
