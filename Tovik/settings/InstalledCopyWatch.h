#pragma once
// The running Tovik owns the session bus name "com.fennowick.Tovik"; the
// copy in ~/.local/opt may take it from a copy running elsewhere. That stray
// copy watches the name and gives way (quits through the normal path) once
// its new owner is another process of this user running from ~/.local/opt;
// a name taken by anyone else changes nothing.

#include <QDBusConnection>
#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/types.h>

class QDBusServiceWatcher;

class InstalledCopyWatch : public QObject {
 public:
  InstalledCopyWatch(QDBusConnection bus, std::filesystem::path home, std::function<void()> giveWay);

  static constexpr const char* busName = "com.fennowick.Tovik";
  // Whether the process `pid` of user `uid` is the installed copy of this user.
  static bool isInstalledCopy(pid_t pid, uid_t uid, const std::filesystem::path& home);
  // Whether the executable `exe` lies under ~/.local/opt of `home`.
  static bool isInInstallPlace(const std::filesystem::path& exe, const std::filesystem::path& home);

  struct Owner {
    pid_t pid = 0;
    uid_t uid = 0;
  };
  // Asks the bus, without waiting for it, which process of which user owns
  // `name`; `known` gets nothing when no one does or the bus cannot tell.
  // Runs on `context`'s thread.
  static void askOwner(QDBusConnection bus, QObject* context, const QString& name,
                       std::function<void(std::optional<Owner>)> known);

 private:
  void ownerChanged(const QString& owner);

  QDBusConnection bus_;
  std::filesystem::path home_;
  std::function<void()> giveWay_;
  QDBusServiceWatcher* watcher_;
};
