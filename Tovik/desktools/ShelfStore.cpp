#include "ShelfStore.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <vector>

#include "ShelfFileStorage.h"

namespace {

struct Entry {
  QByteArray path;
  timespec modified{};  // zero when it could not be read: sorts last
};

bool newer(const Entry& a, const Entry& b) {
  if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
  return a.modified.tv_nsec > b.modified.tv_nsec;
}

// Every entry except folders and the hidden index file; each date read once,
// so the sort compares values that cannot change under it.
std::vector<Entry> listFolder(const QByteArray& folder) {
  std::vector<Entry> entries;
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return entries;
  const QByteArray hiddenIndex = ShelfFileStorage::hiddenIndexName.toUtf8();
  while (const dirent* d = ::readdir(dir)) {
    const QByteArray name(d->d_name);
    if (name == "." || name == ".." || name == hiddenIndex) continue;
    Entry e{folder + '/' + name};
    struct stat st{};
    if (::lstat(e.path.constData(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      e.modified = st.st_mtim;
    }
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  return entries;
}

}  // namespace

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

ShelfStore::ShelfStore(QString folder) : folder_(std::move(folder)) { reload(); }

void ShelfStore::reload() {
  std::vector<Entry> entries = listFolder(QFile::encodeName(folder_));
  std::stable_sort(entries.begin(), entries.end(), newer);
  QList<QUrl> urls;
  urls.reserve(static_cast<qsizetype>(entries.size()));
  for (const Entry& e : entries) urls.push_back(ShelfFileStorage::urlFromBytes(e.path));
  files.set(urls);
}

void ShelfStore::remove(const QUrl& url) {
  if (url.isLocalFile()) ::unlink(ShelfFileStorage::pathBytes(url).constData());
  reload();
}

void ShelfStore::removeAll() {
  for (const QUrl& url : files()) ::unlink(ShelfFileStorage::pathBytes(url).constData());
  reload();
}
