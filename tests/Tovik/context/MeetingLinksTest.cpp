/*
 * Pins down which addresses count as meeting links, with tables of inputs and expected results.
 * The three tests build on each other: judging one URL, finding the first meeting link in free
 * text, then choosing one link from a calendar event's URL, location and notes.
 */
#include <gtest/gtest.h>

#include "CalendarSource.h"
#include "MeetingLinks.h"

TEST(MeetingLinks, OnlyWebLinksOnAServiceHostOrItsSubdomains) {
  struct Case {
    const char* url;
    bool meeting;
  };
  // The host must equal a service's domain or end in a dot plus that domain: us02web.zoom.us
  // passes, while xzoom.us and zoom.us.evil.com do not. The scheme counts too, so zoommtg is
  // refused even with zoom.us as host.
  for (const Case& c : {Case{"https://zoom.us/j/123", true}, Case{"https://us02web.zoom.us/j/1", true},
                        Case{"https://ZOOM.US/j/1", true}, Case{"https://xzoom.us/j/1", false},
                        Case{"http://meet.google.com/abc-defg-hij", true}, Case{"https://teams.live.com/meet/9", true},
                        Case{"https://teams.microsoft.com/l/meetup-join/x", true}, Case{"https://acme.webex.com/m", true},
                        Case{"https://whereby.com/room", true}, Case{"https://around.co/r/x", true},
                        Case{"https://zoom.us.evil.com/j/1", false}, Case{"zoommtg://zoom.us/join?confno=1", false},
                        Case{"file:///etc/passwd", false}, Case{"https://example.com", false}}) {
    EXPECT_EQ(MeetingLinks::isMeetingURL(QUrl(c.url)), c.meeting) << c.url;
  }
}

TEST(MeetingLinks, FirstMeetingLinkInText) {
  struct Case {
    const char* text;
    const char* found;  // empty: none
  };
  for (const Case& c : {
           // The docs link comes first but is no meeting, so the search goes on; the sentence's
           // full stop is cut from the result and the query stays.
           Case{"Agenda https://docs.example.com/a then https://zoom.us/j/42?pwd=x.", "https://zoom.us/j/42?pwd=x"},
           Case{"Join at meet.google.com/abc-defg-hij please", "http://meet.google.com/abc-defg-hij"},
           Case{"(https://acme.webex.com/meet/bob)", "https://acme.webex.com/meet/bob"},
           Case{"app: zoommtg://zoom.us/join?confno=1", ""}, Case{"mail bob@zoom.us", ""},
           Case{"no links here", ""}, Case{"", ""}}) {
    const auto url = MeetingLinks::firstMeetingURL(QString::fromUtf8(c.text));
    // No link becomes a null QString, which compares equal to the empty expected text.
    EXPECT_EQ(url ? url->toString() : QString(), QString::fromUtf8(c.found)) << c.text;
  }
}

TEST(MeetingLinks, EventLinkChoiceRefusesLocalHandlers) {
  struct Case {
    const char* url;
    const char* location;
    const char* notes;
    const char* join;  // empty: none
  };
  for (const Case& c : {
           // A meeting link in the notes beats an ordinary web page in the URL field; without a
           // meeting link that page is still returned, as in the Room 4 row.
           Case{"https://docs.example.com/agenda", "", "Dial in: https://zoom.us/j/9", "https://zoom.us/j/9"},
           Case{"zoommtg://zoom.us/join?confno=9", "", "or https://zoom.us/j/9", "https://zoom.us/j/9"},
           Case{"https://zoom.us/j/1", "https://meet.google.com/x", "", "https://zoom.us/j/1"},
           Case{"", "Room 4 meet.google.com/abc", "", "http://meet.google.com/abc"},
           Case{"https://docs.example.com/agenda", "Room 4", "", "https://docs.example.com/agenda"},
           Case{"file:///etc/passwd", "", "", ""}, Case{"zoommtg://zoom.us/join?confno=9", "", "", ""},
           Case{"/usr/bin/xterm", "", "", ""}, Case{"", "", "", ""}}) {
    CalendarEvent event;
    event.url = c.url;
    event.location = c.location;
    event.notes = c.notes;
    const auto url = MeetingLinks::meetingLink(event);
    EXPECT_EQ(url ? url->toString() : QString(), QString::fromUtf8(c.join)) << c.url << " " << c.notes;
  }
}
