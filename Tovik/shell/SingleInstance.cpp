#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>
#include <dbus/dbus.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>
#include <system_error>

#include "BusDaemon.h"
#include "InstalledCopyWatch.h"
#include "ProcessStatus.h"
#include "MonotonicClock.h"
#include "StandardErrorLine.h"

namespace fs = std::filesystem;

namespace {

QString busName() { return QString::fromLatin1(InstalledCopyWatch::busName); }

// Said after "The running Tovik refused: ", so they do not name it again.
const char* const stillStarting = "it is still starting; try again in a moment.";
const char* const notThisUser = "only the user who runs it may ask it.";
const char* const unknownCaller = "the session bus could not say who asked.";

// Whether `pid` has ended; a zombie has, and has closed all it held.
bool ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  const auto status = processStatus(pid);
  return status && status->state == 'Z';
}

// A Tovik that gives up the name is ending, and holds the bridge until it
// has; it may be finishing a change of a project first, so a wait longer
// than a moment is said once.
void waitForExit(pid_t pid, double seconds) {
  const double start = MonotonicClock::now();
  bool told = false;
  while (!ended(pid) && MonotonicClock::now() < start + seconds) {
    if (!told && MonotonicClock::now() > start + 1) told = StandardErrorLine::say(SingleInstance::waitingForQuit(pid));
    ::usleep(50'000);
  }
}

// The process that holds the name; 0 when none does.
pid_t ownerPid(QDBusConnectionInterface& daemon) {
  const auto owner = daemon.serviceOwner(busName());
  const auto pid = owner.isValid() ? daemon.servicePid(owner.value()) : QDBusReply<uint>();
  return pid.isValid() ? static_cast<pid_t>(pid.value()) : 0;
}

// Whether `pid` runs a program of this one's name: a Tovik, of whichever
// copy, that stops answering as it quits.
bool runsTovik(pid_t pid) {
  const fs::path exe = processExecutable(pid);
  return !exe.empty() && exe.filename() == processExecutable(::getpid()).filename();
}

std::string commandName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? std::string("unknown") : name;
}

std::string didNotAnswer(pid_t pid) {
  const std::string which = pid > 0 ? " (process " + std::to_string(pid) + ")" : "";
  return "The running Tovik" + which + " did not answer; end it or try again.";
}

std::string notATovik(pid_t pid) {
  return "Another program, " + commandName(pid) + " (process " + std::to_string(pid) +
         "), holds the session bus name and is not a Tovik.";
}

// The bus's errors for a call that its receiver never answered: it ended
// with the call unread, or had already let go of the object or the name.
bool leftUnanswered(const QDBusError& error) {
  return error.type() == QDBusError::NoReply || error.type() == QDBusError::ServiceUnknown ||
         error.type() == QDBusError::UnknownObject;
}

// libdbus stops reading a connection while the messages it holds pass 63
// MiB, and reads on once the thread that frees them toggles its watch; Qt
// 6.4 cannot enable its socket notifier from that thread, so one message
// that large would leave the bus unread for good. The limit is lifted: no
// single message exceeds 128 MiB.
void readEveryMessage(QDBusConnection& bus) {
  if (auto* connection = static_cast<DBusConnection*>(bus.internalPointer()))
    dbus_connection_set_max_received_size(connection, LONG_MAX);
}

// Waits for `pending` at most `timeoutMs`; whether it has finished.
bool finishedWithin(const QDBusPendingCall& pending, int timeoutMs) {
  if (pending.isFinished()) return true;
  QEventLoop loop;
  QDBusPendingCallWatcher watcher(pending);
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  if (!pending.isFinished()) loop.exec();
  return pending.isFinished();
}

}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, fs::path home, bool installedCopy, std::function<void()> giveWay)
    : bus_(std::move(bus)), home_(std::move(home)), installedCopy_(installedCopy), giveWay_(std::move(giveWay)) {
  // Without a session bus this start runs on its own.
  if (!bus_.isConnected() || !bus_.interface()) return;
  readEveryMessage(bus_);
  claim();
}

