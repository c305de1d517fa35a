/*
 * Streams the feed's archive into a file and returns its path only when size and SHA-256 match.
 * The download function owns the reply and the sink and blocks in receive, whose local event loop
 * hands arriving bytes to the sink; full chunks go on to the digest and the file. Nothing is
 * thrown inside the loop: the sink keeps the failure and download throws it afterwards. The last
 * partial chunk is flushed only after the loop, so the final size and digest checks have to follow
 * that flush.
 */
#include "UpdateDownload.h"

#include <fcntl.h>

#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

#include "AtomicFile.h"
#include "UniqueFd.h"
#include "UpdateCrypto.h"
#include "UpdateRequest.h"

namespace UpdateInstaller {

namespace {

// The archive file and what has gone into it: each chunk is counted against
// the expected size first, then hashed, then written.
class ArchiveSink {
 public:
  ArchiveSink(UniqueFd fd, std::int64_t expected, const std::function<void(double)>& progress)
      : fd_(std::move(fd)), expected_(expected), progress_(progress) {
    buffer_.reserve(downloadChunk);
  }

  // Takes what the reply has; a failure stops everything after it.
  void drain(QNetworkReply& reply) {
    while (!failure_ && reply.bytesAvailable() > 0) {
      // A partial chunk may remain from an earlier call and is filled up behind its end: with
      // 1,000 bytes held, 64,536 more are asked for. The buffer is then cut back to what really
      // came.
      auto room = downloadChunk - buffer_.size();
      auto offset = buffer_.size();
      buffer_.resize(downloadChunk);
      auto got = reply.read(buffer_.data() + offset, static_cast<qint64>(room));
      buffer_.resize(offset + static_cast<size_t>(std::max<qint64>(got, 0)));
      if (got <= 0) break;
      if (buffer_.size() == downloadChunk) flush();
    }
  }

  void flush() {
    if (failure_ || buffer_.empty()) return;
    count_ += static_cast<std::int64_t>(buffer_.size());
    // Counting comes before writing, so the chunk that crosses the expected size never reaches the
    // disk.
    if (count_ > expected_) return fail(Failure::size);
    digest_.add(buffer_.data(), buffer_.size());
    if (AtomicFile::writeAll(fd_.get(), std::string_view(buffer_.data(), buffer_.size())) != 0)
      return fail(Failure::download);
    buffer_.clear();
    report();
  }

  void fail(Failure failure) {
    // The first failure stays, so the abort that follows a wrong size is still reported as a wrong
    // size.
    if (!failure_) failure_ = failure;
  }
  std::optional<Failure> failure() const { return failure_; }
  std::int64_t count() const { return count_; }
  std::string hexDigest() { return digest_.hexDigest(); }

 private:
  void report() {
    // UpdateFeed::parse demands a size of at least 1, which keeps this division valid. With
    // 10,000,000 bytes expected, 65,536 give 0 and 131,072 give 1; starting from -1 lets the 0 be
    // reported once.
    auto percent = count_ * 100 / expected_;
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    if (progress_) progress_(static_cast<double>(count_) / static_cast<double>(expected_));
  }

  UniqueFd fd_;
  std::int64_t expected_;
  // Only a reference: the caller's function must outlive the sink.
  const std::function<void(double)>& progress_;
  std::vector<char> buffer_;
  std::int64_t count_ = 0;
  std::int64_t lastPercent_ = -1;
  UpdateCrypto::Sha256 digest_;
  std::optional<Failure> failure_;
};

// An HTTP answer other than 200 is a failed download whatever its body.
bool isRefusedStatus(const QNetworkReply& reply) {
  auto status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  return status.isValid() && status.toInt() != 200;
}

// Runs the reply to its end, feeding the sink as bytes arrive.
void receive(QNetworkReply& reply, ArchiveSink& sink) {
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &reply, [&] {
    // Recorded before the abort, because aborting ends the loop through the finished signal.
    sink.fail(Failure::download);
    reply.abort();
  });
  QObject::connect(&reply, &QNetworkReply::readyRead, &loop, [&] {
    if (isRefusedStatus(reply)) sink.fail(Failure::download);
    sink.drain(reply);
    if (sink.failure()) reply.abort();
  });
  QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  deadline.start(downloadDeadline);
  // A reply that has already finished will not emit finished again, and the loop would never quit.
  if (!reply.isFinished()) loop.exec();
}

}  // namespace

std::filesystem::path download(const UpdateFeed& feed, const std::filesystem::path& folder,
                               QNetworkAccessManager& session, const std::function<void(double)>& progress,
                               const QString& version) {
  auto archive = folder / ("Tovik-" + feed.version + ".zip");
  UniqueFd fd(::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) throw Error(Failure::download);
  ArchiveSink sink(std::move(fd), feed.zip.size, progress);

  std::unique_ptr<QNetworkReply> reply(UpdateRequest::get(session, feed.zip.url, version));
  // At most 262,144 bytes wait inside the reply, so a slow disk holds back the network instead of
  // filling memory.
  reply->setReadBufferSize(static_cast<qint64>(downloadChunk) * 4);
  receive(*reply, sink);
  if (auto failure = sink.failure()) throw Error(*failure);
  if (reply->error() != QNetworkReply::NoError || isRefusedStatus(*reply)) throw Error(Failure::download);
  // Bytes that were still in the reply when it finished are taken here, then the partial chunk is
  // written.
  sink.drain(*reply);
  sink.flush();
  if (auto failure = sink.failure()) throw Error(*failure);
  if (sink.count() != feed.zip.size) throw Error(Failure::size);
  if (sink.hexDigest() != feed.zip.sha256) throw Error(Failure::checksum);
  return archive;
}

}  // namespace UpdateInstaller
