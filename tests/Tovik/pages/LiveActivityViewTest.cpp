// The resting island's live activity: which one thing shows by priority,
// the meeting countdown's words, when it asks to be drawn again, and that a
// new banner swaps in even with the same words.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "LiveActivityView.h"
#include "QtTestSupport.h"

namespace {

using Kind = LiveActivityView::Kind;
const QDateTime noon = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

NotchBanner banner(const QString& text) { return {QUuid::createUuid(), "bolt", text, "#FFFFFF"}; }

LiveActivityView::Inputs meetingIn(double seconds) {
  LiveActivityView::Inputs in;
  in.meetingStart = noon.addMSecs(qint64(seconds * 1000));
  return in;
}

const QRectF wing(0, 0, 98, 32);
const LiveActivityView::Inputs music = [] {
  LiveActivityView::Inputs in;
  in.playing = true;
  return in;
}();

QImage draw(LiveActivityView& view, const LiveActivityView::Inputs& in, double now, const QDateTime& wall = noon) {
  QImage image(98, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  view.paint(p, wing, in, now, wall);
  return image;
}

}  // namespace

TEST(LiveActivity, TheFirstLiveThingWinsByPriority) {
  struct Case {
    const char* what;
    bool hud, banner;
    std::optional<double> meeting;  // seconds ahead
    bool playing;
    int shelf;
    Kind expected;
  };
  const Case cases[] = {
      {"level over a banner", true, true, 60, true, 3, Kind::level},
      {"banner over a close meeting", false, true, 300, true, 3, Kind::banner},
      {"meeting five minutes away over music", false, false, 300, true, 3, Kind::countdown},
      {"meeting twelve minutes away: music", false, false, 720, true, 3, Kind::equalizer},
      {"meeting started 299 s ago", false, false, -299, false, 0, Kind::countdown},
      {"meeting started 300 s ago: the shelf", false, false, -300, false, 3, Kind::shelf},
      {"music over the shelf", false, false, std::nullopt, true, 3, Kind::equalizer},
      {"three files on the shelf", false, false, std::nullopt, false, 3, Kind::shelf},
      {"an empty shelf and nothing else", false, false, std::nullopt, false, 0, Kind::none},
  };
  for (const Case& c : cases) {
    LiveActivityView::Inputs in = c.meeting ? meetingIn(*c.meeting) : LiveActivityView::Inputs{};
    if (c.hud) in.hud = NotchHUD{NotchHUD::Kind::volume, 0.5, false};
    if (c.banner) in.banner = banner("Charging");
    in.playing = c.playing;
    in.shelfCount = c.shelf;
    EXPECT_EQ(LiveActivityView::choose(in, noon), c.expected) << c.what;
  }
}

TEST(LiveActivity, CountdownWordsRoundUpToWholeMinutesThenSayNow) {
  const std::pair<double, const char*> cases[] = {
      {570, "10m"}, {599, "10m"}, {60, "1m"}, {61, "2m"}, {1, "1m"}, {0.2, "1m"}, {0, "now"}, {-300, "now"},
      {std::nan(""), "now"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(LiveActivityView::countdownText(seconds), text) << seconds;
}

TEST(LiveActivity, RedrawsOnlyForTheEqualizerTheCountdownAndAMeetingsWindow) {
  testApplication();
  LiveActivityView view;
  draw(view, music, 10);
  ASSERT_EQ(view.shown(), Kind::equalizer);
  EXPECT_DOUBLE_EQ(*view.nextRedraw(10, noon), 10.05);  // 20 times a second

  // The countdown counts in 15-second steps from the moment it came.
  draw(view, meetingIn(120), 20);
  ASSERT_EQ(view.shown(), Kind::countdown);
  EXPECT_DOUBLE_EQ(*view.nextRedraw(20, noon), 35);
  EXPECT_DOUBLE_EQ(*view.nextRedraw(36, noon), 50);

  // A meeting twelve minutes away: drawn again the moment its window opens.
  LiveActivityView::Inputs later = meetingIn(720);
  later.shelfCount = 2;
  draw(view, later, 40);
  ASSERT_EQ(view.shown(), Kind::shelf);
  EXPECT_DOUBLE_EQ(*view.nextRedraw(40, noon), 160);

  draw(view, {}, 50);
  EXPECT_EQ(view.nextRedraw(50, noon), std::nullopt);
}

// The equaliser steps on a 50 ms grid from the moment it came: a drawing
// between two steps shows the step's bars and moves no step, however often
// or late it comes; the next step comes at its place on the grid.
TEST(LiveActivity, TheEqualiserStepsOnItsOwnTimeline) {
  testApplication();
  LiveActivityView view;
  draw(view, music, 10);  // comes at 10 s
  struct Case {
    double drawnAt;
    double step, next;
  };
  const Case cases[] = {
      {11.0, 11.0, 11.05}, {11.013, 11.0, 11.05}, {11.0495, 11.05, 11.1},  // a timer early by less than 1 ms is in its step
      {11.051, 11.05, 11.1}, {11.077, 11.05, 11.1}, {12.5, 12.5, 12.55},
  };
  QImage stepOf1105;
  for (const Case& c : cases) {
    const QImage image = draw(view, music, c.drawnAt);
    EXPECT_NEAR(*view.stepAt(c.drawnAt), c.step, 1e-9) << c.drawnAt;
    EXPECT_NEAR(*view.nextRedraw(c.drawnAt, noon), c.next, 1e-9) << c.drawnAt;
    if (c.step == 11.05) {
      if (stepOf1105.isNull()) stepOf1105 = image;
      EXPECT_EQ(image, stepOf1105) << "another picture within one step at " << c.drawnAt;
    }
  }
  EXPECT_NE(draw(view, music, 11.1), stepOf1105) << "the next step looks the same";
  draw(view, {}, 13);
  EXPECT_EQ(view.stepAt(13), std::nullopt);
}

// The equaliser's own steps repaint only its bars, once the swap is done.
TEST(LiveActivity, EqualizerStepsRedrawOnlyItsBars) {
  testApplication();
  LiveActivityView view;
  draw(view, music, 10);
  EXPECT_EQ(view.redrawRect(wing, 10), wing) << "growing in: all of it";
  const QRectF bars = view.redrawRect(wing, 12);
  EXPECT_LT(bars.width() * bars.height(), wing.width() * wing.height() / 10);
  const QRect allowed = bars.toAlignedRect().adjusted(-1, -1, 1, 1);
  for (double t = 12; t < 13; t += 0.05) {
    const QImage image = draw(view, music, t);
    bool lit = false;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == qRgb(0, 0, 0)) continue;
        lit = true;
        ASSERT_TRUE(allowed.contains(x, y)) << x << "," << y << " at " << t;
      }
    EXPECT_TRUE(lit);
  }
  // Anything else the view shows is redrawn whole.
  draw(view, meetingIn(120), 20);
  EXPECT_EQ(view.redrawRect(wing, 30), wing);
}

TEST(LiveActivity, ANewBannerSwapsInEvenWithTheSameWords) {
  testApplication();
  LiveActivityView view;
  LiveActivityView::Inputs in;
  in.banner = banner("Connected");
  draw(view, in, 0);
  EXPECT_TRUE(view.isAnimating(0.05));
  EXPECT_FALSE(view.isAnimating(5));
  draw(view, in, 5);
  EXPECT_FALSE(view.isAnimating(5.05)) << "the same banner again stays";
  in.banner = banner("Connected");
  draw(view, in, 6);
  EXPECT_TRUE(view.isAnimating(6.05));
  EXPECT_EQ(view.shown(), Kind::banner);
}
