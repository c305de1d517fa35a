// Starting and stopping the hub, the bridge server and the attention
// controller, and applying the hub's snapshots on the main thread. Projects,
// the lease watchdog and the views' actions are in the files beside this one.

#include "CodexCoordinator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "CodexAttentionController.h"
#include "CodexPresentation.h"
#include "UserDefaults.h"

namespace {

// Generous bounds on the hub's own deadlines (ten seconds each).
constexpr std::chrono::seconds hubChangeDeadline{15};
constexpr std::chrono::seconds publicationDeadline{15};
constexpr std::chrono::seconds finishDeadline{20};
// A look at a folder that has not answered by then is held by its file system.
constexpr std::chrono::seconds lookDeadline{1};

}  // namespace

CodexCoordinator::CodexCoordinator(Services services)
    : services_(std::move(services)),
      inbox_(std::make_unique<CodexPublicationInbox>([this](const CodexSnapshot& s) { apply(s); })) {}

CodexCoordinator::~CodexCoordinator() { finish(); }

// ---- lifecycle

void CodexCoordinator::start() {
  if (server_ || finished_) return;
  const std::optional<std::string> project = storedProject();
  std::shared_ptr<CodexCoordinatorHub> hub;
  std::unique_ptr<CodexBridgeServing> server;
  try {
    hub = services_.makeHub(project, services_.paths.metadata());
    server = services_.makeServer(services_.paths, hub);
  } catch (const std::exception& failure) {
    startFailure_ = failure.what();
    say(Said::serving, failure.what());
    return;
  }
  startFailure_.reset();
  unsay({Said::serving});
  server_ = std::move(server);
  hub_ = std::move(hub);
  if (services_.makeAttention) attention_ = services_.makeAttention(*this);

  // The current state reaches the main thread at once, forced.
  CodexPublicationInbox* inbox = inbox_.get();
  hub_->setOnChange([inbox](const CodexSnapshot& s) { return inbox->deliver(s); });
  hub_->publish(true);
  checkRememberedProject();
}

void CodexCoordinator::shutdown() {
  // Requests still waiting are told they were not done; the running one is
  // finished first (finish() waits for it).
  quitting_ = true;
  std::deque<ProjectRequest> waiting = std::move(requests_);
  requests_.clear();
  for (ProjectRequest& request : waiting)
    if (request.done) request.done(std::string(quittingMessage));
  stopServer();
  stopAttention();
  cancelWatchdog();
  lookAgain_.cancel();
  // The hub keeps the project; the roots end disconnected in the state file.
  // A running change still reaches the hub first.
  if (!changing_) shutDownHub();
}

void CodexCoordinator::shutDownHub() {
  if (!hub_ || hubShutDown_) return;
  hubShutDown_ = true;
  hubShutdown_ = hub_->shutDown();
}

void CodexCoordinator::finish() {
  if (finished_) return;
  settleRunningChange();
  // A change that did not end in time is left as it is: the project stays
  // remembered, and connecting or disconnecting again finishes it.
  if (quitting_) shutDownHub();
  finished_ = true;
  inbox_->close();
  cancelWatchdog();
  lookAgain_.cancel();
  stopAttention();
  if (server_) server_->stop();
  // A change held past the deadline would hold this wait, and the release of
  // the hub, for as long as it is held.
  changesEnded_ = !changing_ && background_.waitForDone(finishDeadline);
  everythingEnded_ = changesEnded_ && looks_.waitForDone(lookDeadline);
  if (!everythingEnded_) {
    // The process ends without releasing the hub: its state is written first.
    if (hubShutdown_.valid()) hubShutdown_.wait_for(hubChangeDeadline);
    return;
  }
  // Connections still answering find the inbox closed, so these joins are short.
  server_.reset();
  hub_.reset();
}

