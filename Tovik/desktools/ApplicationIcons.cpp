/*
 * Finds an icon for a window class from the desktop entries on disk. load starts one background
 * thread that builds the class-to-icon-name table and publishes it in State under the mutex. icon,
 * on the main thread, looks names up there and keeps the resulting QIcons in cache_, which has no
 * lock of its own.
 */
#include "ApplicationIcons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <thread>

namespace {

struct Entry {
  QString icon, wmClass, name;
};

// Only the main group counts, because action groups carry their own Name and Icon. Keys must match
// exactly, so Name[de] is passed over. An unreadable file gives an empty Entry, which readEntries
// skips for its missing icon.
Entry parse(const QString& path) {
  Entry e;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return e;
  QTextStream in(&file);
  bool inMain = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(u'[')) {
      inMain = line == u"[Desktop Entry]";
      continue;
    }
    if (!inMain) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (key == u"Icon") e.icon = value;
    else if (key == u"StartupWMClass") e.wmClass = value;
    else if (key == u"Name") e.name = value;
  }
  return e;
}

}  // namespace

ApplicationIcons& ApplicationIcons::shared() {
  static auto* icons = new ApplicationIcons([] {
    QStringList folders;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
      folders << QDir(dir).filePath(QStringLiteral("applications"));
    return folders;
  }());
  return *icons;
}

ApplicationIcons::ApplicationIcons(QStringList folders) : folders_(std::move(folders)) {}

// The first folder wins, as for every XDG lookup; StartupWMClass beats a
// name or file name that happens to match.
QHash<QString, QString> ApplicationIcons::readEntries(const QStringList& folders) {
  QHash<QString, QString> byClass, byName;
  for (const QString& folder : folders) {
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files);
    for (const QFileInfo& info : files) {
      const Entry e = parse(info.filePath());
      if (e.icon.isEmpty()) continue;
      if (!e.wmClass.isEmpty()) byClass.insert(e.wmClass.toLower(), e.icon);
      for (const QString& name : {e.name, info.completeBaseName()})
        if (!name.isEmpty() && !byName.contains(name.toLower())) byName.insert(name.toLower(), e.icon);
    }
  }
  // Names are merged after every folder is read, so a StartupWMClass from any folder beats a
  // matching name.
  for (auto it = byName.cbegin(); it != byName.cend(); ++it)
    if (!byClass.contains(it.key())) byClass.insert(it.key(), it.value());
  return byClass;
}

void ApplicationIcons::load(std::function<void()> loaded) {
  {
    std::lock_guard lock(state_->mutex);
    // A later call returns here and its callback is dropped.
    if (state_->started) return;
    state_->started = true;
  }
  // The thread holds copies and a share of State, not this, so it may outlive the object.
  std::thread([state = state_, folders = folders_, loaded = std::move(loaded)] {
    // Read without the lock, so that icon() need not wait for the disk.
    QHash<QString, QString> icons = readEntries(folders);
    {
      std::lock_guard lock(state->mutex);
      state->icons = std::move(icons);
      state->loaded = true;
    }
    if (loaded && QCoreApplication::instance())
      QMetaObject::invokeMethod(QCoreApplication::instance(), loaded, Qt::QueuedConnection);
  }).detach();
}

bool ApplicationIcons::isLoaded() const {
  std::lock_guard lock(state_->mutex);
  return state_->loaded;
}

QIcon ApplicationIcons::icon(const QString& windowClass) {
  const QString key = windowClass.toLower();
  if (auto it = cache_.constFind(key); it != cache_.cend()) return *it;
  QString name;
  {
    std::lock_guard lock(state_->mutex);
    // Returns before the cache is written; otherwise a lookup made too early would be remembered
    // as having no icon.
    if (!state_->loaded) return {};
    name = state_->icons.value(key);
  }
  QIcon icon;
  // Icon may be a full path, such as /opt/x/icon.png, or a theme name, such as text-editor.
  if (QFileInfo(name).isAbsolute()) icon = QIcon(name);
  else if (!name.isEmpty()) icon = QIcon::fromTheme(name);
  cache_.insert(key, icon);
  return icon;
}
