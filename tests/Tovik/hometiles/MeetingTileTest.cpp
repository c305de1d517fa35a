/*
 * Tests the meeting tile from its text rules up to the drawn page. Wording, colour and the moment
 * of the next change are asked of MeetingText and MeetingWidget directly, with start times given
 * in seconds from the harness's fixed wall clock. Joining is tested through a whole grid, where a
 * press has to reach either the pill or the tile behind it. Layout is compared between titles of
 * different lengths, and a last test draws each state and saves its picture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MeetingText.h"
#include "MeetingWidget.h"
#include "PageStyle.h"
#include "RecordingCalendar.h"
#include "TileTestSupport.h"

namespace {
const QUrl zoom(QStringLiteral("https://zoom.us/j/123"));

// A grid whose calendar opens links into `opened`.
struct JoinHarness : TileHarness {
  JoinHarness() { state.homeTile1.set(HomeWidget::meeting); }
  // Takes the harness's sources but puts `linked` in the calendar's place, so a meeting has to be
  // set on `linked.next` to show here. The grid's clock reads this harness, which must therefore
  // outlive the grid.
  std::unique_ptr<HomeGridView> joinGrid() {
    HomeTile::Sources s = sources();
    auto g = std::make_unique<HomeGridView>(
        HomeTile::Sources{s.state, s.notifications, linked, s.player, s.battery, s.weather, s.locale},
        [this] { return wallClock; });
    g->setSize(pageSize);
    return g;
  }
  // Stays above `linked`, whose initializer uses it: members are built in the order they are
  // declared.
  std::vector<QUrl> opened;
  CalendarStore linked{recordingOpens(opened)};
};

}  // namespace

TEST(MeetingTile, HeadlineWithoutAMeeting) {
  struct Case {
    bool authorized, enabled;
    const char* headline;
  };
  // Missing access matters only while the calendar is enabled; switched off, the tile reads the
  // same with or without access.
  for (const Case& c : {Case{true, true, "No more meetings today"}, Case{true, false, "No more meetings today"},
                        Case{false, true, "Calendar access needed"}, Case{false, false, "No more meetings today"}})
    EXPECT_EQ(MeetingWidget::headline(c.authorized, c.enabled), c.headline) << c.authorized << c.enabled;
}

TEST(MeetingTile, WhenLineIsCapitalisedAndAmberFromTenMinutesBefore) {
  TileHarness h;
  struct Case {
    double startsIn;
    const char* text;
    bool soon;
  };
  // Minutes are rounded up: 599 s is 9.98 minutes and reads 10, 4000 s is 66.7 and reads 1 h 07.
  // Amber begins strictly below 600 s and stays on through "Now" and "Ended".
  for (const Case& c : {Case{599, "In 10 min", true}, Case{600, "In 10 min", false}, Case{-180, "Now", true},
                        Case{-3600, "Ended", true}, Case{4000, "In 1 h 07", false}}) {
    const MeetingText::When when = MeetingText::when(h.meetingIn(c.startsIn), h.wallClock, h.locale);
    EXPECT_EQ(when.text, c.text) << c.startsIn;
    EXPECT_EQ(when.soon, c.soon) << c.startsIn;
    EXPECT_EQ(MeetingText::whenColor(when.soon), c.soon ? QColor("#F7B32B") : QColor("#8E939C")) << c.startsIn;
  }
  // Four hours after the harness's 15:00 the text gives a time of day instead of a countdown. What
  // follows the time is left open.
  EXPECT_TRUE(MeetingText::when(h.meetingIn(4 * 3600), h.wallClock, h.locale).text.startsWith("At 7:00"));
  EXPECT_EQ(MeetingText::capitalized(QString()), QString());
  EXPECT_EQ(MeetingText::timeRange(h.meetingIn(0), QLocale(QLocale::German, QLocale::Germany)), "15:00 – 15:30");
}

// The when-line asks to be drawn again exactly when it reads otherwise: a
// whole minute less, its turning amber, "Now", "Ended"; and after that never.
TEST(MeetingTile, TheWhenLineChangesAtItsOwnMoments) {
  TileHarness h;
  const struct {
    double startsIn;                  // seconds
    std::optional<double> changesIn;  // seconds
  } cases[] = {
      {601, 1},          // "In 11 min" until ten minutes are left
      {600, 0.001},      // then amber a moment later
      {599.5, 59.5},     // "In 10 min" until nine are left
      {30, 30},          // "In 1 min" until it starts
      {-60, 1740},       // "Now" until it ends, 30 minutes after its start
      {-1800, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startsIn);
    const CalendarStore::Meeting m = h.meetingIn(c.startsIn);
    const auto next = MeetingText::nextChange(m, h.wallClock);
    // Stops here on a mismatch, since the lines below dereference both values.
    ASSERT_EQ(next.has_value(), c.changesIn.has_value());
    if (!next) continue;
    // Rounded because a product such as 0.001 * 1000 need not be exact in floating point.
    EXPECT_EQ(h.wallClock.msecsTo(*next), std::llround(*c.changesIn * 1000));
    // Read otherwise from that moment, the same just before it.
    const auto before = MeetingText::when(m, next->addMSecs(-1), h.locale);
    const auto after = MeetingText::when(m, *next, h.locale);
    // Either difference counts: just below 600 s the text stays "In 10 min" and the colour flag
    // alone flips.
    EXPECT_TRUE(before.text != after.text || before.soon != after.soon);
    // The text now equals the text a millisecond before the change, so no change of wording was
    // passed over.
    EXPECT_EQ(MeetingText::when(m, h.wallClock, h.locale).text, before.text);
  }
}

TEST(MeetingTile, JoinPillOpensTheLinkAndTheRestOfTheTileOpensUpNext) {
  JoinHarness h;
  CalendarStore::Meeting m = h.meetingIn(300);
  h.linked.next.set(m);
  auto grid = h.joinGrid();
  EXPECT_FALSE(control(*grid, QAccessible::Button, "Join")) << "no link, no pill";

  m.joinURL = zoom;
  h.linked.next.set(m);
  const auto join = control(*grid, QAccessible::Button, "Join");
  ASSERT_TRUE(join);
  EXPECT_TRUE(grid->tileRect(1).contains(join->rect));
  click(*grid, *join, 100);
  EXPECT_EQ(h.opened, std::vector<QUrl>{zoom});
  // The pill keeps the click to itself; had the tile behind it taken it too, the view would have
  // left the overview.
  EXPECT_EQ(h.state.view(), IslandView::overview);

  // A point near the tile's corner, clear of the pill. Press and release at the same place make a
  // tap.
  grid->press(grid->tileRect(1).topLeft() + QPointF(20, 20), 100);
  grid->release(grid->tileRect(1).topLeft() + QPointF(20, 20), 100);
  EXPECT_EQ(h.state.view(), IslandView::upNext);
  EXPECT_EQ(h.opened.size(), 1u);
}

TEST(MeetingTile, ATwoLineTitlePushesTheRowDownAndLongerOnesAreCut) {
  TileHarness h;
  MeetingWidget tile(h.calendar, h.state, h.locale);
  const QRectF rect(0, 0, 175, 84);
  auto withTitle = [&](const QString& title) {
    CalendarStore::Meeting m = h.meetingIn(900, title);
    m.joinURL = zoom;
    return tile.layout(rect, m);
  };
  const auto one = withTitle("Standup");
  const auto two = withTitle("Quarterly planning with the platform team");
  const auto many = withTitle(QString("Quarterly planning with the platform team ").repeated(4));
  EXPECT_GT(two.range.top(), one.range.top());
  // Four times the text takes no more room than two lines, so the row stays where it was.
  EXPECT_EQ(many.range.top(), two.range.top());
  EXPECT_EQ(two.pill->center().y(), two.range.center().y());
  EXPECT_LE(two.pill->right(), rect.right());
  EXPECT_LE(many.pill->bottom(), rect.bottom());
  // The bar reaches down to at most 2 above the pill's bottom; 1e-9 absorbs floating-point error.
  EXPECT_GE(many.bar.bottom(), many.pill->bottom() - 2 - 1e-9);
  const QFont titleFont = PageStyle::font(13, QFont::DemiBold);
  const QStringList lines = TileStyle::wrappedLines(QString("word ").repeated(40), titleFont, 150, 2);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
}

TEST(MeetingTileRender, States) {
  struct Case {
    const char* name;
    std::optional<double> startsIn;
    bool link = false;
    bool authorized = true;
    QString title = QStringLiteral("Design review");
  };
  const std::vector<Case> cases{
      {"meeting-access-needed", std::nullopt, false, false},
      {"meeting-none", std::nullopt},
      {"meeting-soon-join", 240, true},
      {"meeting-later-no-link", 5400, false},
      {"meeting-now-two-line-title", -180, true, true,
       QStringLiteral("Quarterly planning with the platform team and friends from design")},
  };
  for (const Case& c : cases) {
    TileHarness h;
    h.state.homeTile1.set(HomeWidget::meeting);
    h.state.homeTile2.set(HomeWidget::clock);
    h.calendar.authorized.set(c.authorized);
    // Without a start time `next` is left unset, which gives the two states that have no meeting.
    if (c.startsIn) {
      CalendarStore::Meeting m = h.meetingIn(*c.startsIn, c.title);
      if (c.link) m.joinURL = zoom;
      h.calendar.next.set(m);
    }
    auto grid = h.grid();
    const QImage image = renderPage(*grid);
    saveShot(image, QStringLiteral("%1.png").arg(c.name));
    // The insets leave out the tile's own edge, so a bright pixel has to come from the content.
    // The image has two pixels per unit, hence the doubling below.
    const QRectF content = grid->tileRect(1).adjusted(14, 12, -14, -12);
    EXPECT_TRUE(anyBright(image, QRectF(content.topLeft() * 2, content.size() * 2).toRect())) << c.name;
  }
}