void SingleInstance::claim() {
  QDBusConnectionInterface* daemon = bus_.interface();
  // Calls are only read once the event loop runs, so the object may answer
  // before the start-up has given it its handlers.
  bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
  const pid_t owner = ownerPid(*daemon);
  const auto reply = installedCopy_
                         ? daemon->registerService(busName(), QDBusConnectionInterface::ReplaceExistingService,
                                                   QDBusConnectionInterface::DontAllowReplacement)
                         : daemon->registerService(busName(), QDBusConnectionInterface::DontQueueService,
                                                   QDBusConnectionInterface::AllowReplacement);
  // A bus that answers nothing sensible does not keep Tovik from starting.
  first_ = !(reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered);
  if (!first_) {
    bus_.unregisterObject(QString::fromLatin1(objectPath));
    runningPid_ = owner;
    return;
  }
  if (!installedCopy_) {
    watch_ = std::make_unique<InstalledCopyWatch>(bus_, home_, giveWay_);
    connect(daemon, &QDBusConnectionInterface::serviceUnregistered, this, &SingleInstance::nameLost,
            Qt::UniqueConnection);
  }
  if (owner > 0 && owner != ::getpid()) {
    if (const fs::path exe = processExecutable(owner); !exe.empty()) replacedCopy_ = exe;
    waitForExit(owner, replacedExitSeconds);
  }
}

std::string SingleInstance::waitingForQuit(pid_t pid) {
  return "The Tovik that ran before (process " + std::to_string(pid) +
         ") is still quitting; this one starts once it has ended.";
}

void SingleInstance::nameLost(const QString& name) {
  if (name != busName()) return;
  InstalledCopyWatch::askOwner(bus_, this, busName(), [this](std::optional<InstalledCopyWatch::Owner> owner) {
    if (owner && InstalledCopyWatch::isInstalledCopy(owner->pid, owner->uid, home_)) return;
    // Queued (allowing replacement), the name comes back as soon as the
    // program that took it ends.
    bus_.asyncCall(BusDaemon::call(QStringLiteral("RequestName"), {busName(), uint(DBUS_NAME_FLAG_ALLOW_REPLACEMENT)}));
  });
}

SingleInstance::~SingleInstance() { stopAnswering(); }

void SingleInstance::stopAnswering() {
  if (first_ && bus_.isConnected()) bus_.unregisterObject(QString::fromLatin1(objectPath));
}

