// Connecting and disconnecting a project: the Codex configuration edits run
// off the main thread, and every project left stays remembered until its
// clean-up succeeded.

#include "CodexCoordinator.h"

#include <algorithm>
#include <system_error>

#include "BridgeText.h"
#include "CodexConnection.h"
#include "CodexHelperLocation.h"
#include "UserDefaults.h"

namespace fs = std::filesystem;

namespace {

struct ConnectTarget {
  fs::path project;
  std::optional<fs::path> helper;
};

// The connection record's presence, or nothing when it cannot be told.
using Holds = std::optional<bool>;

struct ProjectChange {
  std::optional<std::string> failure;
  std::vector<std::string> cleaned;  // projects left whose clean-up succeeded
};

}  // namespace

void CodexCoordinator::chooseProject() {
  if (!services_.chooseFolder) return;
  if (auto folder = services_.chooseFolder()) connect(*folder);
}

void CodexCoordinator::connect(const fs::path& project, Done done, StillAsked stillAsked) {
  request({.connect = project,
           .alsoFolder = std::nullopt,
           .done = std::move(done),
           .stillAsked = std::move(stillAsked)});
}

void CodexCoordinator::request(ProjectRequest request) {
  // Once quitting, a request would restart what shutdown stopped.
  if (quitting_ || finished_) {
    if (request.done) request.done(std::string(quittingMessage));
    return;
  }
  requests_.push_back(std::move(request));
  runRequests();
}

void CodexCoordinator::runRequests() {
  // A request that ends at once ends inside this loop, which then starts the next.
  if (startingRequests_) return;
  startingRequests_ = true;
  while (!changing_ && !requests_.empty()) {
    ProjectRequest next = std::move(requests_.front());
    requests_.pop_front();
    changing_ = true;
    if (!next.stillAsked) {
      begin(std::move(next));
      continue;
    }
    // Asked of the bus, which has seen the caller leave if it left before now.
    StillAsked stillAsked = std::move(next.stillAsked);
    stillAsked([this, waiting = std::make_shared<ProjectRequest>(std::move(next))](bool asked) {
      if (asked) return begin(std::move(*waiting));
      changing_ = false;
      runRequests();
    });
  }
  startingRequests_ = false;
}

void CodexCoordinator::begin(ProjectRequest request) {
  ++changesBegun_;
  // The change decides about the project; an earlier look is out of date.
  lookAgain_.cancel();
  lastLook_.reset();
  // Asked again: what the last change ended with is over.
  unsay({Said::change});
  Done done = endsRequest(std::move(request.done));
  if (quitting_) return done(std::string(quittingMessage));
  if (request.connect) beginConnect(*request.connect, std::move(done));
  else beginDisconnect(std::move(request.alsoFolder), std::move(done));
}

CodexCoordinator::Done CodexCoordinator::endsRequest(Done done) {
  return [this, done = std::move(done)](std::optional<std::string> failure) {
    changing_ = false;
    connecting_ = false;
    if (done) done(std::move(failure));
    // Quitting waited for this change before the hub's state is shut down.
    if (quitting_) shutDownHub();
    runRequests();
  };
}

