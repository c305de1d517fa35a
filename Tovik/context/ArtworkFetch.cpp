#include "ArtworkFetch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include "BoundedGet.h"
#include "OffMainThread.h"
#include "RegularFile.h"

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

void fetchFile(const QString& path, Done done, ArtworkLimits limits) {
  runOffMain<std::optional<QImage>>(
      [path, limits] {
        // A pipe or device at the player's address must not hold a pool thread.
        const RegularFileRead file = readRegularFile(QFile::encodeName(path).toStdString(), limits.maxBytes);
        return file.ok() ? decode(QByteArray::fromStdString(file.bytes), limits) : std::nullopt;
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
