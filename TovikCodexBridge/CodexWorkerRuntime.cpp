/*
 * Runs one worker from its reservation to a result for the lead. It waits for the application's
 * start, prepares a worktree unless the worker is read-only, starts Codex in the watchdog's
 * process group, opens a thread and a turn, and reads until the turn completes. CodexWorkerRun is
 * shared by all these steps and throws from checkControl when the worker must end. Every failure
 * after the reservation is accepted goes through one catch block, which stops the processes,
 * reports the phase and rethrows the error.
 */
#include "CodexWorkerRuntime.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <memory>
#include <set>

#include "BoundedText.h"
#include "BridgeEntry.h"
#include "CodexAppServerClient.h"
#include "CodexBridgeError.h"
#include "CodexBridgePaths.h"
#include "CodexCancellation.h"
#include "CodexExecutable.h"
#include "CodexOwnedProcess.h"
#include "CodexProcessWatchdog.h"
#include "CodexSpawn.h"
#include "CodexWorkerPolicy.h"
#include "CodexWorkerRun.h"
#include "CodexWorktree.h"
#include "MonotonicClock.h"

namespace {

// The checked form of the application's reservation; readReservation is what fills it.
struct Reservation {
  std::string worker, project, root, turn, model;
  int64_t revision = 0;
  bool readOnly = false;
};

std::optional<std::string> text(const CodexJSON& value) {
  if (value.isString()) return *value.stringValue();
  return std::nullopt;
}

// Refuses the whole reservation when a text or the revision is missing or of the wrong type, the
// project is not an absolute path, the model is empty, or the assignment is empty or too long. A
// missing or non-boolean "readOnly" counts as false, so such a worker gets a worktree.
std::optional<Reservation> readReservation(const CodexJSON& reservation, const std::string& assignment) {
  if (!reservation.isObject() || reservation.objectValue()->empty()) return std::nullopt;
  if (assignment.empty() || assignment.size() > CodexWorkerRuntime::maxAssignmentBytes) return std::nullopt;
  auto worker = text(reservation["worker"]), project = text(reservation["project"]), root = text(reservation["root"]),
       turn = text(reservation["turn"]), model = text(reservation["model"]);
  std::optional<int64_t> revision = reservation["revision"].asInt();
  if (!worker || !project || !root || !turn || !model || !revision) return std::nullopt;
  if (project->empty() || project->front() != '/' || model->empty()) return std::nullopt;
  return Reservation{*worker, *project, *root, *turn, *model, *revision,
                     reservation["readOnly"].boolValue().value_or(false)};
}

void sleepFor(double seconds) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  // The fraction becomes nanoseconds: 1.5 gives 1 second and 500,000,000 nanoseconds.
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  // nanosleep writes the remaining time back into ts, so a signal does not shorten or restart the
  // wait.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Rethrows the stored error to sort it by type, so that the report has a text even for something
// that is not a std::exception.
std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CodexBridgeError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Codex worker failed";
  }
}

// Decides by wording whether an end counts as a cancellation. "Worker cancelled" does; "Worker
// lifetime exceeded" does not.
bool mentionsCancellation(std::string message) {
  std::transform(message.begin(), message.end(), message.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return message.find("cancel") != std::string::npos || message.find("disconnect") != std::string::npos;
}

// Codex's pipes as the app-server client sees them.
class ProcessChannel : public CodexAppServerClient::Channel {
 public:
  explicit ProcessChannel(CodexOwnedProcess& process) : process_(process) {}
  void write(const CodexJSON& message) override { process_.write(message); }
  std::optional<CodexJSON> read(double timeout) override { return process_.read(timeout); }

 private:
  // Not owned: the process must outlive the channel.
  CodexOwnedProcess& process_;
};

// Only the names matter to the thread parameters. Without an "mcp_servers" object the set is
// empty.
std::set<std::string> configuredServers(const CodexJSON& config) {
  std::set<std::string> names;
  if (const auto* servers = config["mcp_servers"].objectValue())
    for (const auto& [name, value] : *servers) names.insert(name);
  return names;
}

}  // namespace

CodexWorkerRuntime::CodexWorkerRuntime(Request request) : CodexWorkerRuntime(std::move(request), Options()) {}

CodexWorkerRuntime::CodexWorkerRuntime(Request request, Options options)
    : request_(std::move(request)), options_(std::move(options)) {}

