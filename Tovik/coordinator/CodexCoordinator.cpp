#include "CodexCoordinator.h"

#include <QVariant>
#include <algorithm>
#include <chrono>
#include <system_error>

#include "CodexAttentionController.h"
#include "CodexHelperLocation.h"
#include "CodexPresentation.h"
#include "CodexUUID.h"
#include "IslandView.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// Generous bounds on the hub's own deadlines (ten seconds each).
constexpr std::chrono::seconds hubChangeDeadline{15};
constexpr std::chrono::seconds publicationDeadline{15};
constexpr std::chrono::seconds finishDeadline{20};

// An owned worker that waits for the user's decision on a described request.
std::optional<CodexWorker> reviewableWorker(const CodexSnapshot& snapshot, const std::string& workerID) {
  for (CodexWorker& worker : snapshot.activeWorkers()) {
    if (worker.id != workerID) continue;
    if (!CodexPresentation::canApprove(worker)) return std::nullopt;
    return std::move(worker);
  }
  return std::nullopt;
}

struct ConnectTarget {
  fs::path project;
  std::optional<fs::path> helper;
};

struct ProjectChange {
  std::optional<std::string> failure;
  std::vector<std::string> cleaned;  // projects left whose clean-up succeeded
};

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
    setMessage(failure.what());
    return;
  }
  startFailure_.reset();
  server_ = std::move(server);
  hub_ = std::move(hub);
  if (services_.makeAttention) attention_ = services_.makeAttention(*this);

  // The current state reaches the main thread at once, forced.
  CodexPublicationInbox* inbox = inbox_.get();
  hub_->setOnChange([inbox](const CodexSnapshot& s) { return inbox->deliver(s); });
  hub_->publish(true);
}

void CodexCoordinator::shutdown() {
  stopServer();
  stopAttention();
  cancelWatchdog();
  // The hub keeps the project; the roots end disconnected in the state file.
  if (hub_) hub_->shutDown();
}

