/*
 * Drives the next-meeting page by setting the calendar's next meeting by hand and then asking the
 * page for its layout, controls, tool tip, next redraw and picture. The harness joins the parts:
 * the page reads the calendar and a fixed wall clock, and links it opens end up in a list instead
 * of a browser. Two times are in play: the wall clock, against which meetings start, and the plain
 * seconds passed to presses, redraws and renders, which begin at 100. A meeting has to be set
 * before the layout can be used, since without one there is none.
 */
#include "UpNextView.h"

#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "RecordingCalendar.h"

namespace {
const QUrl zoom(QStringLiteral("https://zoom.us/j/123"));

// The page on its own calendar, whose links are only recorded, at a fixed
// wall clock.
struct UpNextHarness {
  UpNextHarness() {
    testApplication();
    page.setSize({500, 108});
  }
  // startsIn counts seconds from the fixed wall clock and may be negative. With 900 the meeting
  // runs from 15:15 to 15:45; with -3600 it ran from 14:00 to 14:30 and is already over.
  CalendarStore::Meeting meeting(double startsIn, std::optional<QString> location = std::nullopt,
                                 std::optional<QUrl> link = std::nullopt) const {
    CalendarStore::Meeting m;
    m.id = QStringLiteral("m|1");
    m.title = QStringLiteral("Design review");
    m.start = wall.addSecs(static_cast<qint64>(startsIn));
    m.end = m.start.addSecs(1800);
    m.location = std::move(location);
    m.joinURL = std::move(link);
    m.colorHex = QStringLiteral("#34C759");
    return m;
  }
  // Declaration order matters from here on: the calendar is built on the list of opened links, and
  // the page on the calendar and on a clock that reads wall, so each must exist before what uses
  // it.
  QDateTime wall{QDate(2026, 12, 16), QTime(15, 0, 0), Qt::LocalTime};
  std::vector<QUrl> opened;
  CalendarStore calendar{recordingOpens(opened)};
  // 100 is the moment of the page's making, from which its redraws are counted. The fixed locale
  // keeps times worded alike on machines with other settings.
  UpNextView page{calendar, [this] { return wall; }, 100, QLocale(QLocale::English, QLocale::UnitedStates)};
};
}  // namespace

