#pragma once
// One GET of the weather service, bounded in time and size: a reply that is
// not complete 20 seconds after the request or grows past 1 MiB counts as a
// transport failure, so a stalled, dripping or runaway server cannot hold
// the weather or fill memory. The HTTP status itself is not judged: the body's content decides.

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace WeatherRequest {

inline constexpr int deadlineMilliseconds = 20'000;
inline constexpr qint64 maximumBytes = 1 << 20;

// The body, or none on a transport failure. Called once, on the main
// thread.
using Done = std::function<void(std::optional<QByteArray>)>;
using Get = std::function<void(const QUrl&, Done)>;

void get(QNetworkAccessManager& session, const QUrl& url, Done done, int deadline = deadlineMilliseconds);

}  // namespace WeatherRequest
