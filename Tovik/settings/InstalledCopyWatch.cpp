#include "InstalledCopyWatch.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <unistd.h>

#include <system_error>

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
  if (pid <= 0 || pid == ::getpid() || uid != ::getuid()) return false;
  return isInInstallPlace(processExecutable(pid), home);
}

bool InstalledCopyWatch::isInInstallPlace(const fs::path& exe, const fs::path& home) {
  std::error_code error;
  const fs::path place = fs::weakly_canonical(home / ".local/opt", error);
  if (error || exe.empty()) return false;
  return exe.string().starts_with(place.string() + "/");
}

void InstalledCopyWatch::ownerChanged(const QString& owner) {
  if (owner.isEmpty() || !bus_.interface()) return;
  const auto pid = bus_.interface()->servicePid(owner);
  const auto uid = bus_.interface()->serviceUid(owner);
  if (!pid.isValid() || !uid.isValid()) return;
  if (isInstalledCopy(static_cast<pid_t>(pid.value()), static_cast<uid_t>(uid.value()), home_)) giveWay_();
}