TEST(UpNextView, PlaceIsHiddenOnlyWhenItRepeatsTheLink) {
  UpNextHarness h;
  struct Case {
    std::optional<QString> location;
    std::optional<QUrl> link;
    bool shown;
  };
  // The place is compared with the link's host, not the whole address, and without regard to case:
  // "Zoom.US meeting" contains zoom.us and is hidden, while an address on another host stays
  // visible beside the same link.
  const std::vector<Case> cases{
      {std::nullopt, zoom, false},
      {std::nullopt, std::nullopt, false},
      {"Room 4.12", std::nullopt, true},
      {"Room 4.12", zoom, true},
      {"https://zoom.us/j/123", zoom, false},
      {"Zoom.US meeting", zoom, false},
      {"https://meet.google.com/abc", zoom, true},
      // A link without a host compares as "~".
      {"Office ~3", QUrl("mailto:someone@example.org"), false},
      {"Office 3", QUrl("mailto:someone@example.org"), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UpNextView::showsPlace(h.meeting(900, c.location, c.link)), c.shown) << c.location.value_or("-").toStdString();
}

TEST(UpNextView, FollowsTheNextMeetingAndJoinOpensItsLink) {
  UpNextHarness h;
  int changes = 0;
  h.page.onChange = [&](const QRectF&) { ++changes; };
  // With no meeting there is nothing to lay out, nothing to press and no reason to wake up for a
  // redraw.
  EXPECT_FALSE(h.page.layout());
  EXPECT_FALSE(h.page.nextRedraw(100));
  EXPECT_TRUE(h.page.controls().empty());

  h.calendar.next.set(h.meeting(900, QStringLiteral("Room 4.12")));
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(h.page.layout());
  EXPECT_TRUE(h.page.layout()->place);
  EXPECT_TRUE(h.page.controls().empty()) << "no link, no button";

  // The place now contains the link's host, so the button appears and the place goes in the same
  // update.
  h.calendar.next.set(h.meeting(900, QStringLiteral("zoom.us/j/123"), zoom));
  const auto join = control(h.page, QAccessible::Button, "Join");
  ASSERT_TRUE(join);
  EXPECT_FALSE(h.page.layout()->place);
  // The small allowance absorbs floating-point rounding in the button's right edge.
  EXPECT_LE(join->rect.right(), 500 - UpNextView::trailingInset + 1e-9);
  EXPECT_LT(h.page.layout()->title.right(), join->rect.left());
  click(h.page, *join, 100);
  EXPECT_EQ(h.opened, std::vector<QUrl>{zoom});
  // A press that slides off the button opens nothing.
  ASSERT_TRUE(h.page.press(join->rect.center(), 101));
  // The press was taken by the button, but it is the position of the release that decides. The
  // list keeps the single link from the click before.
  h.page.release(QPointF(10, 10), 101);
  EXPECT_EQ(h.opened.size(), 1u);
  // The title answers to hovering with a tool tip but leaves presses to whatever lies behind the
  // page.
  EXPECT_FALSE(h.page.takesPress(h.page.layout()->title.center()));
}

TEST(UpNextView, RedrawsEveryThirtySecondsFromItsMaking) {
  UpNextHarness h;
  h.calendar.next.set(h.meeting(900));
  // Redraws fall on 100 + n × 30, whenever the question is asked: 129.9 still gives 130. Exactly
  // on a tick the answer is the following one, 160, so a redraw cannot ask for itself again at the
  // same instant.
  EXPECT_DOUBLE_EQ(*h.page.nextRedraw(100), 130);
  EXPECT_DOUBLE_EQ(*h.page.nextRedraw(129.9), 130);
  EXPECT_DOUBLE_EQ(*h.page.nextRedraw(130), 160);
}

TEST(UpNextView, TitlesAndPlacesAreShownAsPlainText) {
  UpNextHarness h;
  h.calendar.next.set([&] {
    auto m = h.meeting(900, QStringLiteral("<i>Room</i> & hall"));
    m.title = QStringLiteral("<b>Plan</b>");
    return m;
  }());
  // Qt treats tool tip text that looks like HTML as rich text, so calendar text has to be escaped
  // before it goes in. Otherwise the tags would vanish and style the tip.
  const QString tip = h.page.toolTipAt(h.page.layout()->title.center());
  EXPECT_TRUE(tip.contains("&lt;b&gt;Plan&lt;/b&gt;")) << tip.toStdString();
  EXPECT_TRUE(tip.contains("&lt;i&gt;Room&lt;/i&gt; &amp; hall")) << tip.toStdString();
  EXPECT_TRUE(h.page.toolTipAt(QPointF(5, 5)).isEmpty());
}

TEST(UpNextViewRender, PlaceLinkAndEnded) {
  struct Case {
    const char* name;
    double startsIn;
    std::optional<QString> location;
    std::optional<QUrl> link;
  };
  // Starts are in seconds: 4, 15 and 90 minutes ahead, and one an hour ago whose half hour has run
  // out.
  const std::vector<Case> cases{
      {"upnext-place-and-join", 240, QStringLiteral("Room 4.12, Hauptgebäude"), zoom},
      {"upnext-place-is-the-link", 900, QStringLiteral("https://zoom.us/j/123"), zoom},
      {"upnext-no-link", 5400, QStringLiteral("Café Central"), std::nullopt},
      {"upnext-ended", -3600, std::nullopt, zoom},
  };
  for (const Case& c : cases)
    for (double dpr : {1.0, 2.0}) {
      // A new harness for each picture keeps the meeting and page state of one case out of the
      // next.
      UpNextHarness h;
      h.calendar.next.set(h.meeting(c.startsIn, c.location, c.link));
      const QImage image = render(h.page, 100, dpr);
      saveShot(image, QStringLiteral("%1@%2x.png").arg(c.name).arg(dpr));
      // The inset is scaled to device pixels, so light to the left of the text column does not
      // count as a drawn meeting.
      EXPECT_TRUE(anyBright(image, QRect(QPoint(int(UpNextView::leadingInset * dpr), 0), image.size()))) << c.name;
    }
}
