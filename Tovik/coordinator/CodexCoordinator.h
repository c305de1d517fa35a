#pragma once
// The agent team's service on the main thread. It owns the hub and the bridge
// server, keeps the hub's latest snapshot for the views, drops review
// requests that no longer apply, feeds the attention controller and runs the
// lease watchdog while work is in progress. It connects and disconnects a
// project (the file work off the main thread), remembers the connected
// project under "codexConnectedProject", and offers the actions the views
// call. The hub applies every change; actions return at once and their
// result arrives with the next snapshot.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "BackgroundWork.h"
#include "CodexBridgePaths.h"
#include "CodexBridgeServing.h"
#include "CodexConnection.h"
#include "CodexCoordinatorHub.h"
#include "CodexPublicationInbox.h"
#include "CodexReviewRequest.h"
#include "CodexSnapshot.h"
#include "CodexTeam.h"
#include "Published.h"
#include "Scheduler.h"

class CodexAttentionController;
class NotificationCenter;
class UserDefaults;

class CodexCoordinator {
 public:
  static constexpr const char* connectedProjectKey = "codexConnectedProject";
  // Projects being left whose clean-up has not yet succeeded.
  static constexpr const char* leavingProjectsKey = "codexLeavingProjects";
  // Follows the reason an instance that does not serve the bridge gives.
  static constexpr std::string_view notServingSuffix =
      " This Tovik changes no project: connect and disconnect projects in the Tovik that serves the agent team.";
  static constexpr double watchdogInterval = 3;  // seconds
  static constexpr std::string_view cleanupMessagePrefix = "Disconnected. Configuration cleanup needs review: ";

  // Everything the coordinator reaches outside itself.
  struct Services {
    CodexBridgePaths paths;
    UserDefaults* defaults = nullptr;
    NotificationCenter* notifications = nullptr;
    Scheduler* scheduler = nullptr;
    // A hub for the project with its state file; reads the file at once.
    std::function<std::shared_ptr<CodexCoordinatorHub>(std::optional<std::string> project,
                                                       std::filesystem::path stateFile)>
        makeHub;
    // Serves the bridge for the hub; throws with the sentence to show.
    std::function<std::unique_ptr<CodexBridgeServing>(const CodexBridgePaths& paths,
                                                      std::shared_ptr<CodexCoordinatorHub> hub)>
        makeServer;
    // The helper program, when present and executable. Off the main thread.
    std::function<std::optional<std::filesystem::path>()> findHelper;
    // The Codex configuration edits; throw with the sentence to show. Off
    // the main thread.
    // Both return the folder that was not there when a project was left.
    std::function<CodexConnection::Missing(const std::optional<std::filesystem::path>& from,
                                           const std::filesystem::path& to, const std::string& helper)>
        switchProject;
    std::function<CodexConnection::Missing(const std::filesystem::path& project)> removeProject;
    // What the remembered project's folder holds for `helper` (this copy's,
    // when known). Off the main thread. Without it a start checks nothing.
    std::function<CodexConnection::Look(const std::filesystem::path& project,
                                        const std::optional<std::string>& helper)>
        lookAt;
    // Asks the user for a project folder; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>()> chooseFolder;
    // The attention controller of a coordinator that starts serving.
    std::function<std::unique_ptr<CodexAttentionController>(CodexCoordinator&)> makeAttention;
    // How long quitting waits for a change that has begun.
    double settleSeconds = 60;

    // The user's bridge directory and preferences, the process's notification
    // centre and event loop, the real hub, server and Codex configuration,
    // and an attention controller on the island and the desktop.
    static Services standard();
  };

  explicit CodexCoordinator(Services services);
  // Runs finish().
  ~CodexCoordinator();
  CodexCoordinator(const CodexCoordinator&) = delete;
  CodexCoordinator& operator=(const CodexCoordinator&) = delete;

  // The app's instance, created on first use; its team is installed for
  // the island's pages.
  static CodexCoordinator& shared();

  // This coordinator as the island's views reach it.
  CodexTeam team();

  // What the views observe.
  Published<CodexSnapshot> snapshot;
  Published<std::optional<CodexReviewRequest>> requestedReview;
  Published<std::optional<CodexMainReviewRequest>> requestedMainReview;

  const CodexBridgePaths& paths() const { return services_.paths; }
  // The connected project remembered in the preferences.
  std::optional<std::string> storedProject() const;

  // Starts the hub, the bridge server and the attention controller; does
  // nothing while a server exists. A failure shows in snapshot.message.
  void start();
  // At quit: stops the server, the attention controller and the watchdog and
  // has the hub mark every root disconnected.
  void shutdown();
  // At process end, after shutdown: runs the event loop until a connect or
  // disconnect that has begun has ended (its caller told, the preferences
  // written), at most settleSeconds; then drops snapshots the main thread
  // will never apply, lets the hub finish its queued work and joins every
  // thread.
  void finish();
  // Ends finish()'s wait for a running change at once (a second quit).
  void stopWaiting() { stopWaiting_ = true; }
  double settleSeconds() const { return services_.settleSeconds; }
  // After finish(): whether every job off the main thread has ended. When
  // one has not (a change or a look stuck in a file system), the process
  // must end without waiting for it.
  bool everythingEnded() const { return everythingEnded_; }
  // After finish(): whether the connects and disconnects begun have ended.
  bool changesEnded() const { return changesEnded_; }

