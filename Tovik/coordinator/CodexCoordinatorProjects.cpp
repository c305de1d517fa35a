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
  std::optional<std::string> failure;  // the change was not made
  std::vector<std::string> cleaned;    // projects left whose clean-up succeeded
  std::vector<std::string> takenOut;   // those of them whose entries were taken out now
  std::optional<std::string> cleanupFailure;  // why another's did not
  std::vector<std::string> notes;             // about projects left whose folder was not there
};

using RemoveProject = std::function<CodexConnection::Missing(const fs::path&)>;

void noteIfMissing(ProjectChange& change, const std::string& project, const CodexConnection::Missing& missing) {
  if (missing) change.notes.push_back(CodexCoordinator::notThereMessage(project, *missing));
}

std::optional<std::string> joined(const std::vector<std::string>& sentences) {
  if (sentences.empty()) return std::nullopt;
  std::string text;
  for (const std::string& sentence : sentences) text += (text.empty() ? "" : " ") + sentence;
  return text;
}

// Off the main thread: removes each project's entries but `keep`'s (and
// `leftAlready`'s, whose entries are gone), noting those now clean.
void removeEach(const std::vector<std::string>& projects, const std::string& keep, const RemoveProject& removeProject,
                const std::optional<std::string>& leftAlready, ProjectChange& change) {
  for (const std::string& project : projects) {
    if (project == keep || project == leftAlready) {
      change.cleaned.push_back(project);  // connected again, or left by the switch itself
      continue;
    }
    try {
      const CodexConnection::Missing missing = removeProject(fs::path(project));
      noteIfMissing(change, project, missing);
      if (!missing) change.takenOut.push_back(project);
      change.cleaned.push_back(project);
    } catch (const std::exception& e) {
      if (!change.cleanupFailure)
        change.cleanupFailure = std::string(CodexCoordinator::cleanupMessagePrefix) + e.what();
    }
  }
}

// The list of projects being left as stored; null (absent) when empty.
CodexJSON leavingValue(const std::vector<std::string>& projects) {
  if (projects.empty()) return CodexJSON();
  CodexJSON::Array list;
  for (const std::string& project : projects) list.emplace_back(project);
  return CodexJSON(std::move(list));
}

// What a start finds of the remembered project, and which of the projects
// it was leaving still hold Tovik's entries.
struct RememberedLook {
  CodexConnection::Look look;
  std::vector<std::string> leavingHeld;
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
  // In one write: the file never names the new project without the one left.
  services_.defaults->setTogether(
      {{connectedProjectKey, CodexJSON(project.string())}, {leavingProjectsKey, leavingValue(leaving)}});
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
          const CodexConnection::Missing missing = switchProject(from, project, helper);
          if (previous) noteIfMissing(change, *previous, missing);
        } catch (const std::exception& failure) {
          change.failure = failure.what();
          return change;
        }
        // Projects left earlier whose clean-up had not ended are cleaned too.
        removeEach(leaving, project.string(), removeProject, previous, change);
        if (!change.takenOut.empty())
          change.notes.insert(change.notes.begin(), CodexCoordinator::leftAtLastMessage(change.takenOut));
        return change;
      },
      [this, project, previous, done](ProjectChange change) {
        if (change.failure) {
          // Every file is as it was, the previous project still connected.
          forgetLeaving(previous ? std::vector<std::string>{*previous} : std::vector<std::string>{},
                        {{connectedProjectKey, previous ? CodexJSON(*previous) : CodexJSON()}});
          return endConnect(std::move(change.failure), done);
        }
        forgetLeaving(change.cleaned);
        const std::optional<std::string> note = joined(change.notes);
        if (!hub_) return endConnect(std::nullopt, done, note);
        afterHub(hub_->setProject(project.string()), [this, done, note] { endConnect(std::nullopt, done, note); });
      });
}

void CodexCoordinator::endConnect(std::optional<std::string> message, const Done& done,
                                  std::optional<std::string> note) {
  // Connected: what was said of the project before is over.
  if (!message) unsay({Said::remembered, Said::moved});
  if (done) done(message);
  if (message) setMessage(*message);
  else if (note) setMessage(*note);
}

