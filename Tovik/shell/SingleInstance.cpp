#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <signal.h>
#include <unistd.h>

#include <system_error>

#include "InstalledCopyWatch.h"
#include "MonotonicClock.h"

namespace fs = std::filesystem;

namespace {

QString busName() { return QString::fromLatin1(InstalledCopyWatch::busName); }

const char* const stillStarting = "Tovik is still starting; try again in a moment.";
const char* const notThisUser = "Only the user who runs this Tovik may ask it.";

// The copy it replaced holds the bridge until it has quit.
void waitForExit(pid_t pid, double seconds) {
  const double end = MonotonicClock::now() + seconds;
  while (::kill(pid, 0) == 0 && MonotonicClock::now() < end) ::usleep(50'000);
}

}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, fs::path home, bool installedCopy, std::function<void()> giveWay)
    : bus_(std::move(bus)) {
  QDBusConnectionInterface* daemon = bus_.isConnected() ? bus_.interface() : nullptr;
  if (!daemon) return;  // no session bus: this start runs on its own
  // Calls are only read once the event loop runs, so the object may answer
  // before the start-up has given it its handlers.
  bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
  pid_t replaced = 0;
  if (installedCopy) {
    const auto owner = daemon->serviceOwner(busName());
    const auto pid = owner.isValid() ? daemon->servicePid(owner.value()) : QDBusReply<uint>();
    if (pid.isValid()) replaced = static_cast<pid_t>(pid.value());
  }
  const auto reply = installedCopy
                         ? daemon->registerService(busName(), QDBusConnectionInterface::ReplaceExistingService,
                                                   QDBusConnectionInterface::DontAllowReplacement)
                         : daemon->registerService(busName(), QDBusConnectionInterface::DontQueueService,
                                                   QDBusConnectionInterface::AllowReplacement);
  // A bus that answers nothing sensible does not keep Tovik from starting.
  first_ = !(reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered);
  if (!first_) {
    bus_.unregisterObject(QString::fromLatin1(objectPath));
    return;
  }
  if (!installedCopy) watch_ = std::make_unique<InstalledCopyWatch>(bus_, std::move(home), std::move(giveWay));
  if (replaced > 0 && replaced != ::getpid()) waitForExit(replaced, replacedExitSeconds);
}

SingleInstance::~SingleInstance() {
  if (first_ && bus_.isConnected()) bus_.unregisterObject(QString::fromLatin1(objectPath));
}

bool SingleInstance::runsInstalledCopy(const fs::path& home) {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return false;
  return InstalledCopyWatch::isInInstallPlace(exe, home);
}

std::optional<std::string> SingleInstance::call(const QString& method, const QVariantList& arguments,
                                                 int timeoutMs) const {
  QDBusMessage request = QDBusMessage::createMethodCall(busName(), QString::fromLatin1(objectPath),
                                                        QString::fromLatin1(interfaceName), method);
  request.setArguments(arguments);
  const QDBusMessage reply = bus_.call(request, QDBus::Block, timeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage)
    return "The Tovik that is already running did not answer: " + reply.errorMessage().toStdString();
  const QString failure = reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
  if (failure.isEmpty()) return std::nullopt;
  return failure.toStdString();
}

std::optional<std::string> SingleInstance::reopenRunning() const { return call(QStringLiteral("Reopen"), {}, -1); }

std::optional<std::string> SingleInstance::connectRunning(const fs::path& project) const {
  return call(QStringLiteral("Connect"), {QString::fromStdString(project.string())}, commandTimeoutMs);
}

std::optional<std::string> SingleInstance::disconnectRunning() const {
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
