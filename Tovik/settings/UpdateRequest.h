#pragma once
// Every request of the self-update (feed, signature, archive) goes through
// here: it names Tovik and its version, and follows a redirect only to a link
// the update's link rule allows. Qt's own redirect policies would let a
// loopback http feed be sent on to any plain http host.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace UpdateRequest {

// "Tovik/" and the running marketing version.
QByteArray userAgent(const QString& version);

// Starts a GET of `url` on `session`. The reply belongs to the caller. A
// redirect to a refused link aborts the reply (OperationCanceledError).
QNetworkReply* get(QNetworkAccessManager& session, const QUrl& url, const QString& version);

}  // namespace UpdateRequest
