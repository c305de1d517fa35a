#include "WeatherRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace {

// No answer at all, or one broken on the way: what the network layer (1 to
// 99), a proxy (101 to 199) or a garbled reply reports. Content, protocol
// and server errors come with a body that the caller reads.
bool isTransportFailure(const QNetworkReply& reply) {
  const auto error = reply.error();
  if (error == QNetworkReply::NoError) return false;
  if (error == QNetworkReply::ProtocolFailure) return true;
  if (error < QNetworkReply::ContentAccessDenied) return true;
  return !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

}  // namespace

void WeatherRequest::get(QNetworkAccessManager& session, const QUrl& url, Done done, int deadline) {
  QNetworkRequest request(url);
  request.setTransferTimeout(deadline);
  QNetworkReply* reply = session.get(request);
  auto tooLarge = std::make_shared<bool>(false);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
    if (received > maximumBytes || total > maximumBytes) {
      *tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, tooLarge, done = std::move(done)] {
    reply->deleteLater();
    if (*tooLarge || isTransportFailure(*reply)) return done(std::nullopt);
    QByteArray body = reply->readAll();
    if (body.size() > maximumBytes) return done(std::nullopt);
    done(std::move(body));
  });
}