void CodexCoordinator::finish() {
  if (finished_) return;
  finished_ = true;
  inbox_->close();
  cancelWatchdog();
  stopAttention();
  if (server_) server_->stop();
  background_.waitForDone(finishDeadline);
  // Connections still answering find the inbox closed, so these joins are short.
  server_.reset();
  hub_.reset();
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
  snapshot.set(next);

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

void CodexCoordinator::setMessage(std::string message) {
  CodexSnapshot next = snapshot();
  next.message = std::move(message);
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

// ---- lease watchdog

void CodexCoordinator::startWatchdog() {
  watchdog_ = std::make_shared<Watchdog>();
  scheduleWatchdogTick(watchdog_);
}

void CodexCoordinator::scheduleWatchdogTick(const std::shared_ptr<Watchdog>& watchdog) {
  if (watchdog->cancelled || finished_) return endWatchdog(watchdog);
  std::weak_ptr<Watchdog> weak = watchdog;
  watchdog->sleep = services_.scheduler->after(watchdogInterval, [this, weak] {
    if (auto w = weak.lock()) watchdogTick(w);
  });
}

void CodexCoordinator::watchdogTick(const std::shared_ptr<Watchdog>& watchdog) {
  if (watchdog->cancelled || !workInProgress(snapshot())) return endWatchdog(watchdog);
  if (!hub_) return scheduleWatchdogTick(watchdog);
  afterHub(hub_->expireLeases(), [this, watchdog] { scheduleWatchdogTick(watchdog); });
}

void CodexCoordinator::endWatchdog(const std::shared_ptr<Watchdog>& watchdog) {
  // A watchdog cancelled and replaced meanwhile leaves its successor alone.
  if (watchdog_ == watchdog) watchdog_.reset();
}

void CodexCoordinator::cancelWatchdog() {
  if (!watchdog_) return;
  watchdog_->cancelled = true;
  watchdog_->sleep.cancel();
  watchdog_.reset();
}

// ---- projects

void CodexCoordinator::chooseProject() {
  if (!services_.chooseFolder) return;
  if (auto folder = services_.chooseFolder()) connect(*folder);
}

void CodexCoordinator::connect(const fs::path& project, Done done) {
  if (connecting_ || finished_) {
    if (done) done(std::nullopt);
    return;
  }
  // Only the instance that serves the bridge changes projects.
  if (!server_) start();
  if (!server_) {
    setMessage(notServingMessage());
    if (done) done(notServingMessage());
    return;
  }
  connecting_ = true;
  auto findHelper = services_.findHelper;
  background_.run<ConnectTarget>(
      [project, findHelper] {
        ConnectTarget target;
        std::error_code error;
        target.project = fs::weakly_canonical(fs::absolute(project, error), error);
        if (error) target.project = fs::absolute(project, error).lexically_normal();
        target.helper = findHelper();
        return target;
      },
      [this, done](ConnectTarget target) {
        if (!target.helper) return endConnect(std::string(CodexHelperLocation::missingMessage), done);
        switchTo(target.project, target.helper->string(), done);
      });
}

void CodexCoordinator::switchTo(const fs::path& project, const std::string& helper, Done done) {
  // Remembered before any file changes, and the project left stays
  // remembered until its clean-up succeeded: a quit at any moment leaves
  // every project with Tovik's files known to a later disconnect.
  const std::optional<std::string> previous = storedProject();
  std::vector<std::string> leaving = leavingProjects();
  if (previous && *previous != project.string() && !std::ranges::count(leaving, *previous))
    leaving.push_back(*previous);
  services_.defaults->set(connectedProjectKey, project.string());
  rememberLeaving(leaving);
  // The preferences are written off the main thread: the project's files
  // change only once they are on disk, or not at all.
  UserDefaults::SaveCheck remembered = services_.defaults->changesSaved();

  auto switchProject = services_.switchProject;
  auto removeProject = services_.removeProject;
  background_.run<ProjectChange>(
      [project, helper, previous, leaving, switchProject, removeProject, remembered] {
        ProjectChange change;
        if ((change.failure = remembered())) return change;
        try {
          std::optional<fs::path> from;
          if (previous) from = fs::path(*previous);
          switchProject(from, project, helper);
        } catch (const std::exception& failure) {
          change.failure = failure.what();
          return change;
        }
        change.cleaned = removeEach(leaving, project.string(), removeProject, previous);
        return change;
      },
      [this, project, previous, done](ProjectChange change) {
        if (change.failure) {
          // Every file is as it was, the previous project still connected.
          if (previous) services_.defaults->set(connectedProjectKey, *previous);
          else services_.defaults->remove(connectedProjectKey);
          forgetLeaving(previous ? std::vector<std::string>{*previous} : std::vector<std::string>{});
          return endConnect(std::move(change.failure), done);
        }
        forgetLeaving(change.cleaned);
        if (!hub_) return endConnect(std::nullopt, done);
        afterHub(hub_->setProject(project.string()), [this, done] { endConnect(std::nullopt, done); });
      });
}

void CodexCoordinator::endConnect(std::optional<std::string> message, const Done& done) {
  if (message) setMessage(*message);
  connecting_ = false;
  if (done) done(std::move(message));
}

std::vector<std::string> CodexCoordinator::removeEach(const std::vector<std::string>& projects,
                                                      const std::string& keep,
                                                      const std::function<void(const fs::path&)>& removeProject,
                                                      std::optional<std::string> leftAlready,
                                                      std::optional<std::string>* failure) {
  std::vector<std::string> cleaned;
  for (const std::string& project : projects) {
    if (project == keep || project == leftAlready) {
      cleaned.push_back(project);  // connected again, or left by the switch itself
      continue;
    }
    try {
      removeProject(fs::path(project));
      cleaned.push_back(project);
    } catch (const std::exception& e) {
      if (failure && !*failure) *failure = std::string(cleanupMessagePrefix) + e.what();
    }
  }
  return cleaned;
}

void CodexCoordinator::disconnect(Done done) {
  disconnectAndWait([this, done = std::move(done)](std::optional<std::string> message) {
    if (message) setMessage(*message);
    if (done) done(std::move(message));
  });
}

void CodexCoordinator::disconnectAndWait(Done done) {
  if (!server_ && startFailure_) {
    if (done) done(notServingMessage());
    return;
  }
  std::vector<std::string> projects = leavingProjects();
  if (const std::optional<std::string> project = storedProject()) projects.insert(projects.begin(), *project);
  stopServer();
  stopAttention();
  cancelWatchdog();

  auto removeProject = services_.removeProject;
  auto cleanUp = [this, projects, removeProject, done] {
    if (projects.empty()) {
      services_.defaults->remove(connectedProjectKey);
      if (done) done(std::nullopt);
      return;
    }
    using Outcome = std::pair<std::vector<std::string>, std::optional<std::string>>;
    background_.run<Outcome>(
        [projects, removeProject] {
          Outcome outcome;
          outcome.first = removeEach(projects, {}, removeProject, std::nullopt, &outcome.second);
          return outcome;
        },
        [this, done](Outcome outcome) {
          // A project whose clean-up failed stays remembered, so that it can
          // be disconnected once its files are mended.
          const std::optional<std::string> project = storedProject();
          if (project && std::ranges::count(outcome.first, *project)) services_.defaults->remove(connectedProjectKey);
          forgetLeaving(outcome.first);
          if (done) done(std::move(outcome.second));
        });
  };
  if (hub_) {
    afterHub(hub_->disconnect(), cleanUp);
  } else {
    cleanUp();
  }
}

std::vector<std::string> CodexCoordinator::leavingProjects() const {
  std::vector<std::string> projects;
  const CodexJSON value = services_.defaults->value(leavingProjectsKey);
  if (const CodexJSON::Array* list = value.arrayValue())
    for (const CodexJSON& item : *list)
      if (const std::string* text = item.stringValue(); text && !text->empty()) projects.push_back(*text);
  return projects;
}

void CodexCoordinator::rememberLeaving(const std::vector<std::string>& projects) {
  if (projects.empty()) {
    services_.defaults->remove(leavingProjectsKey);
    return;
  }
  CodexJSON::Array list;
  for (const std::string& project : projects) list.emplace_back(project);
  services_.defaults->set(leavingProjectsKey, CodexJSON(std::move(list)));
}

void CodexCoordinator::forgetLeaving(const std::vector<std::string>& cleaned) {
  std::vector<std::string> left = leavingProjects();
  std::erase_if(left, [&](const std::string& p) { return std::ranges::count(cleaned, p) > 0; });
  rememberLeaving(left);
}

std::string CodexCoordinator::notServingMessage() const {
  return startFailure_.value_or("") + std::string(notServingSuffix);
}

// ---- actions

void CodexCoordinator::cancel(const std::string& workerID) {
  const auto& workers = snapshot().workers;
  auto worker = std::find_if(workers.begin(), workers.end(), [&](const CodexWorker& w) { return w.id == workerID; });
  if (worker == workers.end() || !worker->owned || !hub_) return;
  hub_->cancel(worker->rootID, worker->id);
}

void CodexCoordinator::cancelRoot(const std::string& rootID) {
  if (hub_) hub_->cancel(rootID, std::nullopt);
}

void CodexCoordinator::approve(const std::string& workerID, const std::string& approvalID, bool allow) {
  if (hub_) hub_->decide(workerID, approvalID, allow);
}

void CodexCoordinator::approveMain(const std::string& id, bool allow) {
  if (hub_) hub_->decideMain(id, allow);
}

void CodexCoordinator::setManualReview(const std::string& root, bool enabled) {
  if (hub_) hub_->setManualReview(root, enabled);
}

void CodexCoordinator::setManualAvailable(bool available) {
  if (hub_) hub_->setManualAvailable(available);
}

void CodexCoordinator::reviewWorker(const std::string& workerID) {
  const auto worker = reviewableWorker(snapshot(), workerID);
  if (!worker) return;
  requestedReview.set(CodexReviewRequest{CodexUUID::make(), worker->id, *worker->approvalID});
  services_.notifications->post(NotificationName::islandExpand, QVariant::fromValue(IslandView::agents));
}

void CodexCoordinator::reviewMain(const std::string& approvalID) {
  const auto& approvals = snapshot().mainApprovals;
  const bool held = std::any_of(approvals.begin(), approvals.end(),
                                [&](const CodexMainApproval& a) { return a.id == approvalID; });
  if (!held) return;
  requestedMainReview.set(CodexMainReviewRequest{CodexUUID::make(), approvalID});
  services_.notifications->post(NotificationName::islandExpand, QVariant::fromValue(IslandView::agents));
}

CodexTeam CodexCoordinator::team() {
  CodexTeam team;
  team.snapshot = &snapshot;
  team.dismissAttention = [this](const QString& id) { dismissAttention(id); };
  team.approveMain = [this](const std::string& id, bool allow) { approveMain(id, allow); };
  team.approve = [this](const std::string& worker, const std::string& approval, bool allow) {
    approve(worker, approval, allow);
  };
  team.cancel = [this](const std::string& worker) { cancel(worker); };
  team.cancelRoot = [this](const std::string& root) { cancelRoot(root); };
  team.setManualReview = [this](const std::string& root, bool enabled) { setManualReview(root, enabled); };
  team.reviewMain = [this](const std::string& id) { reviewMain(id); };
  team.reviewWorker = [this](const std::string& id) { reviewWorker(id); };
  team.requestedReview = &requestedReview;
  team.requestedMainReview = &requestedMainReview;
  team.shownNotice = [this]() -> std::optional<CodexAttentionNotice> {
    return attention_ ? attention_->notice() : std::nullopt;
  };
  team.open = [this](const CodexAttentionNotice& notice) {
    if (attention_) attention_->open(notice);
  };
  team.openCodex = [this](const QString& root) {
    if (attention_) attention_->openCodex(root);
  };
  return team;
}

void CodexCoordinator::dismissAttention(const QString& noticeID) {
  if (attention_) attention_->dismiss(noticeID);
}
