#include "ArtworkFetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include "BoundedGet.h"
#include "OffMainThread.h"

namespace {
using Done = std::function<void(std::optional<QImage>)>;

std::optional<QImage> decode(const QByteArray& bytes, const ArtworkLimits& limits) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(limits.decodeLimitMb);
  const QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (image.width() > limits.maxSide || image.height() > limits.maxSide)
    return image.scaled(limits.maxSide, limits.maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

void deliver(Done done, std::optional<QImage> image) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [done = std::move(done), image = std::move(image)] { done(image); },
      Qt::QueuedConnection);
}

// Opened without following the path's last link and without blocking, so a
// pipe that nobody writes cannot stall the reader; only a regular file is read.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<QByteArray> result;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
      if (n <= 0) break;
      got += n;
    }
    if (got == bytes.size()) result = std::move(bytes);
  }
  ::close(fd);
  return result;
}

void fetchFile(const QString& path, Done done, ArtworkLimits limits) {
  runOffMain<std::optional<QImage>>(
      [path, limits] {
        const auto bytes = readRegularFile(path, limits.maxBytes);
        return bytes ? decode(*bytes, limits) : std::nullopt;
      },
      std::move(done));
}

QNetworkAccessManager& network() {
  // One per process, owned by the application so that it ends before Qt does.
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
  return *manager;
}

// The download still running, if any.
QPointer<QNetworkReply>& downloadInFlight() {
  static QPointer<QNetworkReply> reply;
  return reply;
}

void fetchWeb(const QUrl& url, Done done, ArtworkLimits limits) {
  downloadInFlight() = BoundedGet::get(
      network(), url, {limits.timeoutMs, limits.maxBytes},
      [done = std::move(done), limits](QNetworkReply& reply, std::optional<QByteArray> bytes) mutable {
        // Never at once: an abort by the next address lands here inside that call.
        if (!bytes || reply.error() != QNetworkReply::NoError) return deliver(std::move(done), std::nullopt);
        runOffMain<std::optional<QImage>>(
            [bytes = std::move(*bytes), limits] { return decode(bytes, limits); }, std::move(done));
      });
}
}  // namespace

void fetchArtwork(const QUrl& url, Done done) { fetchArtwork(url, std::move(done), ArtworkLimits{}); }

void fetchArtwork(const QUrl& url, Done done, const ArtworkLimits& limits) {
  // The address a player announced last is the only one wanted: a new one
  // aborts the download still running, so a storm of addresses holds one
  // connection and one body at a time.
  if (QNetworkReply* previous = downloadInFlight()) previous->abort();
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return fetchWeb(url, std::move(done), limits);
  if (scheme == QLatin1String("file") && url.isLocalFile()) return fetchFile(url.toLocalFile(), std::move(done), limits);
  deliver(std::move(done), std::nullopt);
}