void CodexCoordinator::settleRunningChange() {
  if (!quitting_ || !changing_ || !QCoreApplication::instance()) return;
  // Its steps on this thread come as events; the event loop itself has ended.
  QTimer wake;
  wake.start(100);
  const QDeadlineTimer deadline(std::chrono::milliseconds(static_cast<int64_t>(services_.settleSeconds * 1000)));
  while (changing_ && !stopWaiting_ && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void CodexCoordinator::stopServer() {
  if (!server_) return;
  server_->stop();
  // Its release waits for connections that may wait for this thread.
  std::shared_ptr<CodexBridgeServing> stopped(std::move(server_));
  background_.run<bool>(
      [stopped]() mutable {
        stopped.reset();
        return true;
      },
      {});
}

void CodexCoordinator::stopAttention() {
  if (!attention_) return;
  attention_->shutdown();
  attention_.reset();
}

// ---- publishing

void CodexCoordinator::apply(const CodexSnapshot& next) {
  // The lead's hooks run here: the move they had to be reviewed for is done with.
  const bool leadReached =
      next.connectedProject && std::any_of(next.roots.begin(), next.roots.end(), [&](const CodexRoot& root) {
        return root.project == *next.connectedProject && root.phase != CodexRootPhase::disconnected;
      });
  if (leadReached) said_.erase(Said::moved);
  showSaid(next);

  if (const auto& request = requestedReview()) {
    const auto worker = reviewableWorker(next, request->workerID);
    if (!worker || *worker->approvalID != request->approvalID) requestedReview.set(std::nullopt);
  }
  if (const auto& request = requestedMainReview()) {
    const bool held = std::any_of(next.mainApprovals.begin(), next.mainApprovals.end(),
                                  [&](const CodexMainApproval& a) { return a.id == request->approvalID; });
    if (!held) requestedMainReview.set(std::nullopt);
  }
  if (attention_) {
    attention_->snapshot = next;
    attention_->reconcile();
  }
  if (workInProgress(next) && !watchdog_) startWatchdog();
}

bool CodexCoordinator::workInProgress(const CodexSnapshot& s) {
  const bool ownedActive =
      std::any_of(s.workers.begin(), s.workers.end(), [](const CodexWorker& w) { return w.owned && isActive(w.phase); });
  return ownedActive || !s.mainReviews.empty() || !s.mainApprovals.empty();
}

void CodexCoordinator::say(Said cause, std::string message) {
  said_[cause] = std::move(message);
  showSaid(snapshot());
}

void CodexCoordinator::unsay(std::initializer_list<Said> causes) {
  size_t gone = 0;
  for (Said cause : causes) gone += said_.erase(cause);
  if (gone > 0) showSaid(snapshot());
}

void CodexCoordinator::showSaid(CodexSnapshot next) {
  next.connectionMessages.clear();
  for (const auto& [cause, message] : said_) next.connectionMessages.push_back(message);
  snapshot.set(std::move(next));
}

std::optional<std::string> CodexCoordinator::storedProject() const {
  const CodexJSON value = services_.defaults->value(connectedProjectKey);
  const std::string* text = value.stringValue();
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

void CodexCoordinator::afterHub(std::future<CodexCoordinatorHub::Publication> change, std::function<void()> then) {
  auto pending = std::make_shared<std::future<CodexCoordinatorHub::Publication>>(std::move(change));
  background_.run<bool>(
      [pending] {
        if (!pending->valid() || pending->wait_for(hubChangeDeadline) != std::future_status::ready) return false;
        try {
          CodexCoordinatorHub::Publication publication = pending->get();
          if (publication.valid()) publication.wait_for(publicationDeadline);
        } catch (...) {
          return false;  // the hub has stopped
        }
        return true;
      },
      [then = std::move(then)](bool) {
        if (then) then();
      });
}

std::optional<CodexWorker> CodexCoordinator::reviewableWorker(const CodexSnapshot& snapshot,
                                                              const std::string& workerID) {
  for (CodexWorker& worker : snapshot.activeWorkers()) {
    if (worker.id != workerID) continue;
    if (!CodexPresentation::canApprove(worker)) return std::nullopt;
    return std::move(worker);
  }
  return std::nullopt;
}
