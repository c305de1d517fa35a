/*
 * Checks the analog face as plain numbers, then the clock tile's texts, pictures and layout. The
 * angle checks pass the hand positions computed from a time on to the angle function, so they
 * cover both steps together. The render and layout tests build a new harness for each case and set
 * its wall clock, and a meeting where the case has one, before making the grid. Times and locales
 * are written into the cases, so the expected texts do not follow the day of the run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "AnalogClock.h"
#include "ClockWidget.h"
#include "DrawnTexts.h"
#include "HomeTile.h"
#include "PageStyle.h"
#include "SkeletonFormat.h"
#include "TileStyle.h"
#include "TileTestSupport.h"

namespace {
constexpr double pi = std::numbers::pi;
}

TEST(AnalogClockHands, PositionsAndAngles) {
  struct Case {
    QTime time;
    double hours, minutes, seconds;
  };
  // Hours are on a twelve-hour dial and carry the minutes, which in turn carry the seconds:
  // 10:20:30 gives 20 + 30/60 = 20.5 minutes and 10 + 20.5/60 hours. Half past midnight and half
  // past noon therefore give the same hands. In the last case 23 becomes 11, and the 999
  // milliseconds are dropped from every hand.
  const std::vector<Case> cases{
      {QTime(15, 0, 0), 3, 0, 0},
      {QTime(0, 30, 0), 0.5, 30, 0},
      {QTime(12, 30, 0), 0.5, 30, 0},
      {QTime(10, 20, 30), 10 + 20.5 / 60, 20.5, 30},
      {QTime(23, 59, 59, 999), 11 + (59 + 59.0 / 60) / 60, 59 + 59.0 / 60, 59},  // the second hand jumps
  };
  for (const Case& c : cases) {
    const AnalogClock::Hands h = AnalogClock::hands(c.time);
    EXPECT_DOUBLE_EQ(h.hours, c.hours) << c.time.toString().toStdString();
    EXPECT_DOUBLE_EQ(h.minutes, c.minutes) << c.time.toString().toStdString();
    EXPECT_DOUBLE_EQ(h.seconds, c.seconds) << c.time.toString().toStdString();
  }
  const AnalogClock::Angles three = AnalogClock::angles(AnalogClock::hands(QTime(15, 0, 0)));
  // Three of twelve hours is a quarter turn, 2π · 3/12.
  EXPECT_DOUBLE_EQ(three.hour, pi / 2);
  EXPECT_DOUBLE_EQ(three.minute, 0);
  const AnalogClock::Angles later = AnalogClock::angles(AnalogClock::hands(QTime(10, 20, 30)));
  EXPECT_DOUBLE_EQ(later.second, pi);  // six o'clock
  // Clockwise from twelve, y downwards: three o'clock is to the right.
  const QPointF right = AnalogClock::pointAt({28, 28}, pi / 2, 10);
  // Sine goes to x and negated cosine to y: 28 + 10 · sin(π/2) = 38 and 28 − 10 · cos(π/2) = 28.
  // For π the same sum gives y = 28 + 10. The small tolerance absorbs the rounding of π.
  EXPECT_NEAR(right.x(), 38, 1e-9);
  EXPECT_NEAR(right.y(), 28, 1e-9);
  const QPointF down = AnalogClock::pointAt({28, 28}, pi, 10);
  EXPECT_NEAR(down.y(), 38, 1e-9);
}

TEST(AnalogClockHands, TickRadiiOnA56PointFace) {
  for (int i = 0; i < 12; ++i) {
    const AnalogClock::Tick t = AnalogClock::tick(i, 28);
    // Ticks 0, 3, 6 and 9 are the long ones. With radius 28 they start at 0.74 · 28 = 20.72 and
    // the others at 0.8 · 28 = 22.4, while all end at 0.88 · 28 = 24.64.
    const bool major = i % 3 == 0;
    EXPECT_NEAR(t.inner, major ? 20.72 : 22.4, 1e-9) << i;
    EXPECT_NEAR(t.outer, 24.64, 1e-9) << i;
    EXPECT_DOUBLE_EQ(t.width, major ? 1.6 : 1.0) << i;
    EXPECT_DOUBLE_EQ(t.opacity, major ? 0.7 : 0.3) << i;
  }
}

TEST(ClockTileTexts, TimeAndDateFollowTheLocale) {
  const QDateTime afternoon(QDate(2026, 12, 16), QTime(15, 0, 0), Qt::LocalTime);
  const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
  // Only the start and the end are compared, because the space before PM can be an ordinary or a
  // narrow no-break one, depending on the locale data in use.
  EXPECT_TRUE(ClockWidget::timeText(afternoon, us).startsWith("3:00")) << ClockWidget::timeText(afternoon, us).toStdString();
  EXPECT_TRUE(ClockWidget::timeText(afternoon, us).endsWith("PM"));
  EXPECT_EQ(ClockWidget::timeText(afternoon, de), "15:00");
  EXPECT_EQ(ClockWidget::dateText(afternoon, us), "Wednesday, December 16");
  EXPECT_EQ(ClockWidget::dateText(afternoon, de), "Mittwoch, 16. Dezember");
}

// The clock tile in the first slot around a fixed wall clock, at 1x and 2x.
TEST(ClockTileRender, FacesAndMeetingLines) {
  struct Case {
    const char* name;
    QTime time;
    // Seconds from the wall clock to the meeting: 420 is seven minutes, 3900 an hour and five
    // minutes. Empty means no meeting.
    std::optional<double> meetingIn;
    QLocale locale;
  };
  const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
  const std::vector<Case> cases{
      {"clock-150000-no-meeting-en_US", QTime(15, 0, 0), std::nullopt, us},
      {"clock-150000-meeting-en_US", QTime(15, 0, 0), 420, us},
      {"clock-102030-no-meeting-en_US", QTime(10, 20, 30), std::nullopt, us},
      {"clock-102030-meeting-en_US", QTime(10, 20, 30), 3900, us},
      {"clock-150000-meeting-de_DE", QTime(15, 0, 0), 420, de},
      {"clock-102030-no-meeting-de_DE", QTime(10, 20, 30), std::nullopt, de},
  };
  for (const Case& c : cases) {
    TileHarness h(c.locale);
    // The clock is set before the meeting, whose start is reckoned from it.
    h.wallClock.setTime(c.time);
    if (c.meetingIn) h.calendar.next.set(h.meetingIn(*c.meetingIn, "Quarterly planning with the whole design team"));
    // Left at Smart, the second slot could show the meeting tile, and its texts would mix with the
    // clock's in the search over the whole page below.
    h.state.homeTile2.set(HomeWidget::weather);
    auto grid = h.grid();
    for (const double dpr : {1.0, 2.0}) {
      const QImage image = renderPage(*grid, 100, dpr);
      saveShot(image, QStringLiteral("%1@%2x.png").arg(QString::fromLatin1(c.name)).arg(int(dpr)));
      // Without a meeting the sentence is drawn whole, as one line.
      const TextsDrawn drawn = drawnTexts(h.pageSize, dpr, [&](QPainter& p) { grid->paint(p, 100); });
      EXPECT_EQ(drawn.texts.contains(ClockWidget::noMeetings), !c.meetingIn)
          << c.name << " @" << dpr << ": " << drawn.texts.join(" | ").toStdString();
      if (dpr != 2) continue;  // the one-point hand is a whole pixel wide at 2x
      // The second hand's red shows at the six o'clock position only at 30 s.
      const QRectF tile = grid->tileRect(1);
      // The face is 56 points wide and ends 14 points from the tile's right edge, so its centre
      // lies another 28 points in.
      const QPointF centre(tile.right() - 14 - 28, tile.center().y());
      // Pixels are addressed in device units, so the point 18 below the centre is scaled by the
      // ratio, to 36 pixels at 2x.
      const QPoint below = ((centre + QPointF(0, 18)) * dpr).toPoint();
      const QRgb pixel = image.pixel(below);
      // White and grey marks have as much green as red and fail the second test; the loose limits
      // leave room for antialiased edges.
      const bool red = qRed(pixel) > 150 && qGreen(pixel) < 140;
      EXPECT_EQ(red, c.time.second() == 30) << c.name << " @" << dpr << "x";
    }
  }
}

// Every text of the tile whole in its room and in order, top to bottom: the
// time no smaller than 0.8 of its size, the date in its longest form that
// fits, the meeting line one line, "No more meetings today" whole on it, clear
// of the face.
TEST(ClockTileLayout, EveryTextFitsWholeAndInOrder) {
  struct Case {
    QTime time;
    QLocale locale;
    bool meeting;
  };
  const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
  const Case cases[] = {{QTime(15, 0), us, false}, {QTime(10, 20), us, false}, {QTime(12, 59), us, true},
                        {QTime(10, 20), de, false}, {QTime(23, 59), de, true}};
  for (const Case& c : cases) {
    TileHarness h(c.locale);
    h.wallClock.setTime(c.time);
    if (c.meeting) h.calendar.next.set(h.meetingIn(420));
    auto grid = h.grid();
    const QRectF rect = HomeTile::contentRect(grid->tileRect(1), HomeWidget::clock);
    // A separate widget with the same calendar and locale is laid out in the slot's content area,
    // since the test needs the layout's values and not a picture.
    const ClockWidget clock(h.calendar, c.locale);
    const ClockWidget::Layout l = clock.layout(rect, h.wallClock);
    const std::string trace = (c.locale.name() + " " + c.time.toString()).toStdString();
    const double room = l.column.width();
    EXPECT_GT(room, 0) << trace;
    // At least 10 points stay free between the texts and the face.
    EXPECT_LE(l.column.right() + 10, l.face.left() + 1e-9) << trace;

    const QFontMetricsF time(l.timeFont), date(l.dateFont), meeting(l.meetingFont);
    // Whole as drawn: the drawing cuts what does not fit its room.
    EXPECT_EQ(TileStyle::wrappedLines(l.time, l.timeFont, room, 1), QStringList{l.time}) << trace;
    EXPECT_EQ(TileStyle::wrappedLines(l.date, l.dateFont, room, 1), QStringList{l.date}) << trace;
    // The tolerance admits a time shrunk exactly to the limit.
    EXPECT_GE(l.timeFont.pointSizeF(), 0.8 * PageStyle::font(28, QFont::DemiBold).pointSizeF() - 1e-9) << trace;
    EXPECT_TRUE(l.time.contains(QStringLiteral(":"))) << trace;
    // No ellipsis: a date that is too long must be replaced by a shorter form, not cut.
    EXPECT_FALSE(l.date.contains(QChar(0x2026))) << trace;
    // Whichever form is chosen, the day of the month has to survive.
    EXPECT_TRUE(l.date.contains(QString::number(h.wallClock.date().day()))) << trace;

    EXPECT_NEAR(l.dateAt.y(), l.timeAt.y() + time.height() + 2, 1e-9) << trace;
    const double dateBottom = l.dateAt.y() + date.height();
    // A lower bound, unlike the exact gap between time and date: the meeting line may sit further
    // down as long as it stays inside the content area.
    EXPECT_GE(l.meetingLine.top(), dateBottom + 2) << trace;
    EXPECT_LE(l.meetingLine.bottom(), rect.bottom() + 1e-9) << trace;
    EXPECT_NEAR(l.meetingLine.height(), meeting.height(), 1e-9) << trace;
    EXPECT_FALSE(l.meetingLine.intersects(l.face)) << trace;
    // A meeting's line varies with its title, so only the fixed sentence is required to fit whole.
    if (!c.meeting)
      EXPECT_EQ(TileStyle::wrappedLines(ClockWidget::noMeetings, l.meetingFont, l.meetingLine.width(), 1),
                QStringList{ClockWidget::noMeetings}) << trace;
  }
}

TEST(ClockTileLayout, TheTimeShrinksToEightTenthsAtMost) {
  // The arguments are the width needed and the width available. A spare 120 does not enlarge the
  // time, 90/100 is used as it is, and 60/100 is raised to the floor of 0.8.
  EXPECT_DOUBLE_EQ(ClockWidget::timeScale(100, 120), 1);
  EXPECT_DOUBLE_EQ(ClockWidget::timeScale(100, 90), 0.9);
  EXPECT_DOUBLE_EQ(ClockWidget::timeScale(100, 60), 0.8);
  // Too wide even then: the time leaves out its day period instead.
  const QDateTime morning(QDate(2026, 12, 16), QTime(10, 20), Qt::LocalTime);
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  // The last argument leaves out the day period, giving "10:20" without AM; German has none here,
  // so its text is the same.
  EXPECT_EQ(SkeletonFormat::format(morning, QStringLiteral("jmm"), us, false), "10:20");
  EXPECT_EQ(SkeletonFormat::format(morning, QStringLiteral("jmm"), QLocale(QLocale::German, QLocale::Germany), false),
            "10:20");
}