bool SingleInstance::takeOverFromQuitting(std::string& why) {
  if (first_ || !ownerEnding_) return false;
  const pid_t quitting = runningPid_;
  if (quitting > 0) waitForExit(quitting, replacedExitSeconds);
  // The bus lets go of the name of a program that has ended a moment later.
  const double start = MonotonicClock::now();
  for (;;) {
    claim();
    if (first_) return true;
    const bool nameHeldByTheEnded = runningPid_ <= 0 || runningPid_ == quitting;
    if (!nameHeldByTheEnded || MonotonicClock::now() > start + nameReleaseSeconds) break;
    ::usleep(50'000);
  }
  if (quitting > 0 && ended(quitting))
    why = "The running Tovik (process " + std::to_string(quitting) +
          ") quit before it answered, and this start could not take its place; run it again.";
  return false;
}

bool SingleInstance::runsInstalledCopy(const fs::path& home) {
  return InstalledCopyWatch::isInInstallPlace(processExecutable(::getpid()), home);
}

// After a question the owner left unanswered: whether it has ended or let
// go of the name since (its process may still be winding down).
bool SingleInstance::ownerLeft() {
  QDBusConnectionInterface* daemon = bus_.interface();
  return ended(runningPid_) || (daemon && ownerPid(*daemon) != runningPid_);
}

std::optional<std::string> SingleInstance::checkOwner() {
  ownerEnding_ = false;
  lastError_ = QDBusError::NoError;
  QDBusConnectionInterface* daemon = bus_.interface();
  runningPid_ = daemon ? ownerPid(*daemon) : 0;
  if (runningPid_ <= 0) {
    ownerEnding_ = true;  // let go since: this start may take the name
    return didNotAnswer(runningPid_);
  }
  QDBusMessage request =
      QDBusMessage::createMethodCall(busName(), QString::fromLatin1(objectPath),
                                     QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
  const QDBusMessage reply = bus_.call(request, QDBus::Block, answerTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
      reply.arguments().front().toString().contains(QStringLiteral("interface name=\"%1\"").arg(interfaceName)))
    return std::nullopt;
  const QDBusError error(reply);
  if (reply.type() == QDBusMessage::ErrorMessage && error.type() == QDBusError::NoReply) {
    // Ended with the question unread, or stopped, or stuck.
    ownerEnding_ = ownerLeft();
    if (!ownerEnding_ && !runsTovik(runningPid_)) return notATovik(runningPid_);
    return didNotAnswer(runningPid_);
  }
  // A Tovik without its object has stopped answering as it quits.
  if (runsTovik(runningPid_) || ownerLeft()) {
    ownerEnding_ = true;
    return didNotAnswer(runningPid_);
  }
  return notATovik(runningPid_);
}

std::optional<std::string> SingleInstance::failedCall(const QDBusMessage& reply) {
  const QDBusError error(reply);
  if (leftUnanswered(error)) {
    ownerEnding_ = ownerLeft() || (error.type() != QDBusError::NoReply && runsTovik(runningPid_));
    return didNotAnswer(runningPid_);
  }
  return "The running Tovik refused: " + error.message().toStdString();
}

std::optional<std::string> SingleInstance::call(const QString& method, const QVariantList& arguments,
                                                 bool waitsItsTurn) {
  if (auto why = checkOwner()) return why;
  QDBusMessage request = QDBusMessage::createMethodCall(busName(), QString::fromLatin1(objectPath),
                                                        QString::fromLatin1(interfaceName), method);
  request.setArguments(arguments);
  QDBusMessage reply;
  if (!waitsItsTurn) reply = bus_.call(request, QDBus::Block, answerTimeoutMs);
  else if (auto why = waitForTurn(request, reply)) return why;
  lastError_ = QDBusError(reply).type();
  if (reply.type() == QDBusMessage::ErrorMessage) return failedCall(reply);
  const QString failure = reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
  if (failure.isEmpty()) return std::nullopt;
  return failure.toStdString();
}

std::optional<std::string> SingleInstance::waitForTurn(const QDBusMessage& request, QDBusMessage& reply) {
  // No deadline of its own: the changes asked before it may take long.
  const QDBusPendingCall pending = bus_.asyncCall(request, INT_MAX);
  bool told = false;
  while (!finishedWithin(pending, answerTimeoutMs)) {
    // A Tovik that quits still answers this call before it ends.
    if (checkOwner() && !ownerEnding_) return didNotAnswer(runningPid_);
    if (!told) told = StandardErrorLine::say(waitingTurn);
  }
  reply = pending.reply();
  return std::nullopt;
}

std::optional<std::string> SingleInstance::reopenRunning(const QByteArray& activationToken) {
  auto failure = call(QStringLiteral("ReopenWith"), {QString::fromUtf8(activationToken)});
  // A Tovik of an earlier build knows only the plain reopen.
  if (failure && lastError_ == QDBusError::UnknownMethod) failure = call(QStringLiteral("Reopen"), {});
  return failure;
}

std::optional<std::string> SingleInstance::connectRunning(const fs::path& project) {
  return call(QStringLiteral("Connect"), {QString::fromStdString(project.string())}, true);
}

std::optional<std::string> SingleInstance::disconnectRunning(const fs::path& folder) {
  auto failure = call(QStringLiteral("DisconnectIn"), {QString::fromStdString(folder.string())}, true);
  // A Tovik of an earlier build knows only the plain disconnect.
  if (failure && lastError_ == QDBusError::UnknownMethod) failure = call(QStringLiteral("Disconnect"), {}, true);
  return failure;
}

QString SingleInstance::Quit() {
  forThisUser([this](const QDBusMessage& call) {
    if (!handlers_.quit) {
      bus_.send(call.createErrorReply(QDBusError::Failed, QString::fromUtf8(stillStarting)));
      return;
    }
    replyTo(call)(std::nullopt);
    handlers_.quit();
  });
  return {};
}

void SingleInstance::forThisUser(std::function<void(const QDBusMessage& call)> act) {
  setDelayedReply(true);
  const QDBusMessage call = message();
  auto refuse = [this, call](QDBusError::ErrorType type, const char* why) {
    bus_.send(call.createErrorReply(type, QString::fromUtf8(why)));
  };
  InstalledCopyWatch::askOwner(bus_, this, call.service(),
                               [call, act = std::move(act), refuse](std::optional<InstalledCopyWatch::Owner> caller) {
                                 if (!caller) return refuse(QDBusError::Failed, unknownCaller);
                                 if (caller->uid != ::getuid()) return refuse(QDBusError::AccessDenied, notThisUser);
                                 act(call);
                               });
}

SingleInstance::Done SingleInstance::replyTo(const QDBusMessage& call) {
  return [bus = bus_, call](std::optional<std::string> failure) {
    bus.send(call.createReply(QString::fromStdString(failure.value_or(std::string()))));
  };
}

SingleInstance::StillAsked SingleInstance::stillAsked(const QDBusMessage& call) {
  return [this, caller = call.service()](std::function<void(bool)> answer) {
    BusDaemon::ask(bus_, this, QStringLiteral("NameHasOwner"), {caller},
                   [answer = std::move(answer)](const QDBusMessage& reply) {
                     // A bus that cannot tell leaves the request to run.
                     answer(reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool());
                   });
  };
}

void SingleInstance::Reopen() { ReopenWith({}); }

void SingleInstance::ReopenWith(const QString& activationToken) {
  forThisUser([this, activationToken](const QDBusMessage& call) {
    if (handlers_.reopen) handlers_.reopen(activationToken.toUtf8());
    bus_.send(call.createReply());
  });
}

QString SingleInstance::Connect(const QString& project) {
  forThisUser([this, project](const QDBusMessage& call) {
    if (!handlers_.connect) {
      bus_.send(call.createErrorReply(QDBusError::Failed, QString::fromUtf8(stillStarting)));
      return;
    }
    const fs::path folder = project.toStdString();
    std::error_code error;
    if (!folder.is_absolute() || !fs::is_directory(folder, error))
      return replyTo(call)(QStringLiteral("The project %1 is not a folder.").arg(project).toStdString());
    handlers_.connect(folder, replyTo(call), stillAsked(call));
  });
  return {};
}

QString SingleInstance::Disconnect() {
  disconnect(std::nullopt);
  return {};
}

QString SingleInstance::DisconnectIn(const QString& folder) {
  const fs::path path = folder.toStdString();
  // Only a folder given whole can be meant; anything else changes nothing more.
  disconnect(path.is_absolute() ? std::optional<fs::path>(path) : std::nullopt);
  return {};
}

void SingleInstance::disconnect(std::optional<fs::path> folder) {
  forThisUser([this, folder = std::move(folder)](const QDBusMessage& call) {
    if (!handlers_.disconnect) {
      bus_.send(call.createErrorReply(QDBusError::Failed, QString::fromUtf8(stillStarting)));
      return;
    }
    handlers_.disconnect(folder, replyTo(call), stillAsked(call));
  });
}
