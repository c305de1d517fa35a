#pragma once
// Finding the join link of a calendar event. Invitations come from anyone,
// so only web links count: a link in another scheme would open whatever
// local handler claims it.

#include <QString>
#include <QUrl>
#include <optional>

struct CalendarEvent;

namespace MeetingLinks {

// The hosts of the video-meeting services; a subdomain counts too.
inline constexpr const char* hosts[] = {"zoom.us",   "meet.google.com", "teams.microsoft.com", "teams.live.com",
                                        "webex.com", "whereby.com",     "around.co"};

// An http(s) link on one of the hosts or a subdomain of one.
bool isMeetingURL(const QUrl& url);
// The first meeting link in free text, written out or bare ("zoom.us/j/1").
std::optional<QUrl> firstMeetingURL(const QString& text);
// The event's URL when it is a meeting link, else the first meeting link in
// its location and notes, else its URL when that is a web link; else none.
std::optional<QUrl> meetingLink(const CalendarEvent& event);

}  // namespace MeetingLinks