  // Told at the end of a connect or disconnect: nothing, or the sentence
  // that says why it failed. It hears the failure before the snapshot shows
  // it, so a caller that reports the failure itself can keep it from being
  // reported twice.
  using Done = std::function<void(std::optional<std::string> failure)>;

  // Asks whether the one who asked a change still waits for it; answers
  // once, on the main thread.
  using StillAsked = std::function<void(std::function<void(bool asked)> answer)>;

  // Said to a connect or disconnect asked for once the app has begun to quit.
  static constexpr std::string_view quittingMessage = "Quitting; no project was changed.";
  // Codex's configuration and Tovik's preferences hold a project's path as
  // UTF-8 text; a path that is not would be kept wrong, so it is refused.
  static constexpr std::string_view notUTF8Message =
      "The folder's path is not UTF-8 text, which Codex's configuration and Tovik's preferences cannot hold; "
      "nothing was changed. Rename the folder and connect it again.";
  // Said by a start that finds the remembered project without its
  // connection record (a change cut short by an earlier build, or the
  // entries removed by hand).
  static std::string forgottenMessage(const std::string& project);
  // Said by a start that finds the remembered project without its record
  // while a project it was leaving still holds one (a switch cut short):
  // that one (`back`) is connected again.
  static std::string switchCutMessage(const std::string& project, const std::string& back);
  // Said by a connect that took Tovik's entries out of projects left
  // earlier whose clean-up had not ended (a switch cut short, or a clean-up
  // that failed).
  static std::string leftAtLastMessage(const std::vector<std::string>& projects);
  // Said when the remembered project's folder is missing, empty (perhaps a
  // drive not mounted) or cannot be read: it stays remembered and is looked
  // at again.
  static std::string awayMessage(const std::string& project);
  static std::string emptyMessage(const std::string& project);
  static std::string unreadableMessage(const std::string& project);
  // Said when a project was left whose folder (`missing`: the project's own
  // or its .codex) was not there, so nothing in it could be cleaned.
  static std::string notThereMessage(const std::string& project, const std::filesystem::path& missing);
  // Said when a start moved the remembered project from another copy of
  // Tovik (`otherHelper`: that copy's helper) to this one.
  static std::string movedMessage(const std::string& project, const std::string& otherHelper);
  // How often a project whose folder is away is looked at again.
  static constexpr double lookAgainSeconds = 5;

  // Connects and disconnects run one at a time, in the order asked, whoever
  // asks (settings, the command line, a later start): a request that comes
  // while another runs waits its turn, and each `done` hears the outcome of
  // its own request, on the main thread. A request with `stillAsked` is
  // dropped, unheard, when its turn comes and the one who asked has gone.
  // One that has begun is finished before the app ends (see finish()).

  // Asks for a folder and connects it.
  void chooseProject();
  // Connects the folder (links resolved). The project is remembered on disk
  // before any of its files changes, so a connect killed at any moment is
  // finished by connecting again or undone by disconnecting.
  void connect(const std::filesystem::path& project, Done done = {}, StillAsked stillAsked = {});
  // Disconnects and shows a clean-up failure in snapshot.message; `done`
  // hears it too. `alsoFolder`: a folder whose connection record says it
  // holds Tovik's entries is cleaned as well, remembered or not.
  void disconnect(Done done = {}, std::optional<std::filesystem::path> alsoFolder = std::nullopt,
                  StillAsked stillAsked = {});
  // Disconnects and removes the project's configuration entries; `done` gets
  // nothing, or the message when the clean-up failed.
  void disconnectAndWait(Done done, std::optional<std::filesystem::path> alsoFolder = std::nullopt,
                         StillAsked stillAsked = {});

  // Actions of the views; each returns at once.
  void cancel(const std::string& workerID);
  void cancelRoot(const std::string& rootID);
  void approve(const std::string& workerID, const std::string& approvalID, bool allow);
  void approveMain(const std::string& id, bool allow);
  void setManualReview(const std::string& root, bool enabled);
  void setManualAvailable(bool available);
  void reviewWorker(const std::string& workerID);
  void reviewMain(const std::string& approvalID);
  void dismissAttention(const QString& noticeID);

  bool isServing() const { return server_ != nullptr; }
  bool isConnecting() const { return connecting_; }
  // Connects and disconnects asked for and not yet ended, the running one included.
  size_t projectChangesPending() const { return requests_.size() + (changing_ ? 1 : 0); }
  bool watchdogRunning() const { return watchdog_ != nullptr; }
  bool hasHub() const { return hub_ != nullptr; }
  // Looks at the remembered project that have come back, those dropped as
  // out of date included; for those who wait for one.
  size_t looksAnswered() const { return looksAnswered_; }
  CodexAttentionController* attention() const { return attention_.get(); }

