/*
 * Builds the update's GET requests and decides at each redirect whether the reply goes on or is
 * aborted.
 */
#include "UpdateRequest.h"

#include <QNetworkRequest>

#include "UpdateFeed.h"

namespace UpdateRequest {

QByteArray userAgent(const QString& version) { return "Tovik/" + version.toUtf8(); }

QNetworkReply* get(QNetworkAccessManager& session, const QUrl& url, const QString& version) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, userAgent(version));
  // With this policy Qt holds each redirect until redirectAllowed is emitted, so the handler below
  // sees the target before it is contacted.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  QNetworkReply* reply = session.get(request);
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
    if (UpdateFeed::isAllowedLink(target))
      emit reply->redirectAllowed();
    else
      reply->abort();
  });
  return reply;
}

}  // namespace UpdateRequest