void CodexCoordinator::beginConnect(const fs::path& project, Done done) {
  // Only the instance that serves the bridge changes projects.
  if (!server_) start();
  if (!server_) {
    const std::string why = notServingMessage();
    if (done) done(why);
    say(Said::serving, why);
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
        if (!BridgeText::isValidUTF8(target.project.native())) return endConnect(std::string(notUTF8Message), done);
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
  // Connected: what was said of the project before is over.
  if (!message) unsay({Said::remembered, Said::moved});
  if (done) done(message);
  if (message) setMessage(*message);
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

void CodexCoordinator::disconnect(Done done, std::optional<fs::path> alsoFolder, StillAsked stillAsked) {
  disconnectAndWait(
      [this, done = std::move(done)](std::optional<std::string> message) {
        // Disconnected: what was said of the project is over.
        if (!message) unsay({Said::remembered, Said::moved});
        if (done) done(message);
        if (message) setMessage(*message);
      },
      std::move(alsoFolder), std::move(stillAsked));
}

void CodexCoordinator::disconnectAndWait(Done done, std::optional<fs::path> alsoFolder, StillAsked stillAsked) {
  request({.connect = std::nullopt,
           .alsoFolder = std::move(alsoFolder),
           .done = std::move(done),
           .stillAsked = std::move(stillAsked)});
}

void CodexCoordinator::beginDisconnect(std::optional<fs::path> alsoFolder, Done done) {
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
  auto cleanUp = [this, projects, alsoFolder, removeProject, done] {
    if (projects.empty() && !alsoFolder) {
      services_.defaults->remove(connectedProjectKey);
      if (done) done(std::nullopt);
      return;
    }
    using Outcome = std::pair<std::vector<std::string>, std::optional<std::string>>;
    background_.run<Outcome>(
        [projects, alsoFolder, removeProject]() mutable {
          // A folder no one remembers is cleaned only when its record says
          // Tovik's entries are there.
          if (alsoFolder) {
            std::error_code error;
            const fs::path folder = fs::weakly_canonical(*alsoFolder, error);
            bool holdsEntries = false;
            try {
              holdsEntries = !error && CodexConnection::isConnected(folder);
            } catch (const std::exception&) {
              // An unreadable record: the removal says what is wrong with it.
              holdsEntries = fs::exists(folder / ".codex", error);
            }
            if (holdsEntries && !std::ranges::count(projects, folder.string())) projects.push_back(folder.string());
          }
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

void CodexCoordinator::checkRememberedProject() {
  const std::optional<std::string> project = storedProject();
  if (!project || !services_.lookAt || changing_ || !requests_.empty()) return;
  auto lookAt = services_.lookAt;
  auto findHelper = services_.findHelper;
  background_.run<CodexConnection::Look>(
      [project, lookAt, findHelper] {
        std::optional<std::string> helper;
        if (findHelper)
          if (const auto found = findHelper()) helper = found->string();
        return lookAt(fs::path(*project), helper);
      },
      [this, project, begun = changesBegun_](CodexConnection::Look look) {
        ++looksAnswered_;
        // A change begun meanwhile decides for itself, even one already over.
        if (begun != changesBegun_ || changing_ || !requests_.empty() || quitting_ || finished_ ||
            storedProject() != project)
          return;
        using Found = CodexConnection::Look::Found;
        const bool sameAsBefore = lastLook_ == look.found;
        lastLook_ = look.found;
        switch (look.found) {
          case Found::connected:
            // What was said about the folder while it was away is no longer true.
            return unsay({Said::remembered});
          case Found::away:
          case Found::unreadable:
            // Said once while it lasts; looked at again until it is over.
            if (!sameAsBefore)
              say(Said::remembered, look.found == Found::away ? awayMessage(*project) : unreadableMessage(*project));
            return lookAgainLater();
          case Found::elsewhere:
            // The project follows the copy of Tovik that runs.
            return connect(fs::path(*project), [this, project, other = look.otherHelper](auto failure) {
              if (!failure) say(Said::moved, movedMessage(*project, other));
            });
          case Found::nothing:
            break;
        }
        services_.defaults->remove(connectedProjectKey);
        const std::string message = forgottenMessage(*project);
        if (!hub_) return say(Said::remembered, message);
        afterHub(hub_->setProject(std::nullopt), [this, message] { say(Said::remembered, message); });
      });
}

void CodexCoordinator::lookAgainLater() {
  lookAgain_.cancel();
  lookAgain_ = services_.scheduler->after(lookAgainSeconds, [this] { checkRememberedProject(); });
}

std::string CodexCoordinator::forgottenMessage(const std::string& project) {
  return "Tovik remembered " + project +
         " as connected, but its Codex configuration no longer holds Tovik's entries; it is now disconnected. "
         "Connect it again to use the agent team there.";
}

std::string CodexCoordinator::awayMessage(const std::string& project) {
  return "The connected project " + project +
         " is not there now. It stays connected, and its Codex configuration is checked again when the folder "
         "is back.";
}

std::string CodexCoordinator::unreadableMessage(const std::string& project) {
  return "The connected project " + project +
         " cannot be read now. It stays connected, and its Codex configuration is checked again when it can be "
         "read.";
}

std::string CodexCoordinator::movedMessage(const std::string& project, const std::string& otherHelper) {
  return "The connected project " + project + " was served by the copy of Tovik whose helper is " + otherHelper +
         "; it is now served by this copy.";
}

std::string CodexCoordinator::notServingMessage() const {
  return startFailure_.value_or("") + std::string(notServingSuffix);
}
