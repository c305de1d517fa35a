#include "ShelfFileStorage.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "Leftovers.h"

namespace {

using Result = ShelfFileStorage::Result;

constexpr const char* stagedName = "file";
constexpr size_t copyChunk = size_t{1} << 20;

Result failed(ShelfSaveError::Kind kind, const QString& text) { return {std::nullopt, ShelfSaveError{kind, text}}; }

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A failure of the dropped file itself: it names the file.
Result sourceError(int error, const QByteArray& path) {
  using Failure = ShelfFileStorage::Failure;
  if (error == EACCES || error == EPERM) return failed(ShelfSaveError::Kind::unreadable, Failure::unreadable);
  return failed(ShelfSaveError::Kind::system, QStringLiteral("%1 (%2)").arg(reason(error), QFile::decodeName(path)));
}

// Only regular files are copied; anything else is refused by what it is.
std::optional<Result> refusedKind(mode_t mode) {
  using Kind = ShelfSaveError::Kind;
  using Failure = ShelfFileStorage::Failure;
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return failed(Kind::folder, Failure::folder);
  if (S_ISFIFO(mode)) return failed(Kind::pipe, Failure::pipe);
  if (S_ISSOCK(mode)) return failed(Kind::socket, Failure::socket);
  if (S_ISCHR(mode) || S_ISBLK(mode)) return failed(Kind::device, Failure::device);
  return failed(Kind::otherKind, Failure::otherKind);
}

// The dropped item could not be looked at: a link whose target is gone says so.
Result missingSource(int error, const QByteArray& path) {
  struct stat link{};
  if (error == ENOENT && ::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode))
    return failed(ShelfSaveError::Kind::brokenLink, ShelfFileStorage::Failure::brokenLink);
  return sourceError(error, path);
}

