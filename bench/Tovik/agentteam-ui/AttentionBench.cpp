// The attention controller's cost per applied snapshot: the waiting
// decisions of a busy team (two held approvals, four workers waiting of
// twelve, eight permission reviews) and one whole re-evaluation while a
// notice is shown, which every snapshot of the coordinator runs on the main
// thread.

#include <benchmark/benchmark.h>

#include "CodexAttentionController.h"
#include "CodexAttentionSettings.h"
#include "CodexNotificationService.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

// Builds one fixed team snapshot and measures two costs on it: the pure computation of the pending
// decisions, and a full controller pass over the same data. Both read time from this constant
// instead of a real clock, so the ages in the snapshot stay the same however long a run takes.
const CodexDate now{700000000.0};

CodexSnapshot busyTeam() {
  CodexSnapshot s;
  s.connectedProject = "/home/me/projects/tovik";
  for (int r = 0; r < 3; ++r) {
    CodexRoot root;
    root.id = "0199a213-81c0-7800-8aa1-bbab2a03500" + std::to_string(r);
    root.project = *s.connectedProject;
    root.turnID = "T1";
    root.phase = "Working";
    s.roots.push_back(root);
  }
  // Workers 0, 3, 6 and 9 wait for approval. The root is picked by the same w % 3, so all four
  // belong to the first root, and the other two roots have only working workers.
  for (int w = 0; w < 12; ++w) {
    CodexWorker worker;
    worker.id = "W" + std::to_string(w);
    worker.rootID = s.roots[w % 3].id;
    worker.role = "worker";
    worker.owned = true;
    worker.phase = w % 3 == 0 ? CodexWorkerPhase::approval : CodexWorkerPhase::working;
    if (worker.phase == CodexWorkerPhase::approval) worker.approvalID = "A" + std::to_string(w);
    s.workers.push_back(worker);
  }
  for (int a = 0; a < 2; ++a)
    s.mainApprovals.push_back({"M" + std::to_string(a), s.roots[0].id, "T1", "Bash", "a" + std::to_string(a), "", now});
  // The reviews go round the roots: the first two get three each, the third gets two. Each is
  // dated 10 before now.
  for (int m = 0; m < 8; ++m)
    s.mainReviews.push_back({s.roots[m % 3].id, "T1", "Bash", "k" + std::to_string(m), now + -10.0, "", true});
  return s;
}

void pendingOfABusyTeam(benchmark::State& state) {
  const CodexSnapshot team = busyTeam();
  for (auto _ : state) benchmark::DoNotOptimize(CodexAttentionPolicy::pending(team, now, 2));
}
BENCHMARK(pendingOfABusyTeam);

// The services are local stubs that the controller reaches through pointers and reference
// captures. They are declared before it, so they are destroyed after it. The scheduler is never
// advanced here, so the loop measures direct calls of reconcile() alone.
void reconcileWhileANoticeIsShown(benchmark::State& state) {
  ManualScheduler scheduler;
  NotificationCenter workspace, application;
  MemoryUserDefaults defaults;
  CodexAttentionSettings settings(defaults);
  settings.reminders.set(true);
  CodexNotificationService notifications({nullptr, &settings, std::nullopt});
  Published<bool> isActive{true};
  std::optional<CodexAttentionNotice> shown;

  CodexAttentionController::Services s;
  s.scheduler = &scheduler;
  s.now = [] { return now; };
  // The callback copies what the controller shows into `shown`, which is how the check before the
  // loop sees the notice.
  s.island = {[] { return QRectF(0, 0, 1920, 1080); }, [] { return true; }, [] { return true; },
              [&](const std::optional<CodexAttentionNotice>& n) { shown = n; }, [] {}, [] {}, [] {}};
  s.frontmostClass = [] { return std::optional<QString>(QStringLiteral("kitty")); };
  s.notchHovered = [] { return true; };
  s.isActive = &isActive;
  s.workspace = &workspace;
  s.application = &application;
  s.settings = &settings;
  s.notifications = &notifications;
  // Answers at once that opening failed, without starting anything.
  s.openCodex = [](const QString&, std::function<void(bool)> done) { done(false); };
  CodexAttentionController controller(std::move(s));
  controller.snapshot = busyTeam();
  controller.reconcile();
  // The first reconcile() must already have put up a notice, or the loop would time a different
  // case. After SkipWithError the loop body does not run.
  if (!shown) state.SkipWithError("no notice shown");
  for (auto _ : state) controller.reconcile();
}
BENCHMARK(reconcileWhileANoticeIsShown);

}  // namespace
