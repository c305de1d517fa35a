#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <system_error>

#include "InstalledCopyWatch.h"
#include "MonotonicClock.h"

namespace fs = std::filesystem;

namespace {

QString busName() { return QString::fromLatin1(InstalledCopyWatch::busName); }

const char* const stillStarting = "Tovik is still starting; try again in a moment.";
const char* const notThisUser = "Only the user who runs this Tovik may ask it.";

// Whether `pid` has ended; a zombie has, and has closed all it held.
bool ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// A Tovik that gives up the name is ending, and holds the bridge until it
// has.
void waitForExit(pid_t pid, double seconds) {
  const double end = MonotonicClock::now() + seconds;
  while (!ended(pid) && MonotonicClock::now() < end) ::usleep(50'000);
}

// The process that holds the name; 0 when none does.
pid_t ownerPid(QDBusConnectionInterface& daemon) {
  const auto owner = daemon.serviceOwner(busName());
  const auto pid = owner.isValid() ? daemon.servicePid(owner.value()) : QDBusReply<uint>();
  return pid.isValid() ? static_cast<pid_t>(pid.value()) : 0;
}

// The bus's errors for a call that its receiver never answered: it ended
// with the call unread, or had already let go of the object or the name.
bool leftUnanswered(const QDBusMessage& reply) {
  const QDBusError error(reply);
  return error.type() == QDBusError::NoReply || error.type() == QDBusError::ServiceUnknown ||
         error.type() == QDBusError::UnknownObject;
}

}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, fs::path home, bool installedCopy, std::function<void()> giveWay)
    : bus_(std::move(bus)), home_(std::move(home)), installedCopy_(installedCopy), giveWay_(std::move(giveWay)) {
  // Without a session bus this start runs on its own.
  if (bus_.isConnected() && bus_.interface()) claim();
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
  if (!installedCopy_) watch_ = std::make_unique<InstalledCopyWatch>(bus_, home_, giveWay_);
  if (owner > 0 && owner != ::getpid()) waitForExit(owner, replacedExitSeconds);
}

SingleInstance::~SingleInstance() { stopAnswering(); }

void SingleInstance::stopAnswering() {
  if (first_ && bus_.isConnected()) bus_.unregisterObject(QString::fromLatin1(objectPath));
}

bool SingleInstance::takeOverFromQuitting() {
  if (first_ || !unanswered_ || runningPid_ <= 0) return false;
  waitForExit(runningPid_, replacedExitSeconds);
  claim();
  return first_;
}

bool SingleInstance::runsInstalledCopy(const fs::path& home) {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return false;
  return InstalledCopyWatch::isInInstallPlace(exe, home);
}

std::optional<std::string> SingleInstance::call(const QString& method, const QVariantList& arguments,
                                                 int timeoutMs) {
  QDBusMessage request = QDBusMessage::createMethodCall(busName(), QString::fromLatin1(objectPath),
                                                        QString::fromLatin1(interfaceName), method);
  request.setArguments(arguments);
  const QDBusMessage reply = bus_.call(request, QDBus::Block, timeoutMs);
  unanswered_ = reply.type() == QDBusMessage::ErrorMessage && leftUnanswered(reply);
  if (reply.type() == QDBusMessage::ErrorMessage)
    return "The Tovik that is already running did not answer: " + reply.errorMessage().toStdString();
  const QString failure = reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
  if (failure.isEmpty()) return std::nullopt;
  return failure.toStdString();
}

std::optional<std::string> SingleInstance::reopenRunning() { return call(QStringLiteral("Reopen"), {}, -1); }

std::optional<std::string> SingleInstance::connectRunning(const fs::path& project) {
  return call(QStringLiteral("Connect"), {QString::fromStdString(project.string())}, commandTimeoutMs);
}

std::optional<std::string> SingleInstance::disconnectRunning() {
  return call(QStringLiteral("Disconnect"), {}, commandTimeoutMs);
}

bool SingleInstance::callerIsThisUser() {
  const auto uid = connection().interface()->serviceUid(message().service());
  if (uid.isValid() && uid.value() == ::getuid()) return true;
  sendErrorReply(QDBusError::AccessDenied, QString::fromUtf8(notThisUser));
  return false;
}

SingleInstance::Done SingleInstance::replyLater() {
  setDelayedReply(true);
  return [bus = connection(), request = message()](std::optional<std::string> failure) {
    bus.send(request.createReply(QString::fromStdString(failure.value_or(std::string()))));
  };
}

void SingleInstance::Reopen() {
  if (!callerIsThisUser()) return;
  if (handlers_.reopen) handlers_.reopen();
}

QString SingleInstance::Connect(const QString& project) {
  if (!callerIsThisUser()) return {};
  if (!handlers_.connect) {
    sendErrorReply(QDBusError::Failed, QString::fromUtf8(stillStarting));
    return {};
  }
  const fs::path folder = project.toStdString();
  std::error_code error;
  if (!folder.is_absolute() || !fs::is_directory(folder, error))
    return QStringLiteral("'%1' is not a folder.").arg(project);
  handlers_.connect(folder, replyLater());
  return {};
}

QString SingleInstance::Disconnect() {
  if (!callerIsThisUser()) return {};
  if (!handlers_.disconnect) {
    sendErrorReply(QDBusError::Failed, QString::fromUtf8(stillStarting));
    return {};
  }
  handlers_.disconnect(replyLater());
  return {};
}