// A failure of the shelf (full, read-only, gone): it names the shelf.
Result shelfError(int error, const QString& directory) {
  return failed(ShelfSaveError::Kind::system, ShelfFileStorage::Failure::shelfRefused.arg(reason(error), directory));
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

// The staging folder, claimed for this save; on every way out the staged
// file and the folder go, while the folder is still held.
struct StagingFolder {
  int shelf = -1;
  std::string name;
  UniqueFd fd;
  ~StagingFolder() {
    if (!fd.valid()) return;
    ::unlinkat(fd.get(), stagedName, 0);
    ::unlinkat(shelf, name.c_str(), AT_REMOVEDIR);
  }
};

struct CopyFailure {
  int error = 0;
  bool shelf = false;  // writing the copy failed, not reading the source
};

CopyFailure readFailure(int error) { return {error, false}; }
CopyFailure writeFailure(int error) { return {error, true}; }

// Copies bytes [from, to) of `in` to the same place of `out`, stopping early
// where the source ends.
CopyFailure copyRange(int in, int out, off_t from, off_t to, char* buffer) {
  while (from < to) {
    const size_t want = static_cast<size_t>(std::min<off_t>(to - from, static_cast<off_t>(copyChunk)));
    const ssize_t n = ::pread(in, buffer, want, from);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return readFailure(errno);
    if (n == 0) break;  // the source got shorter meanwhile
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(out, buffer + done, static_cast<size_t>(n - done), from + done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return writeFailure(errno);
      done += w;
    }
    from += n;
  }
  return {};
}

// Copies the data of the source and leaves its holes as holes: only the
// ranges the file system reports as data are written, the size is set at
// the end. A file system that cannot tell holes is copied whole.
CopyFailure copyData(int in, int out, off_t size) {
  const std::unique_ptr<char[]> buffer(new char[copyChunk]);
  for (off_t offset = 0; offset < size;) {
    off_t data = ::lseek(in, offset, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    off_t hole = size;
    if (data < 0) {
      if (errno != EINVAL && errno != EOPNOTSUPP) return readFailure(errno);
      data = offset;
    } else {
      hole = ::lseek(in, data, SEEK_HOLE);
      if (hole < 0) hole = size;
    }
    if (CopyFailure f = copyRange(in, out, data, std::min(hole, size), buffer.get()); f.error) return f;
    offset = hole;
  }
  if (::ftruncate(out, size) != 0) return writeFailure(errno);
  return {};
}

// Copies the source into the staging folder as "file", with its bytes,
// holes, permission bits (less set-ID and sticky) and modification time.
// The source is opened without blocking and must still be a regular file
// once open, so a file swapped for a FIFO or device after the check cannot
// block us.
CopyFailure copyFile(const QByteArray& from, int staging) {
  const UniqueFd in(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return readFailure(errno);
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return readFailure(errno);
  if (!S_ISREG(st.st_mode)) return readFailure(EINVAL);
  UniqueFd out(::openat(staging, stagedName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) return writeFailure(errno);
  if (CopyFailure f = copyData(in.get(), out.get(), st.st_size); f.error) return f;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::fchmod(out.get(), st.st_mode & 0777) != 0 || ::futimens(out.get(), times) != 0) return writeFailure(errno);
  if (out.close() != 0) return writeFailure(errno);
  return {};
}

// A rename that fails with EEXIST instead of replacing; file systems that
// refuse the flag get link + unlink, which is just as exclusive.
int renameExclusive(int fromFolder, const char* from, int toFolder, const char* to) {
  if (::syscall(SYS_renameat2, fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(fromFolder, from, toFolder, to, 0) != 0) return errno;
  ::unlinkat(fromFolder, from, 0);
  return 0;
}

// The first `room` bytes of `text`, not ending inside a UTF-8 character.
QByteArray cutAt(const QByteArray& text, qsizetype room) {
  if (text.size() <= room) return text;
  qsizetype cut = room;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.left(cut > 0 ? cut : room);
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
  const QByteArray numbered = number > 1 ? ' ' + QByteArray::number(number) : QByteArray();
  const QByteArray ext = extension(name);
  QByteArray base = ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
  QByteArray tail = numbered + (ext.isEmpty() ? QByteArray() : '.' + ext);
  if (tail.size() >= longestName) {
    // An extension too long to keep a stem before it counts as part of it.
    base = name;
    tail = numbered;
  }
  return cutAt(base, longestName - tail.size()) + tail;
}

ShelfFileStorage::OpenedFolder ShelfFileStorage::openFolder(const QString& directory, bool create) {
  OpenedFolder opened;
  const QByteArray path = QFile::encodeName(directory);
  if (create) {
    const int slash = path.lastIndexOf('/');
    if ((slash > 0 && !makeFolders(path.left(slash))) || (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)) {
      opened.error = errno;
      return opened;
    }
  }
  opened.fd = UniqueFd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st{};
  if (!opened.fd.valid()) {
    opened.error = errno;
    opened.foreign = errno == ELOOP || errno == ENOTDIR;
  } else if (::fstat(opened.fd.get(), &st) != 0 || st.st_uid != ::geteuid()) {
    opened.error = EPERM;
    opened.foreign = true;
    opened.fd = UniqueFd();
  }
  return opened;
}

bool ShelfFileStorage::isStagingName(std::string_view name) {
  static const std::string prefix = stagingPrefix.toStdString();
  return Leftovers::hasPattern(name, prefix, 36, Leftovers::isUpperUUIDCharacter);
}

void ShelfFileStorage::removeLeftovers(const QString& directory) {
  const OpenedFolder folder = openFolder(directory, false);
  if (folder.fd.valid()) Leftovers::removeStale(folder.fd.get(), Leftovers::Kind::folder, isStagingName);
}

ShelfFileStorage::Result ShelfFileStorage::save(const QUrl& dropped, const std::function<bool()>& cancelled) const {
  const auto isCancelled = [&] { return cancelled && cancelled(); };
  if (isCancelled()) return cancelledResult();
  if (!dropped.isLocalFile()) return failed(ShelfSaveError::Kind::notLocal, Failure::notLocal);
  const QByteArray source = pathBytes(dropped);
  struct stat st{};
  if (::stat(source.constData(), &st) != 0) return missingSource(errno, source);
  if (auto refused = refusedKind(st.st_mode)) return *refused;

  const OpenedFolder shelf = openFolder(directory, true);
  if (shelf.foreign) return failed(ShelfSaveError::Kind::system, Failure::notOwnFolder.arg(directory));
  if (!shelf.fd.valid()) return shelfError(shelf.error, directory);
  StagingFolder staging;
  staging.shelf = shelf.fd.get();
  staging.fd = Leftovers::makeFolder(
      shelf.fd.get(),
      [] { return (stagingPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()).toStdString(); },
      &staging.name);
  if (!staging.fd.valid()) return shelfError(errno, directory);
  if (const CopyFailure f = copyFile(source, staging.fd.get()); f.error)
    return f.shelf ? shelfError(f.error, directory) : sourceError(f.error, source);
  if (isCancelled()) return cancelledResult();

  const QByteArray name = source.mid(source.lastIndexOf('/') + 1);
  for (int number = name == hiddenIndexName.toUtf8() ? 2 : 1;; ++number) {
    const QByteArray candidate = candidateName(name, number);
    const int error = renameExclusive(staging.fd.get(), stagedName, shelf.fd.get(), candidate.constData());
    if (error == 0) return {urlFromBytes(QFile::encodeName(directory) + '/' + candidate), std::nullopt};
    if (error != EEXIST) return shelfError(error, directory);
    if (isCancelled()) return cancelledResult();
  }
}
