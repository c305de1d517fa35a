#include "ShelfStore.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>

ShelfStore& ShelfStore::shared() {
  static auto* store = new ShelfStore();
  return *store;
}

QString ShelfStore::folder() {
  // The app's data folder is fixed under the home folder, never moved by
  // XDG_DATA_HOME, so that every part of Tovik finds the same one.
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = QString::fromLocal8Bit(pw->pw_dir);
  }
  return QDir(home).filePath(QStringLiteral(".local/share/Tovik/inbox"));
}