  // Owned workers not yet ended, or lead-session reviews or approvals held.
  static bool workInProgress(const CodexSnapshot& snapshot);

 private:
  struct Watchdog {
    bool cancelled = false;
    ScheduledWork sleep;
  };

  // What the coordinator tells about the connection, by its cause, in the
  // order shown. Each is kept, whatever is said or published after it,
  // until its cause is gone or the person acts.
  enum class Said {
    serving,     // why the bridge is not served: until a start succeeds
    remembered,  // the remembered project away, unreadable or forgotten: until found connected or changed
    moved,       // the project moved to this copy: until the lead's hooks run here or the project changes
    change,      // the outcome of the last connect or disconnect: until the next one begins
  };

  // An owned worker that waits for the user's decision on a described request.
  static std::optional<CodexWorker> reviewableWorker(const CodexSnapshot& snapshot, const std::string& workerID);
  void apply(const CodexSnapshot& next);
  void say(Said cause, std::string message);
  // Says the outcome of a connect or disconnect.
  void setMessage(std::string message) { say(Said::change, std::move(message)); }
  void unsay(std::initializer_list<Said> causes);
  // The snapshot shown: the hub's with what the coordinator says.
  void showSaid(CodexSnapshot next);
  void stopServer();
  void stopAttention();
  void startWatchdog();
  void scheduleWatchdogTick(const std::shared_ptr<Watchdog>& watchdog);
  void watchdogTick(const std::shared_ptr<Watchdog>& watchdog);
  void endWatchdog(const std::shared_ptr<Watchdog>& watchdog);
  void cancelWatchdog();
  // Runs `then` on the main thread once the hub has run the change and the
  // main thread has applied its publication (each wait bounded).
  void afterHub(std::future<CodexCoordinatorHub::Publication> change, std::function<void()> then);
  // A connect (with its project) or a disconnect (with the extra folder) and
  // the one who asked.
  struct ProjectRequest {
    std::optional<std::filesystem::path> connect;
    std::optional<std::filesystem::path> alsoFolder;
    Done done;
    StillAsked stillAsked;
  };
  void request(ProjectRequest request);
  // Starts the waiting requests in turn while none runs.
  void runRequests();
  void begin(ProjectRequest request);
  // After shutdown: runs the event loop until no change runs, at most
  // settleSeconds or until stopWaiting().
  void settleRunningChange();
  void shutDownHub();
  // A start that finds the remembered project without Tovik's entries
  // forgets it and says so; one whose folder is away or unreadable is kept
  // and looked at again; one of another copy of Tovik is moved to this one.
  void checkRememberedProject();
  void lookAgainLater();
  // Ends the running request with its outcome and starts the next.
  Done endsRequest(Done done);
  void beginConnect(const std::filesystem::path& project, Done done);
  void beginDisconnect(std::optional<std::filesystem::path> alsoFolder, Done done);
  void switchTo(const std::filesystem::path& project, const std::string& helper, Done done);
  // Ends a connect: `done` hears `message`, which shows; without one, the
  // `note` on the projects left shows.
  void endConnect(std::optional<std::string> message, const Done& done, std::optional<std::string> note = {});
  std::vector<std::string> leavingProjects() const;
  // Takes the `cleaned` projects off the list of those being left, in one
  // write with the other changes `alsoChange` holds.
  void forgetLeaving(const std::vector<std::string>& cleaned, CodexJSON::Object alsoChange = {});
  std::string notServingMessage() const;

  Services services_;
  // Declared before what may deliver to it, so it is released after them.
  std::unique_ptr<CodexPublicationInbox> inbox_;
  BackgroundWork background_;
  // Looks at the remembered project, which a quit does not wait for.
  BackgroundWork looks_;
  std::shared_ptr<CodexCoordinatorHub> hub_;
  std::unique_ptr<CodexBridgeServing> server_;
  std::unique_ptr<CodexAttentionController> attention_;
  std::shared_ptr<Watchdog> watchdog_;
  std::deque<ProjectRequest> requests_;
  bool changing_ = false;  // a connect or disconnect runs
  bool startingRequests_ = false;
  bool connecting_ = false;
  bool quitting_ = false;  // shut down: no project changes any more
  bool hubShutDown_ = false;
  std::future<CodexCoordinatorHub::Publication> hubShutdown_;
  bool finished_ = false;
  bool stopWaiting_ = false;
  bool everythingEnded_ = true;
  bool changesEnded_ = true;
  // Counts the project changes begun, so a look at the remembered project
  // that was out meanwhile is known to be stale.
  uint64_t changesBegun_ = 0;
  size_t looksAnswered_ = 0;
  // What the last look at the remembered project found, and the next look
  // while its folder is away.
  std::optional<CodexConnection::Look::Found> lastLook_;
  ScheduledWork lookAgain_;
  // Why the last start served no bridge.
  std::optional<std::string> startFailure_;
  std::map<Said, std::string> said_;
};
