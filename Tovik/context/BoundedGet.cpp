#include "BoundedGet.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {
// How far the network layer may read ahead of the body we keep.
constexpr qint64 readAhead = 64 * 1024;
}  // namespace

QNetworkReply* BoundedGet::get(QNetworkAccessManager& session, const QUrl& url, Limits limits, Done done) {
  QNetworkReply* reply = session.get(QNetworkRequest(url));
  reply->setReadBufferSize(readAhead);
  struct Progress {
    QByteArray body;
    bool cut = false;
  };
  auto progress = std::make_shared<Progress>();
  // Reads what has arrived; one byte past the cap is enough to know.
  const auto take = [reply, progress, limits] {
    progress->body += reply->read(limits.maxBytes + 1 - progress->body.size());
    if (progress->body.size() <= limits.maxBytes) return true;
    progress->cut = true;
    return false;
  };
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, reply, [reply, progress] {
    progress->cut = true;
    reply->abort();
  });
  deadline->start(limits.deadlineMs);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, take] {
    if (!take()) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, progress, take, done = std::move(done)] {
    reply->deleteLater();
    const bool whole = !progress->cut && take() && reply->error() != QNetworkReply::OperationCanceledError;
    std::optional<QByteArray> body;
    if (whole) body = std::move(progress->body);
    progress->body = QByteArray();  // the cut part is let go at once, not with the reply
    done(*reply, std::move(body));
  });
  return reply;
}
