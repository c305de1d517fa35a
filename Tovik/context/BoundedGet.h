#pragma once
// One GET that a stalled or runaway server cannot stretch: the whole
// exchange has a deadline (not just a limit on silence, which a server
// dripping a byte now and then never trips), and the body is counted as it
// arrives and cut once it grows past its cap. The network layer reads only a
// little ahead of us, so memory stays near the cap whatever the server sends.

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace BoundedGet {

struct Limits {
  int deadlineMs;
  qint64 maxBytes;
};

// `reply` is the finished reply (for its status and error; deleted after the
// call); `body` is none when the deadline passed, the body grew past the cap
// or the request was aborted. Called once, on the main thread.
using Done = std::function<void(QNetworkReply& reply, std::optional<QByteArray> body)>;

// The reply is returned so that the caller can abort it; `done` still runs.
QNetworkReply* get(QNetworkAccessManager& session, const QUrl& url, Limits limits, Done done);

}  // namespace BoundedGet
