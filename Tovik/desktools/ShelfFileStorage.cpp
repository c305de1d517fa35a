#include "ShelfFileStorage.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QUuid>
#include <cerrno>
#include <cstring>

namespace {

using Result = ShelfFileStorage::Result;

Result failed(ShelfSaveError::Kind kind, const QString& text) { return {std::nullopt, ShelfSaveError{kind, text}}; }

Result systemError(int error, const QByteArray& path) {
  return failed(ShelfSaveError::Kind::system,
                QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error)), QString::fromLocal8Bit(path)));
}

Result cancelledResult() { return failed(ShelfSaveError::Kind::cancelled, ShelfFileStorage::Failure::cancelled); }

bool makeFolders(const QByteArray& path) {
  if (path.isEmpty()) return true;
  struct stat st{};
  if (::stat(path.constData(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;
    return S_ISDIR(st.st_mode);
  }
  const int slash = path.lastIndexOf('/');
  if (slash > 0 && !makeFolders(path.left(slash))) return false;
  return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// Removes the staging folder and what it holds; it holds at most "file".
struct StagingFolder {
  QByteArray path;
  ~StagingFolder() {
    if (path.isEmpty()) return;
    ::unlink((path + "/file").constData());
    ::rmdir(path.constData());
  }
};

// Copies the bytes and keeps the source's modification time. The source is
// opened without following links and must still be a regular file once open,
// so a file swapped for a FIFO or device after the check cannot block us.
int copyFile(const QByteArray& from, const QByteArray& to) {
  const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return errno;
  struct stat st{};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(in);
    return error;
  }
  const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && !error;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) error = errno;
      if (w > 0) done += w;
    }
    if (error) break;
  }
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (!error && ::futimens(out, times) != 0) error = errno;
  if (::close(out) != 0 && !error) error = errno;
  ::close(in);
  return error;
}

// A rename that fails with EEXIST instead of replacing; file systems that
// refuse the flag get link + unlink, which is just as exclusive.
int renameExclusive(const QByteArray& from, const QByteArray& to) {
  if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.constData(), to.constData()) != 0) return errno;
  ::unlink(from.constData());
  return 0;
}

}  // namespace

QByteArray ShelfFileStorage::pathBytes(const QUrl& url) {
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl ShelfFileStorage::urlFromBytes(const QByteArray& path) {
  return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
}

QByteArray ShelfFileStorage::extension(const QByteArray& name) {
  const int dot = name.lastIndexOf('.');
  return dot > 0 ? name.mid(dot + 1) : QByteArray();
}

QByteArray ShelfFileStorage::candidateName(const QByteArray& name, int number) {
  if (number <= 1) return name;
  const QByteArray ext = extension(name);
  const QByteArray base = ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
  QByteArray out = base + ' ' + QByteArray::number(number);
  if (!ext.isEmpty()) out += '.' + ext;
  return out;
}

ShelfFileStorage::Result ShelfFileStorage::save(const QUrl& dropped, const std::function<bool()>& cancelled) const {
  const auto isCancelled = [&] { return cancelled && cancelled(); };
  if (isCancelled()) return cancelledResult();
  if (!dropped.isLocalFile()) return failed(ShelfSaveError::Kind::notLocal, Failure::notLocal);
  const QByteArray source = pathBytes(dropped);
  struct stat st{};
  if (::stat(source.constData(), &st) != 0) return systemError(errno, source);
  if (!S_ISREG(st.st_mode)) return failed(ShelfSaveError::Kind::notFile, Failure::notFile);

  const QByteArray dir = QFile::encodeName(directory);
  if (!makeFolders(dir)) return systemError(errno, dir);
  StagingFolder staging{dir + '/' + QFile::encodeName(stagingPrefix) +
                        QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper()};
  if (::mkdir(staging.path.constData(), 0700) != 0) {
    const int error = errno;
    staging.path.clear();  // nothing of ours to remove
    return systemError(error, dir);
  }
  const QByteArray staged = staging.path + "/file";
  if (const int error = copyFile(source, staged)) return systemError(error, source);
  if (isCancelled()) return cancelledResult();

  QByteArray name = source.mid(source.lastIndexOf('/') + 1);
  for (int number = name == hiddenIndexName.toUtf8() ? 2 : 1;; ++number) {
    const QByteArray target = dir + '/' + candidateName(name, number);
    const int error = renameExclusive(staged, target);
    if (error == 0) return {urlFromBytes(target), std::nullopt};
    if (error != EEXIST) return systemError(error, dir);
    if (isCancelled()) return cancelledResult();
  }
}
