#include "WeatherRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "BoundedGet.h"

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
  BoundedGet::get(session, url, {deadline, maximumBytes},
                  [done = std::move(done)](QNetworkReply& reply, std::optional<QByteArray> body) {
                    if (!body || isTransportFailure(reply)) return done(std::nullopt);
                    done(std::move(body));
                  });
}