std::filesystem::path CodexWorkerRuntime::resolveExecutable() { return CodexExecutable::resolve(); }

std::string CodexWorkerRuntime::bounded(std::string_view text, long bytes) {
  return BoundedText::bounded(text, bytes);
}

CodexJSON CodexWorkerRuntime::run(const CodexJSON& reservation, const std::string& assignment,
                                  CodexCancellation& cancellation) const {
  // Capturing by reference is enough, since the callback is used only until this call returns.
  return run(reservation, assignment, [&cancellation] { return cancellation.isCancelled(); });
}

CodexJSON CodexWorkerRuntime::run(const CodexJSON& reservation, const std::string& assignment,
                                  const Cancelled& cancelled) const {
  const std::optional<Reservation> r = readReservation(reservation, assignment);
  if (!r) throw CodexBridgeError::invalid(invalidReservationText);

  // Taken before the wait for the start, so time in the queue counts towards the lifetime.
  // CodexWorkerRun gets no clock here and therefore uses this same monotonic one.
  const double started = MonotonicClock::now();
  CodexWorkerRun run(r->worker, r->project, request_, cancelled, started + options_.lifetime);
  // Declared outside the try so that the catch block can stop them. Their order matters too:
  // destruction runs backwards, so the channel goes before the process it refers to, and the
  // watchdog goes after the process.
  std::optional<CodexProcessWatchdog> watchdog;
  std::unique_ptr<CodexOwnedProcess> process;
  std::unique_ptr<ProcessChannel> channel;

  try {
    if (run.cancelled()) throw CodexBridgeError::invalid(CodexWorkerRun::callerCancelledText);

    // The application grants the start, oldest worker first.
    for (;;) {
      // Within half a second of the last question this returns nothing and the loop just sleeps
      // again. Asking also renews the worker's lease while it waits, and throws on a cancellation
      // or the end of the lifetime.
      std::optional<CodexJSON> reply = run.checkControl(false);
      if (reply && (*reply)["start"].boolValue() == std::optional<bool>(true)) break;
      sleepFor(queuePollInterval);
      if (run.cancelled()) throw CodexBridgeError::invalid(CodexWorkerRun::callerCancelledText);
    }

    // A read-only worker stays in the project directory itself, and its result carries a null
    // worktree.
    if (!r->readOnly) {
      // Handed to prepare so that a cancellation or the end of the lifetime can break off the
      // preparation by throwing.
      const auto check = [&] { run.checkControl(false); };
      const CodexWorktree worktree =
          options_.worktrees ? CodexWorktree::prepare(r->project, *options_.worktrees, check)
                             : CodexWorktree::prepare(r->project, check);
      // Set before the report so that the report names the worktree, and before Codex starts,
      // because run.directory() becomes its working directory.
      run.setWorktree(worktree.path.native());
      run.update("working", worktree.dirty ? "Separate worktree at HEAD; uncommitted project changes excluded"
                                           : "Separate worktree at HEAD");
      // Forced, so a cancellation that came during the preparation is seen before any process
      // starts.
      run.checkControl(true);
    }

    // The helper started by this Codex serves a managed worker: its hooks do
    // nothing and its tools refuse.
    CodexSpawn::Environment environment = CodexSpawn::currentEnvironment();
    environment[BridgeEntry::managedWorkerVariable] = "1";

    // Must come before Codex, which joins the group the watchdog leads.
    watchdog.emplace(options_.watchdogExecutable ? *options_.watchdogExecutable
                                                 : CodexProcessWatchdog::defaultExecutable());
    const std::filesystem::path executable = options_.executable ? *options_.executable : resolveExecutable();
    process = std::make_unique<CodexOwnedProcess>(executable, std::vector<std::string>{"app-server", "--stdio"},
                                                  run.directory(), environment, watchdog->group());
    channel = std::make_unique<ProcessChannel>(*process);
    CodexAppServerClient& codex = run.connect(*channel);

    // The handshake comes first: the request, its answer, then the "initialized" notice, before
    // other calls.
    codex.rpc("initialize", CodexJSON{{"clientInfo", CodexJSON{{"name", "tovik_worker"}, {"version", "0.1.0"}}},
                                      {"capabilities", CodexJSON{{"experimentalApi", true}}}});
    codex.notify("initialized", CodexJSON::object());

    // Read for the worker's own directory and before "thread/start", whose parameters depend on
    // which servers are configured.
    const CodexJSON settings =
        codex.rpc("config/read", CodexJSON{{"cwd", run.directory()}, {"includeLayers", false}});
    if (!settings.isObject() || !settings["config"].isObject())
      throw CodexBridgeError::invalid(configurationUnavailableText);

    const CodexJSON thread = codex.rpc(
        "thread/start", CodexWorkerPolicy::threadParameters(run.directory(), r->model, r->readOnly,
                                                            configuredServers(settings["config"])));
    const std::optional<std::string> threadID = text(thread["thread"]["id"]);
    if (!threadID || threadID->empty()) throw CodexBridgeError::invalid(noThreadText);
    // Set before the report, which then includes "runtimeThread".
    codex.setThread(*threadID);
    run.update("working", "Codex worker started");

    const CodexJSON turn =
        codex.rpc("turn/start", CodexWorkerPolicy::turnParameters(*threadID, r->turn, assignment));
    const std::optional<std::string> turnID = text(turn["turn"]["id"]);
    if (!turnID || turnID->empty()) throw CodexBridgeError::invalid(noTurnText);
    // From here on steering can be delivered; checkControl drops it while the thread or turn is
    // unknown.
    codex.setTurn(*turnID);

    // Each pass asks the application if it is time, then lets Codex's messages reach the handlers
    // for at most one slice. A long silence from Codex therefore does not hold up a cancellation.
    while (!run.completedTurn()) {
      run.checkControl(false);
      codex.pump(turnReadSlice);
    }

    const CodexJSON& completed = *run.completedTurn();
    const std::optional<std::string> status = text(completed["status"]);
    // A missing status differs from "completed" as well, and is reported as "unknown".
    if (status != "completed") throw CodexBridgeError::invalid(incompleteTurnText + status.value_or("unknown"));
    if (run.cancelled()) throw CodexBridgeError::invalid(CodexWorkerRun::cancelledText);
    // The last question while Codex still runs; a cancellation found here discards the finished
    // turn.
    run.checkControl(true);
    // The process stops before the watchdog, whose release does not end the other members of the
    // group. finish() follows, so the control reply below cannot send anything to the stopped
    // Codex.
    process->stop(stopGrace);
    watchdog->stop();
    run.finish();
    // The result is the lead's from here on: an application that can no
    // longer be told (it quit or crashed meanwhile) does not take it away.
    // A cancellation that came meanwhile still wins.
    try {
      run.checkControl(true);
      run.update("ready", "Ready for lead review", run.resultText());
    } catch (const CodexBridgeError& error) {
      // Only a CodexBridgeError with another text is swallowed. The worker's own ends, and
      // exceptions of other types, go to the outer handler and the result is not returned.
      if (CodexWorkerRun::endsTheWorker(error.message())) throw;
    }

    return CodexJSON{{"worker", r->worker},
                     {"root", r->root},
                     {"turn", r->turn},
                     {"revision", static_cast<long long>(r->revision)},
                     {"runtimeThread", *threadID},
                     {"result", run.resultText()},
                     {"worktree", run.worktree() ? CodexJSON(*run.worktree()) : CodexJSON()},
                     {"reviewRequired", true}};
  } catch (...) {
    // Kept through the cleanup and rethrown at the end, so the caller gets the original error with
    // its type.
    const std::exception_ptr error = std::current_exception();
    // An interrupt makes sense only once a client is connected and before finish(); after that
    // Codex has already been stopped.
    if (process && run.client() && !run.finished()) {
      try {
        run.client()->interrupt();
      } catch (...) {
        // Codex may be gone already; it is stopped below either way.
      }
    }
    // The failure may have come before either existed, hence the tests. The order is the same as
    // in the orderly end.
    if (process) process->stop(stopGrace);
    if (watchdog) watchdog->stop();
    run.finish();
    const std::string message = describe(error);
    // The caller's flag is asked as well as the text, since a cancellation can surface as an
    // unrelated error. A lifetime that ran out is reported as "failed" unless the caller had also
    // cancelled.
    const char* phase = run.cancelled() || mentionsCancellation(message) ? "cancelled" : "failed";
    try {
      run.update(phase, message);
    } catch (...) {
      // The application may be what failed; the caller still gets the error.
    }
    std::rethrow_exception(error);
  }
}
