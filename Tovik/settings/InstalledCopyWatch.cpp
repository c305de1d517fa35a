/*
 * Turns a change of the bus name's owner into a call of giveWay_. The watcher reports the new
 * owner, askOwner asks the bus for its process and user, and the check runs when the reply
 * arrives, so nothing blocks in between.
 */
#include "InstalledCopyWatch.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <unistd.h>

#include <system_error>

#include "BusDaemon.h"
#include "ProcessStatus.h"

namespace fs = std::filesystem;

InstalledCopyWatch::InstalledCopyWatch(QDBusConnection bus, fs::path home, std::function<void()> giveWay)
    : bus_(std::move(bus)),
      home_(std::move(home)),
      giveWay_(std::move(giveWay)),
      watcher_(new QDBusServiceWatcher(QString::fromLatin1(busName), bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this)) {
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) { ownerChanged(owner); });
}

bool InstalledCopyWatch::isInstalledCopy(pid_t pid, uid_t uid, const fs::path& home) {
  // This process is left out because its own taking of the name is an owner change too.
  if (pid <= 0 || pid == ::getpid() || uid != ::getuid()) return false;
  return isInInstallPlace(processExecutable(pid), home);
}

bool InstalledCopyWatch::isInInstallPlace(const fs::path& exe, const fs::path& home) {
  std::error_code error;
  // Resolves links in the home path, so a linked home still matches an executable path given in
  // resolved form.
  const fs::path place = fs::weakly_canonical(home / ".local/opt", error);
  if (error || exe.empty()) return false;
  // The added slash keeps ~/.local/optional/x from passing as inside ~/.local/opt.
  return exe.string().starts_with(place.string() + "/");
}

void InstalledCopyWatch::askOwner(QDBusConnection bus, QObject* context, const QString& name,
                                  std::function<void(std::optional<Owner>)> known) {
  BusDaemon::ask(bus, context, QStringLiteral("GetConnectionCredentials"), {name},
                 [known = std::move(known)](const QDBusMessage& reply) {
                   if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return known({});
                   const auto credentials = qdbus_cast<QVariantMap>(reply.arguments().front());
                   // Both entries must be there: a missing one would convert to 0, which as a user
                   // id means root.
                   if (!credentials.contains(QStringLiteral("ProcessID")) ||
                       !credentials.contains(QStringLiteral("UnixUserID")))
                     return known({});
                   known(Owner{static_cast<pid_t>(credentials.value(QStringLiteral("ProcessID")).toUInt()),
                               static_cast<uid_t>(credentials.value(QStringLiteral("UnixUserID")).toUInt())});
                 });
}

void InstalledCopyWatch::ownerChanged(const QString& owner) {
  // An empty owner means the name was released, so there is no one to give way to.
  if (owner.isEmpty()) return;
  // Asks about the new owner's unique name, not busName, so the answer concerns that connection
  // even if the name has moved on meanwhile.
  askOwner(bus_, this, owner, [this](std::optional<Owner> found) {
    if (found && isInstalledCopy(found->pid, found->uid, home_)) giveWay_();
  });
}
