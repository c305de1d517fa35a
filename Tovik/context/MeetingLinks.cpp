/*
 * Chooses the link to open for a calendar event. Candidates come from the event's own URL or are
 * cut out of its texts by one pattern, and each is judged by scheme and host. Whatever
 * meetingLink() returns has passed isWeb().
 */
#include "MeetingLinks.h"

#include <QRegularExpression>

#include "CalendarSource.h"

namespace MeetingLinks {
namespace {

bool isWeb(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A link with any scheme (so that "zoommtg://zoom.us/…" is taken whole and
// then refused), or a bare host with an optional path.
const QRegularExpression& linkPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"(\b[a-z][a-z0-9+.\-]*://[^\s<>"']+|(?<![\w@.\-/])(?:[a-z0-9\-]+\.)+[a-z]{2,}(?:/[^\s<>"']*)?)"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

QUrl linkFromMatch(QString text) {
  while (!text.isEmpty() && QStringLiteral(".,;:!?)]}").contains(text.back())) text.chop(1);
  if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("http://"));
  return QUrl(text, QUrl::StrictMode);
}

}  // namespace

bool isMeetingURL(const QUrl& url) {
  if (!isWeb(url)) return false;
  const QString host = url.host().toLower();
  for (const char* service : hosts) {
    const QLatin1String name(service);
    // The dot is required, so "us02web.zoom.us" matches and "notzoom.us" does not.
    if (host == name || host.endsWith(QLatin1Char('.') + name)) return true;
  }
  return false;
}

std::optional<QUrl> firstMeetingURL(const QString& text) {
  auto it = linkPattern().globalMatch(text);
  while (it.hasNext()) {
    const QUrl url = linkFromMatch(it.next().captured());
    if (isMeetingURL(url)) return url;
  }
  return std::nullopt;
}

std::optional<QUrl> meetingLink(const CalendarEvent& event) {
  const QUrl own(event.url.trimmed(), QUrl::StrictMode);
  if (isMeetingURL(own)) return own;
  QStringList texts;
  for (const QString& t : {event.location, event.notes})
    if (!t.isEmpty()) texts << t;
  // The space keeps a link that ends the location from running into the notes.
  if (auto found = firstMeetingURL(texts.join(QLatin1Char(' ')))) return found;
  if (isWeb(own)) return own;
  return std::nullopt;
}

}  // namespace MeetingLinks
