#include "ShelfStore.h"

#include <dirent.h>
#include <fcntl.h>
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
  QByteArray name;
  timespec modified{};  // zero when it could not be read: sorts last
};

bool newer(const Entry& a, const Entry& b) {
  if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
  return a.modified.tv_nsec > b.modified.tv_nsec;
}

// Every entry of the open folder except folders and the hidden index file;
// each date read once, so the sort compares values that cannot change under
// it.
std::vector<Entry> listFolder(int folder) {
  std::vector<Entry> entries;
  const int copy = ::dup(folder);
  DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
  if (!dir) {
    if (copy >= 0) ::close(copy);
    return entries;
  }
  const QByteArray hiddenIndex = ShelfFileStorage::hiddenIndexName.toUtf8();
  while (const dirent* d = ::readdir(dir)) {
    const QByteArray name(d->d_name);
    if (name == "." || name == ".." || name == hiddenIndex) continue;
    Entry e{name};
    struct stat st{};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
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

ShelfStore::ShelfStore(QString folder) : folder_(std::move(folder)) {
  ShelfFileStorage::removeLeftovers(folder_);
  reload();
}

void ShelfStore::reload() {
  // A folder that is a link, or someone else's, lists as an empty shelf.
  const ShelfFileStorage::OpenedFolder opened = ShelfFileStorage::openFolder(folder_, false);
  std::vector<Entry> entries;
  if (opened.fd.valid()) entries = listFolder(opened.fd.get());
  std::stable_sort(entries.begin(), entries.end(), newer);
  QList<QUrl> urls;
  urls.reserve(static_cast<qsizetype>(entries.size()));
  const QByteArray base = QFile::encodeName(folder_) + '/';
  for (const Entry& e : entries) urls.push_back(ShelfFileStorage::urlFromBytes(base + e.name));
  files.set(urls);
}

void ShelfStore::unlinkEach(const QList<QUrl>& urls) const {
  // Only entries directly in the real shelf folder, through that folder.
  const ShelfFileStorage::OpenedFolder opened = ShelfFileStorage::openFolder(folder_, false);
  if (!opened.fd.valid()) return;
  const QByteArray base = QFile::encodeName(folder_) + '/';
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QByteArray path = ShelfFileStorage::pathBytes(url);
    const QByteArray name = path.mid(base.size());
    if (!path.startsWith(base) || name.isEmpty() || name.contains('/')) continue;
    ::unlinkat(opened.fd.get(), name.constData(), 0);
  }
}

void ShelfStore::remove(const QUrl& url) {
  unlinkEach({url});
  reload();
}

void ShelfStore::removeAll() {
  unlinkEach(files());
  reload();
}