void CodexCoordinator::disconnect(Done done, std::optional<fs::path> alsoFolder, StillAsked stillAsked) {
  disconnectAndWait(
      [this, done = std::move(done)](std::optional<std::string> message) {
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
    background_.run<ProjectChange>(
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
          ProjectChange change;
          removeEach(projects, {}, removeProject, std::nullopt, change);
          return change;
        },
        [this, done](ProjectChange change) {
          // A project whose clean-up failed stays remembered, so that it can
          // be disconnected once its files are mended.
          const std::optional<std::string> project = storedProject();
          CodexJSON::Object forgotten;
          if (project && std::ranges::count(change.cleaned, *project)) forgotten[connectedProjectKey] = CodexJSON();
          forgetLeaving(change.cleaned, std::move(forgotten));
          // Disconnected: what was said of the project is over.
          if (!change.cleanupFailure) unsay({Said::remembered, Said::moved});
          if (const std::optional<std::string> note = joined(change.notes)) setMessage(*note);
          if (done) done(std::move(change.cleanupFailure));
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

void CodexCoordinator::forgetLeaving(const std::vector<std::string>& cleaned, CodexJSON::Object alsoChange) {
  std::vector<std::string> left = leavingProjects();
  std::erase_if(left, [&](const std::string& p) { return std::ranges::count(cleaned, p) > 0; });
  alsoChange[leavingProjectsKey] = leavingValue(left);
  services_.defaults->setTogether(alsoChange);
}

void CodexCoordinator::checkRememberedProject() {
  const std::optional<std::string> project = storedProject();
  if (!project || !services_.lookAt || changing_ || !requests_.empty()) return;
  auto lookAt = services_.lookAt;
  auto findHelper = services_.findHelper;
  const std::vector<std::string> leaving = leavingProjects();
  // A folder held in a hung file system holds this look, never a quit.
  looks_.run<RememberedLook>(
      [project, leaving, lookAt, findHelper] {
        std::optional<std::string> helper;
        if (findHelper)
          if (const auto found = findHelper()) helper = found->string();
        RememberedLook result{lookAt(fs::path(*project), helper), {}};
        if (result.look.found == CodexConnection::Look::Found::nothing)
          for (const std::string& left : leaving)
            if (lookAt(fs::path(left), helper).found == CodexConnection::Look::Found::connected)
              result.leavingHeld.push_back(left);
        return result;
      },
      [this, project, leaving, begun = changesBegun_](RememberedLook result) {
        ++looksAnswered_;
        // A change begun meanwhile decides for itself, even one already over.
        if (begun != changesBegun_ || changing_ || !requests_.empty() || quitting_ || finished_ ||
            storedProject() != project)
          return;
        using Found = CodexConnection::Look::Found;
        const CodexConnection::Look& look = result.look;
        const bool sameAsBefore = lastLook_ == look.found;
        lastLook_ = look.found;
        switch (look.found) {
          case Found::connected:
            // What was said about the folder while it was away is no longer true.
            unsay({Said::remembered});
            // A switch cut short after this project was connected: connecting
            // it again leaves the others.
            if (!leaving.empty()) connect(fs::path(*project));
            return;
          case Found::away:
          case Found::empty:
          case Found::unreadable:
            // Said once while it lasts; looked at again until it is over.
            if (!sameAsBefore)
              say(Said::remembered, look.found == Found::away    ? awayMessage(*project)
                                    : look.found == Found::empty ? emptyMessage(*project)
                                                                 : unreadableMessage(*project));
            return lookAgainLater();
          case Found::elsewhere:
            // The project follows the copy of Tovik that runs.
            return connect(fs::path(*project), [this, project, other = look.otherHelper](auto failure) {
              if (!failure) say(Said::moved, movedMessage(*project, other));
            });
          case Found::nothing:
            break;
        }
        // A switch cut short before it reached this project: the one it was
        // leaving, which still holds Tovik's entries, is connected again.
        std::optional<std::string> back;
        if (!result.leavingHeld.empty()) back = result.leavingHeld.back();
        if (back) forgetLeaving({*back}, {{connectedProjectKey, CodexJSON(*back)}});
        else services_.defaults->remove(connectedProjectKey);
        const std::string message = back ? switchCutMessage(*project, *back) : forgottenMessage(*project);
        if (!hub_) return say(Said::remembered, message);
        afterHub(hub_->setProject(back), [this, message] { say(Said::remembered, message); });
      });
}

void CodexCoordinator::lookAgainLater() {
  lookAgain_.cancel();
  lookAgain_ = services_.scheduler->after(lookAgainSeconds, [this] { checkRememberedProject(); });
}

std::string CodexCoordinator::forgottenMessage(const std::string& project) {
  return "Tovik remembered " + project +
         " as connected, but its Codex configuration does not hold Tovik's entries; it is now disconnected. "
         "Connect it again to use the agent team there.";
}

std::string CodexCoordinator::switchCutMessage(const std::string& project, const std::string& back) {
  return "Tovik ended before it had connected " + project + ", so that project holds none of Tovik's entries; " +
         back + ", which it was leaving, still holds them and stays connected. Connect " + project +
         " again to switch to it.";
}

std::string CodexCoordinator::leftAtLastMessage(const std::vector<std::string>& projects) {
  std::string names;
  for (size_t i = 0; i < projects.size(); ++i)
    names += (i == 0 ? "" : i + 1 == projects.size() ? " and " : ", ") + projects[i];
  return "Tovik had not finished leaving " + names + "; Tovik's entries are now taken out of " +
         (projects.size() == 1 ? "it." : "them.");
}

std::string CodexCoordinator::notThereMessage(const std::string& project, const fs::path& missing) {
  return "Tovik no longer remembers " + project + ": the folder " + missing.string() +
         " was not there, so nothing of Tovik's could be taken out of it. Should it come back, run Tovik "
         "--disconnect inside " +
         project + " to take out Tovik's entries.";
}

std::string CodexCoordinator::awayMessage(const std::string& project) {
  return "The connected project " + project +
         " is not there now. It stays connected, and its Codex configuration is checked again when the folder "
         "is back.";
}

std::string CodexCoordinator::emptyMessage(const std::string& project) {
  return "The connected project " + project +
         " is an empty folder now, as a drive that is not mounted there leaves it. It stays connected, and its "
         "Codex configuration is checked again when the folder holds it.";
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
